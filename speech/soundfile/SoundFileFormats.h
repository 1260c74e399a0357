#pragma once

#include <QString>

namespace speech {

// How a sound file of one type is written: the one table of formats, by extension.
struct SoundFileFormat {
    enum class Writer { Wave, Ffmpeg, AmrWb };
    const char16_t *extensions; // separated by spaces, lower case
    Writer writer;
    const char *muxer = nullptr;   // FFmpeg's name of the container
    const char *encoder = nullptr; // FFmpeg's name of the encoder
    int bitRate = 0;               // bits a second; 0 for the encoder's own choice
    int quality = -1;              // a quality for a variable rate, in place of the bit rate

    // Whether an encoder writes it (FFmpeg's or VisualOn's), not the WAV writer.
    bool encoded() const { return writer != Writer::Wave; }

    // The format for a file name (its last extension, in any case), or null.
    static const SoundFileFormat *forPath(const QString &path);
};

} // namespace speech
