/*
 * Works out the volume curve and passes PCM on with word notices placed between the samples.
 */
#include "speech/audio/Pcm.h"

#include <algorithm>
#include <cmath>

namespace speech {

double volumeGain(int volume)
{
    const double v = std::clamp(volume, 0, 100) / 100.0;
    // Volume 50 gives -ln(0.5)/ln(100), about 0.15; volume 100 returns 1 at once, because ln(0)
    // has no value.
    return v > 0.99 ? 1.0 : -std::log(1.0 - v) / std::log(100.0);
}

void WordPacedSink::addWord(qint64 at, qsizetype start, qsizetype length)
{
    m_ahead.push_back({at, start, length});
}

bool WordPacedSink::hand(const int16_t *samples, qint64 count)
{
    for (;;) {
        if (!m_ahead.empty() && m_ahead.front().at <= m_done) {
            const Word word = m_ahead.front();
            m_ahead.pop_front();
            m_words(word.start, word.length);
            continue;
        }
        if (count <= 0)
            return true;
        // Only the samples up to the next word's start are passed on. With 200 done, a word at 300
        // and 500 samples given, the sink gets 100 samples, then the word is told, then the other
        // 400 follow.
        const qint64 part = m_ahead.empty() ? count : std::min(count, m_ahead.front().at - m_done);
        if (!m_sink(samples, std::size_t(part)))
            return false;
        samples += part;
        count -= part;
        m_done += part;
    }
}

void WordPacedSink::restart()
{
    m_ahead.clear();
    m_done = 0;
}

} // namespace speech
