#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace speech {

// 16-bit mono PCM converted to the sample rate and sample format an encoder takes,
// mono still (so that a planar format has one plane, laid out as a packed one).
class PcmConverter
{
public:
    PcmConverter() = default;
    ~PcmConverter();
    PcmConverter(const PcmConverter &) = delete;
    PcmConverter &operator=(const PcmConverter &) = delete;

    bool open(int inputRate, int outputRate, AVSampleFormat outputFormat);
    // Appends the converted samples to `out`, as bytes; false on a failure.
    bool convert(const int16_t *samples, std::size_t count, QByteArray &out);
    // Appends what the resampler still holds.
    bool flush(QByteArray &out);
    int bytesPerSample() const { return m_bytesPerSample; }

private:
    bool run(const uint8_t *input, int count, QByteArray &out);
    SwrContext *m_swr = nullptr;
    int m_bytesPerSample = 2;
};

} // namespace speech
