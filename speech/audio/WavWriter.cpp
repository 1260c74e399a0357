/*
 * Writes a WAVE file as a fixed 44-byte header followed by raw samples. open() writes the header
 * with a data size of 0. write() and appended() add to a running byte count, each checked against
 * the limit before anything is counted. close() seeks back to 0 and rewrites the header with the
 * final count. A failure sets m_failed, which refuses every later write until the next open().
 */
#include "speech/audio/WavWriter.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

namespace speech {

namespace {

constexpr quint32 kHeaderBytes = 44;

// For 16000 Hz mono: byte rate 32000, frame size 2. The RIFF size is 36 plus the data size because
// it counts everything after its own first 8 bytes.
std::array<char, kHeaderBytes> header(int sampleRate, int channels, quint32 dataBytes)
{
    std::array<char, kHeaderBytes> h{};
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);                                  // size of the fmt chunk
    put16(20, 1);                                   // PCM
    put16(22, static_cast<quint16>(channels));
    put32(24, static_cast<quint32>(sampleRate));
    put32(28, static_cast<quint32>(sampleRate * channels * 2)); // bytes per second
    put16(32, static_cast<quint16>(channels * 2));  // bytes per frame
    put16(34, 16);                                  // bits per sample
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, dataBytes);
    return h;
}

} // namespace

bool WavWriter::open(const QString &path, int sampleRate, int channels)
{
    close();
    m_file.setFileName(path);
    m_dataBytes = 0;
    m_failed = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_sampleRate = sampleRate;
    m_channels = channels;
    const auto h = header(sampleRate, channels, 0);
    // A failed header write still returns true, but it marks the writer failed, so later writes
    // refuse and close() returns false.
    m_failed = m_file.write(h.data(), h.size()) != qint64(h.size());
    return true;
}

bool WavWriter::write(const int16_t *samples, std::size_t count)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    // The limit is checked before writing, so the file never holds more than its header can state.
    // Since the limit stays below 2^32, the quint32 count cannot wrap.
    const quint64 bytes = quint64(count) * 2;
    // A RIFF size field is 32 bits: no sample goes in beyond it.
    if (m_dataBytes + bytes > std::min(m_dataLimit, kRiffDataLimit)) {
        m_failed = true;
        return false;
    }
    // WAVE is little-endian, as is every machine this builds for.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    if (m_file.write(reinterpret_cast<const char *>(samples), qint64(bytes)) != qint64(bytes)) {
        m_failed = true;
        return false;
    }
    m_dataBytes += quint32(bytes);
    return true;
}

int WavWriter::appendDescriptor()
{
    // Flushing first puts the buffered bytes into the descriptor, so another process writing there
    // appends after them.
    if (!m_file.isOpen() || m_failed || !m_file.flush()) {
        m_failed = true;
        return -1;
    }
    return m_file.handle();
}

bool WavWriter::appended(quint64 bytes)
{
    // The limit check matches write(). Bytes refused here still sit in the file, but the header
    // will not count them.
    if (m_failed || m_dataBytes + bytes > std::min(m_dataLimit, kRiffDataLimit)) {
        m_failed = true;
        return false;
    }
    m_dataBytes += quint32(bytes);
    return true;
}

bool WavWriter::close()
{
    // A closed file only reports whether anything failed since the last open().
    if (!m_file.isOpen())
        return !m_failed;
    const auto h = header(m_sampleRate, m_channels, m_dataBytes);
    // The header is rewritten over the placeholder with the counted data size.
    if (!m_file.seek(0) || m_file.write(h.data(), h.size()) != qint64(h.size()))
        m_failed = true;
    if (!m_file.flush())
        m_failed = true;
    m_file.close();
    return !m_failed;
}

} // namespace speech
