#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace speech {

// Writes 16-bit mono PCM into a sound file in the format its name asks for: RIFF WAVE
// for .wav, AAC in MP4 for .mp4 and .m4a, MP3, Windows Media Audio (.wma), AMR-WB
// (.awb), Vorbis in Ogg (.ogg), Opus (.opus) and FLAC, each mono at a bit rate for
// speech and at the voice's own sample rate where the format allows it (see
// SoundFileFormats.cpp). A name of another kind (.mid holds no sound) is written as
// RIFF WAVE. The same samples always give the same file. Sound is encoded as it comes:
// nothing holds the whole of it.
class SoundFileWriter
{
public:
    virtual ~SoundFileWriter() = default;

    // The writer for a file name; `why`, when given, is told in a sentence why a
    // name's type is written as RIFF WAVE (empty where the name asks for it). Null,
    // with `why` told, for a compressed format where only RIFF WAVE is linked in
    // (vocarim_soundfile_wave).
    static std::unique_ptr<SoundFileWriter> forPath(const QString &path, QString *why = nullptr);

    // Creates the file anew, replacing an existing one; false when it cannot be made
    // or the encoder refuses the rate.
    virtual bool open(const QString &path, int sampleRate) = 0;
    virtual bool write(const int16_t *samples, std::size_t count) = 0;
    // Where a format stores the samples as they are (RIFF WAVE), another process may
    // write them into the file itself: the file's descriptor at the end of what was
    // written, then how many bytes were written there. -1 (and false) for a format
    // that encodes them.
    virtual int appendDescriptor() { return -1; }
    virtual bool appended(std::uint64_t bytes)
    {
        (void)bytes;
        return false;
    }
    // Encodes what is left, completes the file and closes it; false if anything
    // failed since open().
    virtual bool close() = 0;
};

} // namespace speech
