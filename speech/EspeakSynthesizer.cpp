#include "EspeakSynthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <QSet>
#include <algorithm>
#include <cmath>

namespace speech {

namespace {

int synthCallback(short *wav, int numSamples, espeak_EVENT *events)
{
    if (!wav || numSamples <= 0 || !events)
        return 0;
    const auto *sink = static_cast<const PcmSink *>(events->user_data);
    if (!sink)
        return 0;
    return (*sink)(reinterpret_cast<const int16_t *>(wav), static_cast<std::size_t>(numSamples)) ? 0 : 1;
}

// Names are mostly readable already; some use "_" for a space.
QString readableName(const char *name)
{
    return QString::fromUtf8(name).replace(QLatin1Char('_'), QLatin1Char(' ')).simplified();
}

QString firstLanguage(const char *languages)
{
    // A list of (priority byte, zero-terminated tag) pairs; the first tag is the main one.
    return languages && languages[0] ? QString::fromUtf8(languages + 1) : QString();
}

// Mandarin first, then US English, then every other voice in espeak-ng's own order.
int listingRank(const VoiceInfo &voice)
{
    if (voice.language == QLatin1String("cmn"))
        return 0;
    if (voice.language == QLatin1String("en-us"))
        return 2;
    return 3;
}

} // namespace

EspeakSynthesizer &EspeakSynthesizer::instance()
{
    static EspeakSynthesizer synthesizer;
    return synthesizer;
}

EspeakSynthesizer::EspeakSynthesizer()
{
    // Synchronous output: PCM comes back through the callback, 50 ms at a time.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return;
    espeak_SetSynthCallback(synthCallback);

    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    QSet<QString> names;
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE *v = list[i];
        if (!v->name || !v->identifier)
            continue;
        // espeak-ng selects a voice by its name, which is unique among its voices.
        VoiceInfo info{QString::fromUtf8(v->name), readableName(v->name), firstLanguage(v->languages)};
        if (names.contains(info.displayName))
            info.displayName += QStringLiteral(" [%1]").arg(QString::fromUtf8(v->identifier));
        names.insert(info.displayName);
        info.listingRank = listingRank(info);
        m_voices.append(info);
    }
    std::stable_sort(m_voices.begin(), m_voices.end(),
                     [](const VoiceInfo &a, const VoiceInfo &b) { return a.listingRank < b.listingRank; });
    if (!m_voices.isEmpty())
        m_sampleRate = rate;
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    if (m_sampleRate > 0)
        espeak_Terminate();
}

int EspeakSynthesizer::wordsPerMinute(int rate)
{
    // 0 is espeak-ng's normal rate; each end is three times slower or faster, limited
    // to the slowest rate that espeak-ng accepts (it speeds up beyond 450 with sonic).
    const double wpm = espeakRATE_NORMAL * std::pow(3.0, std::clamp(rate, -10, 10) / 10.0);
    return std::max(espeakRATE_MINIMUM, static_cast<int>(std::lround(wpm)));
}

bool EspeakSynthesizer::synthesize(const QString &voiceId, int rate, const QString &text,
                                   const PcmSink &sink)
{
    if (!isAvailable())
        return false;
    const QByteArray utf8 = espeakPlainText(text).toUtf8();
    std::lock_guard guard(m_lock);
    if (!loadVoice(voiceId))
        return false;
    espeak_SetParameter(espeakRATE, wordsPerMinute(rate), 0);
    // No SSML and no phoneme flags: markup and [[...]] are read as text.
    const espeak_ERROR result = espeak_Synth(utf8.constData(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8 | espeakENDPAUSE, nullptr,
                                             const_cast<PcmSink *>(&sink));
    return result == EE_OK;
}

bool EspeakSynthesizer::loadVoice(const QString &voiceId)
{
    // Loading a voice reads its dictionary, which takes far longer than a sentence:
    // load only when the voice changes.
    if (voiceId == m_loadedVoice)
        return true;
    m_loadedVoice.clear();
    if (espeak_SetVoiceByName(voiceId.toUtf8().constData()) != EE_OK)
        return false;
    m_loadedVoice = voiceId;
    return true;
}

QString EspeakSynthesizer::ipaPhonemes(const QString &voiceId, const QString &text)
{
    if (!isAvailable())
        return QString();
    const QByteArray utf8 = espeakPlainText(text).toUtf8();
    std::lock_guard guard(m_lock);
    if (!loadVoice(voiceId))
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
