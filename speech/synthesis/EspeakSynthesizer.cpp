#include "speech/synthesis/EspeakSynthesizer.h"

#include "speech/espeak/EspeakLibrary.h"
#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinReader.h"

#include <espeak-ng/speak_lib.h>

#include <QSet>
#include <algorithm>
#include <cmath>

namespace speech {

namespace {

// Names are mostly readable already; some use "_" for a space.
QString readableName(const QString &name)
{
    return QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).simplified();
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
    const EspeakLibrary &library = EspeakLibrary::instance();
    QSet<QString> names;
    for (const EspeakLibrary::Voice &v : library.voices()) {
        // espeak-ng selects a voice by its name, which is unique among its voices.
        VoiceInfo info{v.name, readableName(v.name), v.language};
        if (names.contains(info.displayName))
            info.displayName += QStringLiteral(" [%1]").arg(v.identifier);
        names.insert(info.displayName);
        info.listingRank = listingRank(info);
        m_voices.append(info);
        if (v.language == QLatin1String("cmn-latn-pinyin")) {
            m_pinyinVoice = v.name;
            m_latinAsPinyinVoice = v.name;
        }
        if (v.language == QLatin1String("en-us"))
            m_englishVoice = v.name;
        if (v.language == QLatin1String("cmn") || v.language.startsWith(QLatin1String("cmn-")))
            m_mandarinVoices.append(v.name);
    }
    if (m_pinyinVoice.isEmpty()) // without the pinyin voice, espeak-ng reads its own way
        m_mandarinVoices.clear();
    std::stable_sort(m_voices.begin(), m_voices.end(),
                     [](const VoiceInfo &a, const VoiceInfo &b) { return a.listingRank < b.listingRank; });
    if (!m_voices.isEmpty())
        m_sampleRate = library.sampleRate();
}

int EspeakSynthesizer::wordsPerMinute(int rate)
{
    // 0 is espeak-ng's normal rate; each end is three times slower or faster, limited
    // to the slowest rate that espeak-ng accepts (it speeds up beyond 450 with sonic).
    const double wpm = espeakRATE_NORMAL * std::pow(3.0, std::clamp(rate, -10, 10) / 10.0);
    return std::max(espeakRATE_MINIMUM, static_cast<int>(std::lround(wpm)));
}

QList<EspeakSynthesizer::Part> EspeakSynthesizer::parts(const QString &voiceId, const QString &text) const
{
    if (!m_mandarinVoices.contains(voiceId))
        return {{voiceId, text}};
    static const MandarinReader reader(MandarinLexicon::shared());
    const bool latinAsPinyin = voiceId == m_latinAsPinyinVoice || m_englishVoice.isEmpty();
    QList<Part> parts;
    auto add = [&](const QString &voice, const QString &words) {
        if (parts.isEmpty() || parts.last().voice != voice)
            parts.append({voice, QString()});
        QString &said = parts.last().text;
        if (!said.isEmpty() && !words.startsWith(QLatin1Char(',')) && !words.startsWith(QLatin1Char('.')))
            said += QLatin1Char(' ');
        said += words;
    };
    for (const MandarinReader::Token &token : reader.read(text)) {
        if (token.kind == MandarinReader::Token::Latin && !latinAsPinyin)
            add(m_englishVoice, token.text);
        else if (token.kind == MandarinReader::Token::Pause && !parts.isEmpty())
            add(parts.last().voice, token.text);
        else if (token.kind != MandarinReader::Token::Pause)
            add(m_pinyinVoice, token.text);
    }
    return parts;
}

bool EspeakSynthesizer::synthesize(const QString &voiceId, int rate, const QString &text,
                                   const PcmSink &sink)
{
    return synthesize(voiceId, rate, text, sink, nullptr);
}

bool EspeakSynthesizer::synthesize(const QString &voiceId, int rate, const QString &text,
                                   const PcmSink &sink, QStringList *phonemes)
{
    if (!isAvailable())
        return false;
    EspeakLibrary &library = EspeakLibrary::instance();
    const QList<Part> said = parts(voiceId, text);
    // The parts follow each other without the pause of a sentence end between them,
    // and nothing more is said once the sink has asked to stop.
    bool stopped = false;
    const PcmSink watched = [&](const int16_t *samples, std::size_t count) {
        stopped = stopped || !sink(samples, count);
        return !stopped;
    };
    for (qsizetype i = 0; i < said.size() && !stopped; ++i)
        if (!library.synthesize(said[i].voice, wordsPerMinute(rate), said[i].text, watched, i + 1 == said.size(),
                                phonemes))
            return false;
    return true;
}

} // namespace speech
