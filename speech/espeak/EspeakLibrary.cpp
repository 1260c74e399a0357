#include "speech/espeak/EspeakLibrary.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>

namespace speech {

namespace {

// What one call of espeak_Synth hands its PCM, phonemes and words to.
struct Listener {
    WordPacedSink *paced = nullptr;
    QStringList *phonemes = nullptr;
    const WordSink *words = nullptr;
    const QList<qsizetype> *characterAt = nullptr; // UTF-16 index of each character of the text
    bool stopped = false;
};

int synthCallback(short *wav, int numSamples, espeak_EVENT *events)
{
    if (!events)
        return 0;
    auto *listener = static_cast<Listener *>(events->user_data);
    if (!listener || listener->stopped)
        return 1;
    for (const espeak_EVENT *event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type == espeakEVENT_PHONEME && listener->phonemes) {
            const char *name = event->id.string;
            listener->phonemes->append(QString::fromLatin1(name, qsizetype(strnlen(name, sizeof event->id.string))));
        } else if (event->type == espeakEVENT_WORD && listener->words && *listener->words) {
            // Positions count characters from 1; the sample counts from the start of the text.
            const QList<qsizetype> &at = *listener->characterAt;
            const qsizetype first = std::clamp<qsizetype>(event->text_position - 1, 0, at.size() - 1);
            const qsizetype last = std::clamp<qsizetype>(first + std::max(event->length, 1), 0, at.size() - 1);
            listener->paced->addWord(event->sample, at[first], at[last] - at[first]);
        }
    }
    if (!wav || numSamples <= 0)
        return 0;
    listener->stopped = !listener->paced->hand(reinterpret_cast<const int16_t *>(wav), numSamples);
    return listener->stopped ? 1 : 0;
}

QString firstLanguage(const char *languages)
{
    // A list of (priority byte, zero-terminated tag) pairs; the first tag is the main one.
    return languages && languages[0] ? QString::fromUtf8(languages + 1) : QString();
}

} // namespace

EspeakLibrary &EspeakLibrary::instance()
{
    static EspeakLibrary library;
    return library;
}

EspeakLibrary::EspeakLibrary()
{
    // Synchronous output: PCM comes back through the callback, 50 ms at a time.
    // Phoneme events cost a few bytes a phoneme; they tell what was really said.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr,
                                       espeakINITIALIZE_DONT_EXIT | espeakINITIALIZE_PHONEME_EVENTS);
    if (rate <= 0)
        return;
    espeak_SetSynthCallback(synthCallback);

    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE *v = list[i];
        if (v->name && v->identifier)
            m_voices.append({QString::fromUtf8(v->name), QString::fromUtf8(v->identifier), firstLanguage(v->languages)});
    }
    if (!m_voices.isEmpty())
        m_sampleRate = rate;
}

EspeakLibrary::~EspeakLibrary()
{
    if (m_sampleRate > 0)
        espeak_Terminate();
}

bool EspeakLibrary::synthesize(const QString &voiceName, int wordsPerMinute, const QString &text,
                               const PcmSink &sink, bool endPause, QStringList *phonemes, const WordSink &words,
                               int pitch)
{
    if (m_sampleRate <= 0)
        return false;
    const QByteArray utf8 = espeakPlainText(text).toUtf8();
    // espeak-ng counts characters; a character beyond the first plane takes two here.
    QList<qsizetype> characterAt;
    if (words) {
        characterAt.reserve(text.size() + 1);
        for (qsizetype i = 0; i < text.size(); ++i)
            if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
                characterAt.append(i);
        characterAt.append(text.size());
    }
    std::lock_guard guard(m_lock);
    if (!loadVoice(voiceName))
        return false;
    espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
    // No SSML and no phoneme flags: markup and [[...]] are read as text.
    WordPacedSink paced(sink, words);
    Listener listener;
    listener.paced = &paced;
    listener.phonemes = phonemes;
    listener.words = &words;
    listener.characterAt = &characterAt;
    const espeak_ERROR result = espeak_Synth(utf8.constData(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8 | (endPause ? espeakENDPAUSE : 0), nullptr,
                                             &listener);
    return result == EE_OK;
}

bool EspeakLibrary::loadVoice(const QString &voiceName)
{
    // Loading a voice reads its dictionary, which takes far longer than a sentence:
    // load only when the voice changes.
    if (voiceName == m_loadedVoice)
        return true;
    m_loadedVoice.clear();
    if (espeak_SetVoiceByName(voiceName.toUtf8().constData()) != EE_OK)
        return false;
    m_loadedVoice = voiceName;
    return true;
}

QString EspeakLibrary::ipaPhonemes(const QString &voiceName, const QString &text)
{
    if (m_sampleRate <= 0)
        return QString();
    const QByteArray utf8 = espeakPlainText(text).toUtf8();
    std::lock_guard guard(m_lock);
    if (!loadVoice(voiceName))
        return QString();
    QString out;
    const void *cursor = utf8.constData();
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

QString espeakPlainText(const QString &text)
{
    QString plain = text;
    for (QChar &c : plain) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7f)
            c = QLatin1Char(' ');
    }
    return plain;
}

} // namespace speech
