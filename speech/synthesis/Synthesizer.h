#pragma once

#include "speech/audio/Pcm.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>

namespace speech {

// One voice as a synthesizer offers it.
struct VoiceInfo {
    QString id;          // the synthesizer's own identifier of the voice
    QString displayName; // readable and unique among the voices of the program
    QString language;    // BCP 47 tag, e.g. "cmn" or "en-us"
    // Place in the listing of all synthesizers' voices: 0 a Mandarin voice, 1 the
    // clearest English one, 2 another English one, 3 the rest; equal ranks keep the
    // synthesizers' own order. The first Mandarin voice leads the listing, the clearest
    // English one follows it, then the other Mandarin voices.
    int listingRank = 3;
};

// A speech synthesizer library behind one small interface. Implementations own the
// library's process-wide state and serialise their use of it, so that any thread may
// call synthesize(); a call holds the library only while it synthesizes one text.
class Synthesizer
{
public:
    virtual ~Synthesizer() = default;

    // A short name that identifies the synthesizer, e.g. "espeak-ng".
    virtual QString name() const = 0;
    virtual bool isAvailable() const = 0;
    virtual QList<VoiceInfo> voices() const = 0;
    // Sample rate of the 16-bit mono PCM that the voice produces.
    virtual int sampleRate(const QString &voiceId) const = 0;
    // Synthesizes plain text: markup and the library's own escapes are read as text.
    // `rate` is -10..10, 0 the voice's normal rate; `pitch` -10..10, 0 the voice's own
    // pitch, each end about six semitones lower or higher. Returns false when the
    // library failed; an abort requested by the sink is not a failure. `words`, when
    // set, is told of each word the voice says, as written in `text` (a number or a
    // word of several syllables is one), just before the word's first sample reaches
    // `sink`.
    virtual bool synthesize(const QString &voiceId, int rate, int pitch, const QString &text, const PcmSink &sink,
                            const WordSink &words) = 0;
    bool synthesize(const QString &voiceId, int rate, const QString &text, const PcmSink &sink,
                    const WordSink &words)
    {
        return synthesize(voiceId, rate, 0, text, sink, words);
    }
    bool synthesize(const QString &voiceId, int rate, const QString &text, const PcmSink &sink)
    {
        return synthesize(voiceId, rate, 0, text, sink, WordSink());
    }

    // A hint that `text` will be asked for next, with these settings: a synthesizer that
    // works out a text before it sounds it may start on it now, on a thread of its own,
    // while the text before it is being said. By default, nothing.
    virtual void prepare(const QString &voiceId, int rate, int pitch, const QString &text)
    {
        Q_UNUSED(voiceId);
        Q_UNUSED(rate);
        Q_UNUSED(pitch);
        Q_UNUSED(text);
    }

    // Lets go of what prepare() started (and anything started ahead for a file), once
    // it has ended: nothing of it outlives the work it was for.
    virtual void dropPrepared() {}

    // Says `text` straight into a file: a synthesizer whose samples are made by another
    // process lets that process write them at the end of `file` (an open descriptor of
    // raw 16-bit PCM at the voice's rate), scaled by `gain` (0..1), instead of handing
    // them over. Returns the bytes written, -1 when it failed (the file is then
    // unusable), or kCannotWriteFiles, with nothing written, where it cannot for this
    // text: synthesize() is used instead.
    static constexpr qint64 kCannotWriteFiles = -2;
    virtual qint64 synthesizeIntoFile(const QString &voiceId, int rate, double gain, const QString &text, int file)
    {
        Q_UNUSED(voiceId);
        Q_UNUSED(rate);
        Q_UNUSED(gain);
        Q_UNUSED(text);
        Q_UNUSED(file);
        return kCannotWriteFiles;
    }

    // The factor of a pitch of -10..10 on the voice's own frequencies.
    static double pitchFactor(int pitch) { return std::pow(2.0, std::clamp(pitch, -10, 10) * 0.6 / 12.0); }
};

// For a synthesizer's texts prepared ahead, in the order they will be asked for: moves
// the first that `matches` out of `queue`, with every text before it (passed over), to
// the end of `taken`, where the one asked for is last. False, nothing moved, when none
// matches. `taken` is let go of by the caller outside its lock, as letting go of a text
// waits for the work on it.
template <typename T, typename Match>
bool takePrepared(std::list<T> &queue, std::list<T> &taken, Match matches)
{
    const auto found = std::find_if(queue.begin(), queue.end(), matches);
    if (found == queue.end())
        return false;
    taken.splice(taken.end(), queue, queue.begin(), std::next(found));
    return true;
}

// The synthesizers of this machine, in listing order.
QList<Synthesizer *> installedSynthesizers();
Synthesizer *findSynthesizer(const QString &name);

} // namespace speech
