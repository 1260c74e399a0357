#pragma once

#include <QAudioFormat>

namespace speech {

// 16-bit mono PCM at a given sample rate, as Qt Multimedia's devices take it: the one
// format that flows between the synthesizers, the sound devices and the files.
inline QAudioFormat monoPcmFormat(int sampleRate)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace speech
