#include "speech/synthesis/SpeechWorker.h"

#include "speech/audio/Pcm.h"
#include "speech/synthesis/TextChunker.h"

#include <QThread>

#include <chrono>
#include <cstdio>

namespace speech {

namespace {

using namespace std::chrono_literals;

// How far synthesis runs ahead of playback: enough to ride out a busy machine.
constexpr int kAheadMs = 1000;
// A server that has not been heard from for a while is asked for an answer; one that
// still says nothing after this long (while not paused) has stopped answering.
constexpr auto kAskAfter = 200ms;
constexpr auto kSilenceLimit = 700ms;
// An output whose server answers but takes in no audio for this long while not paused
// has failed too. It is generous: a sink may hold back a new stream for as long as
// the latency it ran at before (a null sink up to two seconds).
constexpr auto kStallLimit = 5s;
// How long a text waits for a sound output that cannot be opened, and how often it
// tries again meanwhile.
constexpr auto kOpenPatience = 5s;
constexpr auto kOpenRetry = 250ms;
// How often a waiter looks again when nothing wakes it.
constexpr auto kLookAgain = 100ms;

} // namespace

SpeechWorker::SpeechWorker(Report report, WordReport heard)
    : m_report(std::move(report)), m_heard(std::move(heard)),
      m_output([this] { wake(); },
               [this](const SoundOutput::Mark &mark) {
                   if (m_heard)
                       m_heard(mark.tag, mark.start, mark.length);
               })
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("speech"));
    m_thread->start();
}

SpeechWorker::~SpeechWorker()
{
    {
        std::lock_guard guard(m_mutex);
        m_shutdown = true;
        m_queue.clear();
    }
    m_output.flush(++m_generation);
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

void SpeechWorker::wake()
{
    // Taking the lock orders the change before the waiter's next look at it.
    { std::lock_guard guard(m_mutex); }
    m_wake.notify_all();
}

void SpeechWorker::enqueue(Job job)
{
    {
        std::lock_guard guard(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void SpeechWorker::stop(quint64 generation)
{
    {
        std::lock_guard guard(m_mutex);
        m_generation = generation;
        while (!m_queue.empty() && m_queue.front().generation < generation)
            m_queue.pop_front();
    }
    m_output.flush(generation);
    m_wake.notify_all();
}

void SpeechWorker::setPaused(bool paused)
{
    m_paused = paused;
    m_output.setPaused(paused);
    wake();
}

void SpeechWorker::setVolume(int volume)
{
    m_output.setGain(volumeGain(volume));
}

void SpeechWorker::prepare(int sampleRate)
{
    m_prepareRate = sampleRate;
    wake();
}

bool SpeechWorker::cancelled(const Job &job) const
{
    return job.generation != m_generation.load();
}

void SpeechWorker::run()
{
    for (;;) {
        Job job;
        int prepareRate = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_shutdown || !m_queue.empty() || m_prepareRate != 0; });
            if (m_shutdown)
                break;
            if (m_queue.empty()) {
                prepareRate = m_prepareRate.exchange(0);
            } else {
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (prepareRate != 0)
            m_output.open(prepareRate); // goes on by itself; the next text finds it ready
        else
            speak(job);
    }
    m_output.close();
}

bool SpeechWorker::waitWhilePaused(const Job &job)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return !m_paused || cancelled(job) || m_shutdown; });
    return !cancelled(job) && !m_shutdown;
}

bool SpeechWorker::openOutput(const Job &job, int sampleRate)
{
    const auto giveUp = std::chrono::steady_clock::now() + kOpenPatience;
    for (;;) {
        const quint64 seen = m_output.changes();
        const SoundOutput::State state = m_output.open(sampleRate);
        if (state == SoundOutput::State::Ready)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUp)
            return false;
        // While it opens, look again at every answer of the server; after a failure,
        // only once the retry interval has passed.
        const bool opening = state == SoundOutput::State::Opening;
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, opening ? giveUp - now : kOpenRetry, [&] {
            return cancelled(job) || m_shutdown || (opening && m_output.changes() != seen);
        });
        if (cancelled(job) || m_shutdown)
            return false;
    }
}

bool SpeechWorker::waitForOutput(const Job &job, const std::function<bool()> &done)
{
    auto lastAnswer = std::chrono::steady_clock::now();
    auto lastTaken = lastAnswer;
    bool asked = false;
    quint64 answers = m_output.answers();
    quint64 handedOver = m_output.handedOverBytes();
    for (;;) {
        const quint64 seen = m_output.changes();
        if (cancelled(job) || m_shutdown || m_output.failed())
            return false;
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (m_output.answers() != answers || m_paused) {
            answers = m_output.answers();
            lastAnswer = now;
            asked = false;
        }
        if (m_output.handedOverBytes() != handedOver || m_paused) {
            handedOver = m_output.handedOverBytes();
            lastTaken = now;
        }
        if (now - lastAnswer > kSilenceLimit) {
            std::fprintf(stderr, "vocarim: the sound server stopped answering\n");
            return false;
        }
        if (now - lastTaken > kStallLimit) {
            std::fprintf(stderr, "vocarim: the sound output stopped taking audio\n");
            return false;
        }
        if (now - lastAnswer > kAskAfter && !asked) {
            m_output.ping();
            asked = true;
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, kLookAgain, [&] { return m_output.changes() != seen || cancelled(job) || m_shutdown; });
    }
}

void SpeechWorker::speak(const Job &job)
{
    if (!waitWhilePaused(job))
        return;
    const int sampleRate = job.synthesizer->sampleRate(job.voiceId);
    if (!openOutput(job, sampleRate)) {
        // No output: the text ends, so that whoever waits for it goes on.
        if (!cancelled(job) && !m_shutdown) {
            std::fprintf(stderr, "vocarim: no sound output could be opened\n");
            m_output.close();
            m_report(job.generation, kNoOutput);
            m_report(job.generation, 2);
        }
        return;
    }
    m_report(job.generation, 1);

    const qint64 ahead = qint64(sampleRate) * 2 * kAheadMs / 1000;
    const PcmSink sink = [&](const int16_t *samples, std::size_t count) {
        if (cancelled(job) || m_output.failed())
            return false;
        // Handed over as the output asks for it; a stop since then drops it there.
        m_output.write(job.generation, samples, count);
        return true;
    };
    // Each word is marked in the sound where its first sample goes, with its place
    // in the whole text.
    qsizetype pieceStart = 0;
    const WordSink words = [&](qsizetype start, qsizetype length) {
        m_output.mark(job.generation, {job.generation, pieceStart + start, length});
    };
    bool ok = true;
    TextChunker chunks(job.text);
    while (ok && !chunks.atEnd() && !cancelled(job)) {
        pieceStart = chunks.position();
        job.synthesizer->synthesize(job.voiceId, m_rate, m_pitch, chunks.next(), sink, m_heard ? words : WordSink());
        ok = waitForOutput(job, [&] { return m_output.queuedBytes() <= ahead / 2; });
    }
    if (ok && !cancelled(job)) {
        m_output.finish();
        ok = waitForOutput(job, [&] { return m_output.drained(); });
    }
    if (cancelled(job) || m_shutdown)
        return; // the stop silenced the output already
    if (!ok) // the output failed: the text ends rather than hang, the next one opens it anew
        m_output.close();
    m_report(job.generation, 2);
}

} // namespace speech
