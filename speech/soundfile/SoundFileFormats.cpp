#include "speech/soundfile/SoundFileFormats.h"

#include <QFileInfo>
#include <QStringView>

namespace speech {

namespace {

// Mono speech, chosen by what the recogniser still heard in twelve sentences of
// flite's RMS voice (word errors, 111 words; the WAVE files: 3): AAC, MP3 and Vorbis
// at 48 kbit/s 5, 3 and 5; WMA 2 at 48 kbit/s 8, at 64 kbit/s 4; Opus at 24 kbit/s 6
// (32 kbit/s: 4); AMR-WB at 12.65 kbit/s 7, at its highest rate, 23.85 kbit/s, 2.
// Vorbis kept to an average of 48 kbit/s lost words where its quality 4, a file of the
// same size, lost none: it is given a quality.
const SoundFileFormat kFormats[] = {
    {u"wav", SoundFileFormat::Writer::Wave, nullptr, nullptr, 0}, // RIFF WAVE, 16-bit PCM
    {u"mp4 m4a", SoundFileFormat::Writer::Ffmpeg, "mp4", "aac", 48000}, // AAC in MP4
    {u"mp3", SoundFileFormat::Writer::Ffmpeg, "mp3", "libmp3lame", 48000}, // MP3
    {u"wma", SoundFileFormat::Writer::Ffmpeg, "asf", "wmav2", 64000}, // Windows Media Audio 2
    {u"ogg oga", SoundFileFormat::Writer::Ffmpeg, "ogg", "libvorbis", 0, 4}, // Vorbis in Ogg
    {u"opus", SoundFileFormat::Writer::Ffmpeg, "opus", "libopus", 24000}, // Opus in Ogg
    {u"flac", SoundFileFormat::Writer::Ffmpeg, "flac", "flac", 0}, // FLAC
    {u"awb", SoundFileFormat::Writer::AmrWb, nullptr, nullptr, 23850}, // AMR-WB
};

} // namespace

const SoundFileFormat *SoundFileFormat::forPath(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return nullptr;
    for (const SoundFileFormat &format : kFormats)
        for (QStringView one : QStringView(format.extensions).split(u' '))
            if (one == extension)
                return &format;
    return nullptr;
}

} // namespace speech
