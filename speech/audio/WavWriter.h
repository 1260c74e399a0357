#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace speech {

// Writes 16-bit PCM as a RIFF WAVE file. The header is written first with the sizes
// left open and completed by close(), so the file is a valid WAVE file as soon as
// close() returns, whatever was written before. A RIFF file holds at most 4 GiB:
// audio beyond that is refused (write() and close() return false) rather than given
// a header that says less than the file holds.
class WavWriter
{
public:
    static constexpr quint64 kRiffDataLimit = 0xFFFFFFFFull - 44;

    // `dataLimit`: the most audio bytes the file may take (tests give a smaller one).
    explicit WavWriter(quint64 dataLimit = kRiffDataLimit) : m_dataLimit(dataLimit) {}
    ~WavWriter() { close(); }
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates the file anew, replacing an existing one.
    bool open(const QString &path, int sampleRate, int channels = 1);
    bool write(const int16_t *samples, std::size_t count);
    // For samples written into the file by another process: the file's descriptor,
    // at the end of what was written so far (-1 when the file is not open or a write
    // failed); then how many bytes of samples were written there, false when the file
    // cannot hold them.
    int appendDescriptor();
    bool appended(quint64 bytes);
    // Completes the header and closes the file; false if any write failed.
    bool close();
    bool isOpen() const { return m_file.isOpen(); }

private:
    QFile m_file;
    int m_sampleRate = 0;
    int m_channels = 1;
    quint64 m_dataLimit;
    quint32 m_dataBytes = 0;
    bool m_failed = false;
};

} // namespace speech
