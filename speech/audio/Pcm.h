#pragma once

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace speech {

// Receives PCM as it is made; returns false to stop the one who makes it.
using PcmSink = std::function<bool(const int16_t *samples, std::size_t count)>;

// Told, in step with the PCM, that the samples which follow say the word written at
// `start` (`length` characters) of the text being spoken.
using WordSink = std::function<void(qsizetype start, qsizetype length)>;

// Hands a synthesizer's PCM on to a sink, telling each word just before its first
// sample. The synthesizer knows where its words start as sample counts from the
// start of its sound (a time, an event); those are given here in order, and may come
// before or after the samples they fall in.
class WordPacedSink
{
public:
    WordPacedSink(const PcmSink &sink, const WordSink &words) : m_sink(sink), m_words(words) {}

    // The word at `start` (`length` characters) starts at sample `at`.
    void addWord(qint64 at, qsizetype start, qsizetype length);
    // The next `count` samples; false when the sink asked to stop.
    bool hand(const int16_t *samples, qint64 count);
    // The sound starts anew (the next utterance): samples count from 0 again, and
    // the words not reached yet are dropped.
    void restart();
    qint64 samplesDone() const { return m_done; }

private:
    struct Word {
        qint64 at;
        qsizetype start;
        qsizetype length;
    };
    const PcmSink &m_sink;
    const WordSink &m_words;
    std::deque<Word> m_ahead;
    qint64 m_done = 0;
};

// Linear gain for a volume of 0..100. The scale is logarithmic, like the volume
// controls of a desktop, so that each step of the slider sounds like an equal step:
// Qt Multimedia's logarithmic-to-linear conversion, worked out here so that what only
// speaks into files (the export helper) does not load Qt Multimedia and its libraries.
double volumeGain(int volume);

// Writes `count` samples of `in`, scaled by `gain`, to `out` (which may be `in`).
inline void scaleSamples(const int16_t *in, int16_t *out, std::size_t count, double gain)
{
    if (gain >= 1.0) {
        if (out != in)
            for (std::size_t i = 0; i < count; ++i)
                out[i] = in[i];
        return;
    }
    const int32_t g = static_cast<int32_t>(gain * 65536.0 + 0.5);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>((static_cast<int32_t>(in[i]) * g) >> 16);
}

} // namespace speech
