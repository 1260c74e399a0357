/*
 * espeak-ng is the only synthesizer listed; findSynthesizer matches on name() and returns null
 * when nothing matches.
 */
#include "EspeakSynthesizer.h"
#include "Synthesizer.h"

namespace speech {

QList<Synthesizer *> installedSynthesizers()
{
    return {&EspeakSynthesizer::instance()};
}

Synthesizer *findSynthesizer(const QString &name)
{
    for (Synthesizer *synthesizer : installedSynthesizers())
        if (synthesizer->name() == name)
            return synthesizer;
    return nullptr;
}

} // namespace speech
