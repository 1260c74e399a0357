// vocarim-espeak: libespeak-ng in a process of its own.
//
// The program speaks every text through espeak-ng, and espeak-ng 1.51 has faults that
// end the process that runs it on some texts (buffers overrun on long chains of
// dotted letters or of apostrophes). Here such a fault ends this process alone: the
// program that started it sees its socket close, starts another, and goes on.
//
// Standard input is a socket to the program (see EspeakMessages.h); it says Hello,
// then answers each request in turn until the program closes the socket.
#include "speech/espeak/EspeakMessages.h"
#include "speech/espeak/MessageSocket.h"

#include <espeak-ng/speak_lib.h>

#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using speech::EspeakMessage;
using speech::MessageSocket;

MessageSocket g_program(0);

struct Request {
    bool phonemes = false;
    bool stopped = false;
    bool soundSent = false; // the text's first sound has gone to the program
    // What was made and not sent yet: the words, phonemes and PCM of one message.
    quint32 words = 0;
    QByteArray wordBytes;
    QStringList phonemeNames;
    QByteArray pcm;
};

// After the text's first sound, which goes at once so that it is heard soon, sound is
// sent a second at a time: every message costs both processes a few copies and
// system calls, and a second takes a few milliseconds to make, far less than the
// first sound lasts.
int g_gatherSamples = 0;

bool sendPending(Request &request)
{
    if (request.words == 0 && request.phonemeNames.isEmpty() && request.pcm.isEmpty())
        return true;
    QByteArray sound = speech::espeakMessage(EspeakMessage::Sound);
    sound.reserve(sound.size() + 16 + request.wordBytes.size() + request.pcm.size());
    {
        QDataStream out(&sound, QIODevice::WriteOnly | QIODevice::Append);
        out << request.words;
        out.writeRawData(request.wordBytes.constData(), int(request.wordBytes.size()));
        out << request.phonemeNames << request.pcm;
    }
    request.soundSent = request.soundSent || !request.pcm.isEmpty();
    request.words = 0;
    request.wordBytes.clear();
    request.phonemeNames.clear();
    request.pcm.clear();
    return g_program.send(sound);
}

int synthCallback(short *wav, int numSamples, espeak_EVENT *events)
{
    if (!events)
        return 0;
    auto *request = static_cast<Request *>(events->user_data);
    if (!request || request->stopped)
        return 1;
    QDataStream wordStream(&request->wordBytes, QIODevice::WriteOnly | QIODevice::Append);
    for (const espeak_EVENT *event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type == espeakEVENT_PHONEME && request->phonemes) {
            const char *name = event->id.string;
            request->phonemeNames.append(QString::fromLatin1(name, qsizetype(strnlen(name, sizeof event->id.string))));
        } else if (event->type == espeakEVENT_WORD) {
            wordStream << qint64(event->sample) << qint32(event->text_position) << qint32(event->length);
            ++request->words;
        }
    }
    if (wav && numSamples > 0)
        request->pcm.append(reinterpret_cast<const char *>(wav), numSamples * qsizetype(sizeof(short)));
    if ((!request->soundSent || request->pcm.size() >= g_gatherSamples * qsizetype(sizeof(short)))
        && !sendPending(*request))
        ::_exit(0); // the program is gone
    // The sound goes on until the program asks to stop; its request is waiting, if
    // it made one.
    while (!request->stopped && g_program.waiting()) {
        QByteArray asked;
        if (!g_program.receive(asked))
            ::_exit(0);
        request->stopped = !asked.isEmpty() && asked[0] == char(EspeakMessage::Stop);
    }
    return request->stopped ? 1 : 0;
}

QString firstLanguage(const char *languages)
{
    // A list of (priority byte, zero-terminated tag) pairs; the first tag is the main one.
    return languages && languages[0] ? QString::fromUtf8(languages + 1) : QString();
}

// Loading a voice reads its dictionary, which takes far longer than a sentence: load
// only when the voice changes.
bool loadVoice(const QString &voice)
{
    static QString loaded;
    if (voice == loaded)
        return true;
    loaded.clear();
    if (espeak_SetVoiceByName(voice.toUtf8().constData()) != EE_OK)
        return false;
    loaded = voice;
    return true;
}

bool synthesize(QDataStream &in)
{
    QString voice;
    qint32 wordsPerMinute = 0, pitch = 50;
    bool endPause = true;
    Request request;
    QByteArray text;
    in >> voice >> wordsPerMinute >> pitch >> endPause >> request.phonemes >> text;
    if (in.status() != QDataStream::Ok || !loadVoice(voice))
        return false;
    espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
    text.append('\0');
    // No SSML and no phoneme flags: markup and [[...]] are read as text.
    const bool said = espeak_Synth(text.constData(), size_t(text.size()), 0, POS_CHARACTER, 0,
                                   espeakCHARS_UTF8 | (endPause ? espeakENDPAUSE : 0), nullptr, &request)
                      == EE_OK;
    if (!request.stopped && !sendPending(request))
        ::_exit(0);
    return said;
}

QString phonemize(QDataStream &in)
{
    QString voice;
    QByteArray text;
    in >> voice >> text;
    if (in.status() != QDataStream::Ok || !loadVoice(voice))
        return QString();
    text.append('\0');
    QString out;
    const void *cursor = text.constData();
    // Bit 1: IPA; bits 8 to 23: the separator between phonemes.
    const int mode = espeakPHONEMES_IPA | (int('_') << 8);
    while (cursor) {
        const char *clause = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, mode);
        if (!clause)
            break;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromUtf8(clause).trimmed();
    }
    return out;
}

} // namespace

int main()
{
    // A fault of the library ends this process by design: no core file for it.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    // Synchronous output: PCM comes back through the callback, 200 ms at a time (a
    // few ms of work: the first sound is not held back, and the program is woken
    // for its sound no more often than it needs).
    // Phoneme events cost a few bytes a phoneme; they tell what was really said.
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                                 espeakINITIALIZE_DONT_EXIT | espeakINITIALIZE_PHONEME_EVENTS);
    QByteArray hello = speech::espeakMessage(EspeakMessage::Hello);
    {
        QDataStream out(&hello, QIODevice::WriteOnly | QIODevice::Append);
        QList<QStringList> voices;
        if (rate > 0) {
            espeak_SetSynthCallback(synthCallback);
            const espeak_VOICE **list = espeak_ListVoices(nullptr);
            for (int i = 0; list && list[i]; ++i)
                if (list[i]->name && list[i]->identifier)
                    voices.append({QString::fromUtf8(list[i]->name), QString::fromUtf8(list[i]->identifier),
                                   firstLanguage(list[i]->languages)});
        }
        if (voices.isEmpty())
            rate = 0;
        g_gatherSamples = std::max(rate, 0);
        out << qint32(std::max(rate, 0)) << quint32(voices.size());
        for (const QStringList &voice : voices)
            out << voice[0] << voice[1] << voice[2];
    }
    if (!g_program.send(hello))
        return 0;

    QByteArray request;
    while (rate > 0 && g_program.receive(request)) {
        QDataStream in(request);
        quint8 kind = 0;
        in >> kind;
        QByteArray answer;
        if (kind == quint8(EspeakMessage::Synthesize)) {
            answer = speech::espeakMessage(EspeakMessage::Done);
            const bool done = synthesize(in);
            {
                QDataStream out(&answer, QIODevice::WriteOnly | QIODevice::Append);
                out << done;
            }
        } else if (kind == quint8(EspeakMessage::Phonemize)) {
            answer = speech::espeakMessage(EspeakMessage::Phonemes);
            const QString phonemes = phonemize(in);
            {
                QDataStream out(&answer, QIODevice::WriteOnly | QIODevice::Append);
                out << phonemes;
            }
        } else if (kind == quint8(EspeakMessage::Stop)) {
            continue; // for a text that had ended already
        } else {
            break; // not a request of ours
        }
        if (!g_program.send(answer))
            break;
    }
    if (rate > 0)
        espeak_Terminate();
    return 0;
}
