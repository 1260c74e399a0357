#pragma once

#include "speech/synthesis/Synthesizer.h"

#include <functional>

namespace speech {

// Called between pieces with the characters done and in all; false stops the rendering.
using RenderProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Speaks a whole text into a sound file, piece by piece, encoded as it is made in the
// format the file's name asks for (SoundFileWriter), at the voice's own sample rate
// where the format allows it. True only when the whole text is in the file and the
// file is complete; false when the file could not be made, a write failed (a full
// disk, a file too large for WAVE), the synthesizer failed or the progress stopped it.
bool renderToFile(Synthesizer &synthesizer, const QString &voiceId, int rate, int volume,
                  const QString &text, const QString &path, const RenderProgress &progress = {});

} // namespace speech
