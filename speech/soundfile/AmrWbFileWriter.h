#pragma once

#include "speech/soundfile/PcmConverter.h"
#include "speech/soundfile/SoundFileWriter.h"

#include <QFile>

namespace speech {

// An AMR-WB file (.awb, RFC 4867's storage format: "#!AMR-WB\n", then one frame
// after another), encoded by VisualOn's encoder from 16 kHz sound, the only rate
// AMR-WB has. FFmpeg in Debian decodes AMR-WB but has no encoder for it.
class AmrWbFileWriter : public SoundFileWriter
{
public:
    explicit AmrWbFileWriter(int bitRate);
    ~AmrWbFileWriter() override;
    AmrWbFileWriter(const AmrWbFileWriter &) = delete;
    AmrWbFileWriter &operator=(const AmrWbFileWriter &) = delete;

    bool open(const QString &path, int sampleRate) override;
    bool write(const int16_t *samples, std::size_t count) override;
    bool close() override;

    static constexpr int kRate = 16000;
    static constexpr int kFrameSamples = 320; // 20 ms

private:
    bool encodePending(bool last);
    int m_mode;
    void *m_encoder = nullptr;
    QFile m_file;
    PcmConverter m_converter;
    QByteArray m_pending;
    bool m_failed = false;
};

} // namespace speech
