/*
 * Encodes 16-bit mono PCM into an AMR-WB storage file. open() starts a fresh encoder, a converter
 * to 16 kHz and a truncated file beginning with the magic line. write() converts each block into
 * m_pending and encodes every whole 320-sample frame, and close() flushes the resampler, pads the
 * last frame with silence and flushes the file. After the first failed conversion, encoding or
 * file write, m_failed makes every later write() fail and close() report false.
 */
#include "speech/soundfile/AmrWbFileWriter.h"

#include <vo-amrwbenc/enc_if.h>

#include <cstring>
#include <iterator>

namespace speech {

namespace {

// AMR-WB's nine modes, by their bit rates.
const int kModeRates[] = {6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850};

} // namespace

// A bit rate that matches none of the nine leaves mode 2 (12 650 bit/s); 23850, for instance,
// selects mode 8.
AmrWbFileWriter::AmrWbFileWriter(int bitRate) : m_mode(2)
{
    for (int mode = 0; mode < int(std::size(kModeRates)); ++mode)
        if (kModeRates[mode] == bitRate)
            m_mode = mode;
}

AmrWbFileWriter::~AmrWbFileWriter()
{
    if (m_encoder)
        E_IF_exit(m_encoder);
}

bool AmrWbFileWriter::open(const QString &path, int sampleRate)
{
    if (m_encoder)
        E_IF_exit(m_encoder);
    m_encoder = E_IF_init();
    m_failed = false;
    m_pending.clear();
    m_file.close();
    m_file.setFileName(path);
    // The chain stops at the first failure, so a refused rate or a file that cannot be opened
    // returns false. The nine-byte magic line is written before any frame.
    return m_encoder && m_converter.open(sampleRate, kRate, AV_SAMPLE_FMT_S16)
           && m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) && m_file.write("#!AMR-WB\n", 9) == 9;
}

bool AmrWbFileWriter::write(const int16_t *samples, std::size_t count)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    m_failed = !m_converter.convert(samples, count, m_pending) || !encodePending(false);
    return !m_failed;
}

bool AmrWbFileWriter::encodePending(bool last)
{
    constexpr qsizetype frameBytes = kFrameSamples * qsizetype(sizeof(int16_t));
    // Only the end is padded. With 100 bytes left over from a 640-byte frame, 540 zero bytes are
    // appended, giving one full frame.
    if (last && m_pending.size() % frameBytes != 0) // the last frame ends in silence
        m_pending.append(QByteArray(frameBytes - m_pending.size() % frameBytes, '\0'));
    qsizetype used = 0;
    QByteArray frames;
    for (; m_pending.size() - used >= frameBytes; used += frameBytes) {
        int16_t speech[kFrameSamples];
        std::memcpy(speech, m_pending.constData() + used, sizeof speech);
        unsigned char out[64]; // a frame of the highest mode is 61 bytes with its header
        const int size = E_IF_encode(m_encoder, m_mode, speech, out, 0);
        if (size <= 0)
            return false;
        frames.append(reinterpret_cast<const char *>(out), size);
    }
    // The bytes of an incomplete frame stay pending and are joined by the next write.
    m_pending.remove(0, used);
    return m_file.write(frames) == frames.size();
}

bool AmrWbFileWriter::close()
{
    if (!m_file.isOpen())
        return false;
    const bool complete = !m_failed && m_converter.flush(m_pending) && encodePending(true) && m_file.flush();
    m_file.close();
    return complete && m_file.error() == QFileDevice::NoError;
}

} // namespace speech
