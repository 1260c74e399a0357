#include "speech/audio/Pcm.h"

#include <QAudio>
#include <algorithm>

namespace speech {

double volumeGain(int volume)
{
    return QAudio::convertVolume(std::clamp(volume, 0, 100) / 100.0, QAudio::LogarithmicVolumeScale,
                                 QAudio::LinearVolumeScale);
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
