#include "speech/synthesis/MbrolaSynthesizer.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "speech/synthesis/FliteSynthesizer.h"
#include "speech/synthesis/Synthesizer.h"

namespace speech {

namespace {

MbrolaSynthesizer &mbrola()
{
    // Latin words in Chinese are said by espeak-ng's US English voice, as with
    // espeak-ng's own Mandarin voices, in its female variant beside cn1's female
    // voice; espeak-ng is started only for such a word.
    static MbrolaSynthesizer synthesizer([] {
        EspeakSynthesizer &espeak = EspeakSynthesizer::instance();
        return MbrolaSynthesizer::English{&espeak, espeak.englishVoice() + QStringLiteral("+f3")};
    });
    return synthesizer;
}

} // namespace

QList<Synthesizer *> installedSynthesizers()
{
    // The recorded Mandarin voice, where installed, is listed before espeak-ng's.
    QList<Synthesizer *> all;
    if (mbrola().isAvailable())
        all.append(&mbrola());
    all.append({&EspeakSynthesizer::instance(), &FliteSynthesizer::instance()});
    return all;
}

Synthesizer *findSynthesizer(const QString &name)
{
    // Only the one asked for is started: each holds large tables of its own, and a
    // process that speaks with one is faster without the other's in memory.
    if (name == QLatin1String("espeak-ng"))
        return &EspeakSynthesizer::instance();
    if (name == QLatin1String("flite"))
        return &FliteSynthesizer::instance();
    if (name == QLatin1String("mbrola"))
        return &mbrola();
    return nullptr;
}

} // namespace speech
