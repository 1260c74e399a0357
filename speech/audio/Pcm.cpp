#include "speech/audio/Pcm.h"

#include <QAudio>
#include <algorithm>

namespace speech {

double volumeGain(int volume)
{
    return QAudio::convertVolume(std::clamp(volume, 0, 100) / 100.0, QAudio::LogarithmicVolumeScale,
                                 QAudio::LinearVolumeScale);
}

} // namespace speech
