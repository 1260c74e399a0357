#pragma once

#include "speech/soundfile/PcmConverter.h"
#include "speech/soundfile/SoundFileFormats.h"
#include "speech/soundfile/SoundFileWriter.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace speech {

// A sound file encoded and written by FFmpeg's libavcodec and libavformat, in one of
// the formats of SoundFileFormats.cpp. Encoded bit-exactly (no version strings, no
// random stream serials), so the same samples give the same file.
class FfmpegFileWriter : public SoundFileWriter
{
public:
    explicit FfmpegFileWriter(const SoundFileFormat &format) : m_format(format) {}
    ~FfmpegFileWriter() override; // without close(), the file is left incomplete
    FfmpegFileWriter(const FfmpegFileWriter &) = delete;
    FfmpegFileWriter &operator=(const FfmpegFileWriter &) = delete;

    bool open(const QString &path, int sampleRate) override;
    bool write(const int16_t *samples, std::size_t count) override;
    bool close() override;

private:
    // Encodes every whole frame of what is pending; with `last`, the rest as well.
    bool encodePending(bool last);
    // Hands a frame (null: the end) to the encoder and writes what it gives back.
    bool encode(const AVFrame *frame);
    void release();

    const SoundFileFormat &m_format;
    AVFormatContext *m_container = nullptr;
    AVCodecContext *m_encoder = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    PcmConverter m_converter;
    QByteArray m_pending; // converted samples not yet encoded
    int m_frameSamples = 0;
    bool m_smallLastFrame = false;
    qint64 m_samplesEncoded = 0;
    bool m_open = false; // the header is written: sound may follow
    bool m_failed = false;
};

} // namespace speech
