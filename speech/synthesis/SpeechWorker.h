#pragma once

#include "speech/synthesis/Synthesizer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QAudioSink;
class QIODevice;
class QThread;

namespace speech {

class SoundServerWatch;

// Speaks queued texts on a thread of its own: synthesizes each text piece by piece
// and streams the PCM into a push-mode audio sink on the output device. Commands
// from other threads (stop, pause, resume, volume, rate) take effect within one
// synthesizer buffer. Reports go out through a callback on the worker thread.
class SpeechWorker
{
public:
    struct Job {
        quint64 generation = 0; // texts queued before the latest stop carry an older one
        Synthesizer *synthesizer = nullptr;
        QString voiceId;
        QString text;
        QAudioDevice device;    // the output; a null device: the default one when speaking starts
        qint64 queuedAtNs = 0;  // steady clock, for the start latency
    };
    // kind 1: the text started playing; 2: it was played to its end (or given up);
    // 3: no sound output could be opened for it (2 follows).
    using Report = std::function<void(quint64 generation, int kind)>;
    static constexpr int kNoOutput = 3;

    explicit SpeechWorker(Report report);
    ~SpeechWorker();
    SpeechWorker(const SpeechWorker &) = delete;
    SpeechWorker &operator=(const SpeechWorker &) = delete;

    void enqueue(Job job);
    // Ends the current text at once and drops every queued text older than `generation`.
    void stop(quint64 generation);
    void setPaused(bool paused);
    void setVolume(int volume) { m_volume = volume; }
    void setRate(int rate) { m_rate = rate; }

    // Time from the queueing of the latest text to its first PCM handed to the sink.
    qint64 lastStartLatencyNs() const { return m_lastStartLatencyNs; }

    static qint64 nowNs();

private:
    void run();
    void speak(const Job &job);
    bool cancelled(const Job &job) const;
    bool waitWhilePaused(const Job &job);
    bool openSink(const Job &job);
    // Tries to open the output for a few seconds (a sound server that restarts takes
    // about that long); false when it could not be, or the text was stopped meanwhile.
    bool openSinkPatiently(const Job &job);
    // Lets the sink take in what its sound server told it (it lives on this thread,
    // which runs no event loop); false when the server is gone.
    bool outputAlive();
    void closeSink();
    // Stops the sink, dropping what it holds, and starts it again; false if it fails.
    bool restartOutput();
    void applyPause();
    // Writes pending PCM to the sink until at most `keep` bytes are left; with
    // block false it writes only what fits now. False when the text was cancelled
    // or the output stopped taking audio.
    bool drain(const Job &job, qsizetype keep, bool block);
    void wake();

    Report m_report;
    QThread *m_thread = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;          // guarded by m_mutex
    bool m_shutdown = false;          // guarded by m_mutex
    std::atomic<quint64> m_generation{0};
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_volume{100};
    std::atomic<int> m_rate{0};
    std::atomic<qint64> m_lastStartLatencyNs{-1};

    // Worker thread only.
    std::unique_ptr<SoundServerWatch> m_server; // made before m_sink, for as long as it lives
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_output = nullptr;
    QAudioFormat m_format;
    QByteArray m_deviceId;
    bool m_suspended = false;
    QByteArray m_pending;             // synthesized, not yet in the sink
    qsizetype m_pendingOffset = 0;
    QByteArray m_scaled;
};

} // namespace speech
