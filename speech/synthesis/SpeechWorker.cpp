#include "speech/synthesis/SpeechWorker.h"

#include "speech/audio/Pcm.h"
#include "speech/audio/SoundServerWatch.h"
#include "speech/synthesis/TextChunker.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace speech {

namespace {

using namespace std::chrono_literals;

// The sink's buffer: short, so that volume changes are heard at once and the silence
// that flushes the end of a text is short too.
constexpr int kSinkBufferMs = 150;
// How far synthesis runs ahead of playback.
constexpr int kAheadMs = 1000;
// An output that takes no audio for this long (while not paused) is opened anew once;
// one that still takes none after that much again has failed.
constexpr auto kStallLimit = 2s;
// How long a text waits for a sound output that cannot be opened, and how often it
// tries again meanwhile.
constexpr auto kOpenPatience = 5s;
constexpr auto kOpenRetry = 250ms;

qsizetype bytesFor(const QAudioFormat &format, int ms)
{
    return qsizetype(format.bytesForDuration(qint64(ms) * 1000));
}

} // namespace

qint64 SpeechWorker::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

SpeechWorker::SpeechWorker(Report report) : m_report(std::move(report))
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
    ++m_generation;
    wake();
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
    m_wake.notify_all();
}

void SpeechWorker::setPaused(bool paused)
{
    m_paused = paused;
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
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_shutdown || !m_queue.empty(); });
            if (m_shutdown)
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        speak(job);
    }
    closeSink();
    m_sink.reset();
}

bool SpeechWorker::waitWhilePaused(const Job &job)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return !m_paused || cancelled(job) || m_shutdown; });
    return !cancelled(job) && !m_shutdown;
}

bool SpeechWorker::outputAlive()
{
    // The sink itself does not notice that its sound server went away, and would
    // abort the program when suspended or resumed then: the watch tells.
    return m_sink && m_server && m_server->alive() && m_sink->error() != QAudio::FatalError
           && m_sink->error() != QAudio::OpenError;
}

bool SpeechWorker::openSink(const Job &job)
{
    if (m_sink && !outputAlive()) { // a sink whose server went away is made anew
        m_output = nullptr;
        m_sink.reset();
    }
    if (!m_sink) {
        m_server = std::make_unique<SoundServerWatch>();
        if (!m_server->connect(2000)) {
            m_server.reset();
            return false;
        }
    }
    const QAudioDevice device = job.device.isNull() ? QMediaDevices::defaultAudioOutput() : job.device;
    if (device.isNull())
        return false;
    const QAudioFormat format = monoPcmFormat(job.synthesizer->sampleRate(job.voiceId));
    if (!m_sink || format != m_format || device.id() != m_deviceId) {
        closeSink();
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_format = format;
        m_deviceId = device.id();
        m_sink->setBufferSize(bytesFor(format, kSinkBufferMs));
    }
    if (!m_output) {
        m_output = m_sink->start();
        m_suspended = false;
    }
    if (!m_output || m_sink->error() == QAudio::OpenError || m_sink->error() == QAudio::FatalError) {
        closeSink();
        m_sink.reset();
        return false;
    }
    return true;
}

bool SpeechWorker::openSinkPatiently(const Job &job)
{
    const auto giveUp = std::chrono::steady_clock::now() + kOpenPatience;
    for (;;) {
        if (openSink(job))
            return true;
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, kOpenRetry, [&] { return cancelled(job) || m_shutdown; }))
            return false;
    }
}

void SpeechWorker::closeSink()
{
    // Stopping the sink throws away what it still holds. A sink whose server is gone
    // is only let go: it has no stream left to stop.
    if (m_sink && outputAlive())
        m_sink->stop();
    else
        m_sink.reset();
    m_output = nullptr;
    m_suspended = false;
}

bool SpeechWorker::restartOutput()
{
    closeSink();
    if (!m_sink)
        return false;
    m_output = m_sink->start();
    return m_output != nullptr;
}

void SpeechWorker::applyPause()
{
    if (!outputAlive()) {
        // The sound server went away: there is nothing to pause or resume, and the
        // text ends (drain sees no output).
        closeSink();
        return;
    }
    const bool paused = m_paused;
    if (paused && !m_suspended) {
        m_sink->suspend();
        m_suspended = true;
    } else if (!paused && m_suspended) {
        m_sink->resume();
        m_suspended = false;
        // A sink that did not come back from its pause is opened anew.
        if (m_sink->state() != QAudio::ActiveState && m_sink->state() != QAudio::IdleState) {
            std::fprintf(stderr, "vocarim: the sound output did not resume; opening it again\n");
            restartOutput();
        }
    }
}

bool SpeechWorker::drain(const Job &job, qsizetype keep, bool block)
{
    auto lastProgress = std::chrono::steady_clock::now();
    bool reopened = false;
    while (m_pending.size() - m_pendingOffset > keep) {
        if (cancelled(job) || !m_output)
            return false;
        applyPause();
        if (!m_output)
            return false;
        if (!m_suspended) {
            const qsizetype free = m_sink->bytesFree() & ~qsizetype(1);
            const qsizetype n = std::min(free, m_pending.size() - m_pendingOffset);
            if (n > 0) {
                m_scaled.resize(n);
                scaleSamples(reinterpret_cast<const int16_t *>(m_pending.constData() + m_pendingOffset),
                             reinterpret_cast<int16_t *>(m_scaled.data()), std::size_t(n / 2),
                             volumeGain(m_volume));
                const qint64 written = m_output->write(m_scaled.constData(), n);
                if (written > 0) {
                    if (m_lastStartLatencyNs < 0)
                        m_lastStartLatencyNs = nowNs() - job.queuedAtNs;
                    m_pendingOffset += written;
                    lastProgress = std::chrono::steady_clock::now();
                    continue;
                }
            }
            if (!outputAlive() || m_sink->state() == QAudio::StoppedState
                || std::chrono::steady_clock::now() - lastProgress > kStallLimit) {
                // What the stalled output still held (at most its buffer) is lost;
                // the text goes on from what was not handed over yet.
                if (reopened || !block)
                    return false;
                reopened = true;
                std::fprintf(stderr, "vocarim: the sound output stopped taking audio; opening it again\n");
                if (!restartOutput())
                    return false;
                lastProgress = std::chrono::steady_clock::now();
                continue;
            }
        } else {
            lastProgress = std::chrono::steady_clock::now();
        }
        if (!block)
            return true;
        std::unique_lock lock(m_mutex);
        if (m_suspended) // woken now and then to hear of a server that went away meanwhile
            m_wake.wait_for(lock, 200ms, [&] { return !m_paused || cancelled(job) || m_shutdown; });
        else
            m_wake.wait_for(lock, 5ms, [&] { return m_paused || cancelled(job) || m_shutdown; });
    }
    // Keep the buffer from growing without bound: drop what has been played.
    if (m_pendingOffset > 0 && m_pendingOffset >= m_pending.size() / 2) {
        m_pending.remove(0, m_pendingOffset);
        m_pendingOffset = 0;
    }
    return true;
}

void SpeechWorker::speak(const Job &job)
{
    if (!waitWhilePaused(job))
        return;
    if (!openSinkPatiently(job)) {
        // No output: the text ends, so that whoever waits for it goes on.
        if (!cancelled(job) && !m_shutdown) {
            std::fprintf(stderr, "vocarim: no sound output could be opened\n");
            m_report(job.generation, kNoOutput);
            m_report(job.generation, 2);
        }
        return;
    }
    m_lastStartLatencyNs = -1;
    m_pending.clear();
    m_pendingOffset = 0;
    m_report(job.generation, 1);

    const qsizetype ahead = bytesFor(m_format, kAheadMs);
    bool ok = true;
    const PcmSink sink = [&](const int16_t *samples, std::size_t count) {
        if (cancelled(job))
            return false;
        m_pending.append(reinterpret_cast<const char *>(samples), qsizetype(count * 2));
        // Hand over what fits now, so that the first sound does not wait for the
        // whole piece; never block here, the synthesizer is held meanwhile.
        ok = drain(job, 0, false);
        return ok;
    };
    TextChunker chunks(job.text);
    while (ok && !cancelled(job)) {
        while (ok && !chunks.atEnd() && m_pending.size() - m_pendingOffset < ahead && !cancelled(job))
            job.synthesizer->synthesize(job.voiceId, m_rate, chunks.next(), sink);
        if (!ok || cancelled(job))
            break;
        if (chunks.atEnd()) {
            // Flush with silence as long as the sink's buffer: the output starts
            // playing only once its buffer is full, and once the silence is in,
            // every sample of the text has gone out.
            if (!m_sink) {
                ok = false;
                break;
            }
            m_pending.append(QByteArray(m_sink->bufferSize() & ~qsizetype(1), '\0'));
            ok = drain(job, 0, true);
            break;
        }
        ok = drain(job, ahead / 2, true);
    }
    m_pending.clear();
    m_pendingOffset = 0;
    if (cancelled(job)) {
        closeSink();
        return;
    }
    if (!ok)
        closeSink(); // the output failed: end the text rather than hang
    m_report(job.generation, 2);
}

} // namespace speech
