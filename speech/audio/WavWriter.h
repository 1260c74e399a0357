#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace speech {

// Writes 16-bit PCM as a RIFF WAVE file. The header is written first with the sizes
// left open and completed by close(), so the file is a valid WAVE file as soon as
// close() returns, whatever was written before.
class WavWriter
{
public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates the file anew, replacing an existing one.
    bool open(const QString &path, int sampleRate, int channels = 1);
    bool write(const int16_t *samples, std::size_t count);
    // Completes the header and closes the file; false if any write failed.
    bool close();
    bool isOpen() const { return m_file.isOpen(); }

private:
    QFile m_file;
    int m_sampleRate = 0;
    int m_channels = 1;
    quint32 m_dataBytes = 0;
    bool m_failed = false;
};

} // namespace speech
