#include "speech/synthesis/EspeakSynthesizer.h"
#include "speech/synthesis/FliteSynthesizer.h"
#include "speech/synthesis/Synthesizer.h"

namespace speech {

QList<Synthesizer *> installedSynthesizers()
{
    return {&EspeakSynthesizer::instance(), &FliteSynthesizer::instance()};
}

Synthesizer *findSynthesizer(const QString &name)
{
    // Only the one asked for is started: each holds large tables of its own, and a
    // process that speaks with one is faster without the other's in memory.
    if (name == QLatin1String("espeak-ng"))
        return &EspeakSynthesizer::instance();
    if (name == QLatin1String("flite"))
        return &FliteSynthesizer::instance();
    return nullptr;
}

} // namespace speech
