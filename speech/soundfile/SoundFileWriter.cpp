/*
 * Picks the writer for a file name. FFmpeg formats and AMR-WB go to their encoders, and every
 * other name, .wav or not, goes to a WaveFileWriter that forwards each call to a WavWriter. When
 * built with VOCARIM_SOUNDFILE_WAVE_ONLY, an encoded format gets null instead.
 */
#include "speech/soundfile/SoundFileWriter.h"

#include "speech/audio/WavWriter.h"
#include "speech/soundfile/SoundFileFormats.h"
#ifndef VOCARIM_SOUNDFILE_WAVE_ONLY
#include "speech/soundfile/AmrWbFileWriter.h"
#include "speech/soundfile/FfmpegFileWriter.h"
#endif

#include <QFileInfo>

namespace speech {

namespace {

// RIFF WAVE through the WAV writer, which keeps to the 4 GiB a WAVE file can hold.
class WaveFileWriter : public SoundFileWriter
{
public:
    bool open(const QString &path, int sampleRate) override { return m_writer.open(path, sampleRate); }
    bool write(const int16_t *samples, std::size_t count) override { return m_writer.write(samples, count); }
    // Only this writer overrides the descriptor calls, since RIFF WAVE stores the samples as they
    // are.
    int appendDescriptor() override { return m_writer.appendDescriptor(); }
    bool appended(std::uint64_t bytes) override { return m_writer.appended(bytes); }
    bool close() override { return m_writer.close(); }

private:
    WavWriter m_writer;
};

} // namespace

std::unique_ptr<SoundFileWriter> SoundFileWriter::forPath(const QString &path, QString *why)
{
    const SoundFileFormat *format = SoundFileFormat::forPath(path);
    // Cleared first, so a name that asks for a format it gets, such as .wav, leaves `why` empty.
    if (why)
        why->clear();
#ifdef VOCARIM_SOUNDFILE_WAVE_ONLY
    if (format && format->encoded()) {
        if (why)
            *why = QStringLiteral("this program writes RIFF WAVE only");
        return nullptr;
    }
#else
    if (format && format->writer == SoundFileFormat::Writer::Ffmpeg)
        return std::make_unique<FfmpegFileWriter>(*format);
    if (format && format->writer == SoundFileFormat::Writer::AmrWb)
        return std::make_unique<AmrWbFileWriter>(format->bitRate);
#endif
    // Only a name matching no format gets an explanation. "song.MID" gets the sentence about
    // notes, and "notes.txt" gets ".txt is no sound format written here".
    if (!format && why) {
        const QString extension = QFileInfo(path).suffix();
        *why = extension.isEmpty() ? QStringLiteral("a name without an extension is written as RIFF WAVE")
               : extension.compare(QLatin1String("mid"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral(".mid files hold notes, not sound: written as RIFF WAVE")
                   : QStringLiteral(".%1 is no sound format written here: written as RIFF WAVE").arg(extension);
    }
    return std::make_unique<WaveFileWriter>();
}

} // namespace speech
