/*
 * Wraps libswresample to turn 16-bit mono samples at one rate into mono samples at another rate
 * and format, appending the bytes to a QByteArray. convert() and flush() both go through run().
 * run() reserves room from swr_get_out_samples, then trims the array to what swr_convert actually
 * produced.
 */
#include "speech/soundfile/PcmConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace speech {

PcmConverter::~PcmConverter()
{
    swr_free(&m_swr);
}

bool PcmConverter::open(int inputRate, int outputRate, AVSampleFormat outputFormat)
{
    // Reopening frees the previous context first. A failed open leaves m_swr null, so run() then
    // refuses every call.
    swr_free(&m_swr);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&m_swr, &mono, outputFormat, outputRate, &mono, AV_SAMPLE_FMT_S16, inputRate, 0,
                            nullptr)
            < 0
        || swr_init(m_swr) < 0) {
        swr_free(&m_swr);
        return false;
    }
    // Sets the output size per sample, for example 4 bytes for float or 2 for 16-bit. run()
    // multiplies sample counts by this value.
    m_bytesPerSample = av_get_bytes_per_sample(outputFormat);
    return true;
}

bool PcmConverter::run(const uint8_t *input, int count, QByteArray &out)
{
    if (!m_swr)
        return false;
    const int room = swr_get_out_samples(m_swr, count);
    if (room < 0)
        return false;
    const qsizetype had = out.size();
    // swr_get_out_samples bounds what this call can produce, including samples the resampler holds
    // back, so the array grows by at most that many samples.
    out.resize(had + qsizetype(room) * m_bytesPerSample);
    uint8_t *target = reinterpret_cast<uint8_t *>(out.data() + had);
    const uint8_t *source = input;
    // A null input with a count of 0 drains the samples the resampler is still holding.
    const int made = swr_convert(m_swr, &target, room, input ? &source : nullptr, count);
    if (made < 0) {
        // On failure the array is returned to its earlier size, so it holds only the bytes
        // appended before this call.
        out.resize(had);
        return false;
    }
    out.resize(had + qsizetype(made) * m_bytesPerSample);
    return true;
}

bool PcmConverter::convert(const int16_t *samples, std::size_t count, QByteArray &out)
{
    return run(reinterpret_cast<const uint8_t *>(samples), int(count), out);
}

bool PcmConverter::flush(QByteArray &out)
{
    return run(nullptr, 0, out);
}

} // namespace speech
