/*
 * Owns a decoder and, when an input device is given, a Qt audio source that a 20 ms timer polls on
 * the worker's thread. Each poll's PCM goes either to the diverting tap or into the decoder, which
 * calls the result callback once per utterance. start must come before the other calls. stop,
 * which the destructor also runs, tears down the timer, then the source, then the decoder.
 */
#include "speech/dictation/RecognitionWorker.h"

#include "speech/audio/PcmFormat.h"

#include <QAudioSource>
#include <QTimer>

namespace speech {

RecognitionWorker::RecognitionWorker(Result result) : m_result(std::move(result)) {}

RecognitionWorker::~RecognitionWorker()
{
    stop();
}

bool RecognitionWorker::start(const RecognizerEngine &engine, const SpeakerProfile &profile, const QAudioDevice &input)
{
    // A decoder that cannot open fails the start before any audio is touched.
    if (!m_decoder.open(engine, profile))
        return false;
    // A missing or failing input is no failure of the recogniser: it then hears nothing.
    if (!input.isNull()) {
        m_source = std::make_unique<QAudioSource>(input, monoPcmFormat(SphinxDecoder::kSampleRate));
        // 6400 bytes: 3200 16-bit samples, which is 200 ms at 16 kHz.
        m_source->setBufferSize(SphinxDecoder::kSampleRate * 2 / 5); // 200 ms
        // In pull mode the source fills a device that each poll reads. A null device means the
        // input failed, and hasInput then stays false.
        m_input = m_source->start();
        if (!m_input) {
            m_source.reset();
        } else {
            // Parented to the worker, so stop or destruction removes it with the worker.
            m_poll = new QTimer(this);
            m_poll->setInterval(20);
            connect(m_poll, &QTimer::timeout, this, &RecognitionWorker::readInput);
            m_poll->start();
        }
    }
    return true;
}

void RecognitionWorker::readInput()
{
    if (!m_input)
        return;
    const QByteArray pcm = m_input->readAll();
    // While input is diverted, audio bypasses the decoder entirely.
    if (m_tap) {
        if (!pcm.isEmpty())
            m_tap(pcm);
    } else {
        feed(pcm);
    }
}

void RecognitionWorker::feed(const QByteArray &pcm)
{
    // Below 2 bytes there is not one whole sample; otherwise the byte count halved gives the
    // sample count.
    if (pcm.size() < 2)
        return;
    m_decoder.feed(reinterpret_cast<const int16_t *>(pcm.constData()), std::size_t(pcm.size() / 2), m_result);
}

bool RecognitionWorker::setPhrases(const QStringList &phrases)
{
    return m_decoder.setPhrases(phrases);
}

bool RecognitionWorker::reopen(const RecognizerEngine &engine, const SpeakerProfile &profile)
{
    // Read before open, because reopening closes the decoder and that clears its phrases.
    const QStringList phrases = m_decoder.phrases();
    if (!m_decoder.open(engine, profile))
        return false;
    // Having no phrases to restore counts as success.
    return phrases.isEmpty() || m_decoder.setPhrases(phrases);
}

void RecognitionWorker::divertInput(std::function<void(const QByteArray &)> tap)
{
    m_tap = std::move(tap);
    m_decoder.startStream({}); // the utterance under way is dropped
}

void RecognitionWorker::stop()
{
    // The timer goes first, so no poll reads from a source that is being stopped.
    if (m_poll) {
        m_poll->stop();
        delete m_poll;
        m_poll = nullptr;
    }
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    // The device belonged to the source just released.
    m_input = nullptr;
    m_decoder.close();
}

} // namespace speech
