#include "speech/synthesis/EspeakSynthesizer.h"

#include "speech/espeak/EspeakLibrary.h"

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
    }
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

bool EspeakSynthesizer::synthesize(const QString &voiceId, int rate, const QString &text,
                                   const PcmSink &sink)
{
    if (!isAvailable())
        return false;
    return EspeakLibrary::instance().synthesize(voiceId, wordsPerMinute(rate), text, sink);
}

} // namespace speech
