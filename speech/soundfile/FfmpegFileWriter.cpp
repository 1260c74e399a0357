/*
 * Writes 16-bit mono PCM through FFmpeg. open() finds the format's encoder and muxer, picks a
 * sample rate and sample format the encoder takes, and opens the encoder, the PcmConverter and the
 * output before writing the container header. write() converts each block into m_pending.
 * encodePending() cuts that buffer into frames of m_frameSamples, and encode() sends them to the
 * encoder and passes its packets to the muxer. close() drains the converter, the pending rest and
 * the encoder, then writes the trailer. release() frees every FFmpeg object and is called by
 * open(), close() and the destructor.
 */
#include "speech/soundfile/FfmpegFileWriter.h"

#include <QFile>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace speech {

namespace {

// The voice's own rate where the encoder takes it; else the lowest it takes above it
// (Opus: 24 kHz for a voice of 22 050 Hz), else its highest.
int sampleRateFor(const AVCodec *codec, int rate)
{
    if (!codec->supported_samplerates)
        return rate;
    int above = 0, highest = 0;
    for (const int *r = codec->supported_samplerates; *r; ++r) {
        if (*r == rate)
            return rate;
        // Keeps the smallest supported rate above the voice's rate. For a list of 8000, 16000,
        // 24000 and 48000 and a voice at 50 000 Hz, nothing is above it, so the highest, 48000, is
        // returned.
        if (*r > rate && (above == 0 || *r < above))
            above = *r;
        highest = std::max(highest, *r);
    }
    return above ? above : highest;
}

// 16-bit samples where the encoder takes them (nothing to convert), else its first.
AVSampleFormat sampleFormatFor(const AVCodec *codec)
{
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    // Planar 16-bit is accepted as well, because a mono frame has a single plane laid out like
    // packed samples.
    for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P)
            return *f;
    return codec->sample_fmts[0];
}

} // namespace

FfmpegFileWriter::~FfmpegFileWriter()
{
    release();
}

void FfmpegFileWriter::release()
{
    if (m_container) {
        avio_closep(&m_container->pb);
        avformat_free_context(m_container);
        m_container = nullptr;
    }
    avcodec_free_context(&m_encoder);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_stream = nullptr;
    m_open = false;
}

bool FfmpegFileWriter::open(const QString &path, int sampleRate)
{
    // Each open starts from nothing, so the writer can be reopened after a close or after a failed
    // open.
    release();
    m_failed = false;
    m_pending.clear();
    m_samplesEncoded = 0;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_encoder_by_name(m_format.encoder);
    const QByteArray file = QFile::encodeName(path);
    if (!codec || avformat_alloc_output_context2(&m_container, nullptr, m_format.muxer, file.constData()) < 0)
        return false;
    m_container->flags |= AVFMT_FLAG_BITEXACT;
    m_stream = avformat_new_stream(m_container, nullptr);
    m_encoder = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    // The objects already allocated stay in their members until release() frees them on the next
    // open, on close or on destruction.
    if (!m_stream || !m_encoder || !m_frame || !m_packet)
        return false;

    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&m_encoder->ch_layout, &mono);
    m_encoder->sample_rate = sampleRateFor(codec, sampleRate);
    m_encoder->sample_fmt = sampleFormatFor(codec);
    // A time base of one sample makes each frame's pts simply the count of samples already
    // encoded.
    m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
    if (m_format.bitRate > 0)
        m_encoder->bit_rate = m_format.bitRate;
    if (m_format.quality >= 0) {
        m_encoder->flags |= AV_CODEC_FLAG_QSCALE;
        m_encoder->global_quality = m_format.quality * FF_QP2LAMBDA;
    }
    m_encoder->flags |= AV_CODEC_FLAG_BITEXACT;
    if (m_container->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_encoder, codec, nullptr) < 0
        || avcodec_parameters_from_context(m_stream->codecpar, m_encoder) < 0)
        return false;
    m_stream->time_base = m_encoder->time_base;
    const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // An encoder that takes frames of any size, or reports no frame size, is fed 4096 samples at a
    // time. Otherwise each frame holds exactly the encoder's frame size.
    m_frameSamples = variable || m_encoder->frame_size <= 0 ? 4096 : m_encoder->frame_size;
    m_smallLastFrame = variable || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    if (!m_converter.open(sampleRate, m_encoder->sample_rate, m_encoder->sample_fmt))
        return false;

    if (avio_open(&m_container->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return false;
    // An MP4 file's index goes before its sound once it is complete, so that players
    // and browsers can start it before it has all come.
    AVDictionary *options = nullptr;
    if (std::strcmp(m_format.muxer, "mp4") == 0)
        av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(m_container, &options);
    av_dict_free(&options);
    // m_open is set only once the header is written, so close() on a partly opened writer only
    // releases.
    m_open = header >= 0;
    return m_open;
}

bool FfmpegFileWriter::write(const int16_t *samples, std::size_t count)
{
    if (!m_open || m_failed)
        return false;
    m_failed = !m_converter.convert(samples, count, m_pending) || !encodePending(false);
    return !m_failed;
}

bool FfmpegFileWriter::encodePending(bool last)
{
    const int bytes = m_converter.bytesPerSample();
    qsizetype used = 0;
    // The loop takes whole frames, and with `last` also a final shorter remainder.
    while (m_pending.size() - used >= qsizetype(m_frameSamples) * bytes || (last && m_pending.size() > used)) {
        int samples = int(std::min<qsizetype>(m_frameSamples, (m_pending.size() - used) / bytes));
        // A short remainder is padded to a full frame unless the encoder accepts a small last
        // frame. With 1152-sample frames and 300 samples left, the frame holds 300 samples and 852
        // zeros.
        const int frameSamples = samples < m_frameSamples && !m_smallLastFrame ? m_frameSamples : samples;
        av_frame_unref(m_frame);
        m_frame->format = m_encoder->sample_fmt;
        m_frame->sample_rate = m_encoder->sample_rate;
        m_frame->nb_samples = frameSamples;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout) < 0
            || av_frame_get_buffer(m_frame, 0) < 0)
            return false;
        // The last frame of an encoder with frames of one size is filled with silence.
        std::memset(m_frame->data[0], 0, size_t(frameSamples) * size_t(bytes));
        std::memcpy(m_frame->data[0], m_pending.constData() + used, size_t(samples) * size_t(bytes));
        m_frame->pts = m_samplesEncoded;
        // pts advances by the padded length, so timestamps count the silence too.
        m_samplesEncoded += frameSamples;
        used += qsizetype(samples) * bytes;
        if (!encode(m_frame))
            return false;
    }
    // Samples that do not make a full frame wait for the next write.
    m_pending.remove(0, used);
    return true;
}

bool FfmpegFileWriter::encode(const AVFrame *frame)
{
    if (avcodec_send_frame(m_encoder, frame) < 0)
        return false;
    for (;;) {
        const int received = avcodec_receive_packet(m_encoder, m_packet);
        // EAGAIN means the encoder wants more input; EOF follows the null frame once everything is
        // drained. Neither is a failure.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        // The muxer may set its own stream time base when it writes the header, so packet times
        // are converted from the encoder's.
        av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        if (av_interleaved_write_frame(m_container, m_packet) < 0)
            return false;
    }
}

bool FfmpegFileWriter::close()
{
    if (!m_open) { // never opened, or opened only in part: there is nothing to complete
        release();
        return false;
    }
    bool complete = !m_failed && m_converter.flush(m_pending) && encodePending(true) && encode(nullptr);
    // Each step runs before `complete` is tested, so the trailer is written and the file closed
    // even after an earlier failure.
    complete = av_write_trailer(m_container) == 0 && complete;
    complete = m_container->pb && m_container->pb->error == 0 && complete;
    complete = avio_closep(&m_container->pb) == 0 && complete;
    release();
    return complete;
}

} // namespace speech
