#pragma once

#include "speech/synthesis/Synthesizer.h"

#include <functional>

namespace speech {

// Called between pieces with the characters done and in all.
using RenderProgress = std::function<void(qsizetype done, qsizetype total)>;

// Speaks a whole text into a WAV file in the voice's own format, piece by piece.
// True once the file was created, even if speaking into it failed.
bool renderToWav(Synthesizer &synthesizer, const QString &voiceId, int rate, int volume,
                 const QString &text, const QString &path, const RenderProgress &progress = {});

} // namespace speech
