#pragma once

#include "speech/audio/SoundOutput.h"
#include "speech/synthesis/Synthesizer.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

namespace speech {

// Speaks queued texts on a thread of its own: synthesizes each text piece by piece,
// running up to a second ahead of what is heard, into the sound output. Stop, pause
// and resume act on the output at once, from the thread that calls them; volume,
// rate and pitch apply to what is handed over or synthesized next. Reports go out through a
// callback on the worker thread; the words heard, each as its first sample comes
// out of the speaker, through another on the sound output's thread.
class SpeechWorker
{
public:
    struct Job {
        quint64 generation = 0; // texts queued before the latest stop carry an older one
        Synthesizer *synthesizer = nullptr;
        QString voiceId;
        QString text;
    };
    // kind 1: the text started playing; 2: it was played to its end (or given up);
    // 3: no sound output could be opened for it (2 follows).
    using Report = std::function<void(quint64 generation, int kind)>;
    static constexpr int kNoOutput = 3;
    // The word at `start` (`length` characters) of the text of `generation` is heard.
    using WordReport = std::function<void(quint64 generation, qsizetype start, qsizetype length)>;

    explicit SpeechWorker(Report report, WordReport heard = {});
    ~SpeechWorker();
    SpeechWorker(const SpeechWorker &) = delete;
    SpeechWorker &operator=(const SpeechWorker &) = delete;

    void enqueue(Job job);
    // Silences the current text at once and drops every queued text older than `generation`.
    void stop(quint64 generation);
    void setPaused(bool paused);
    void setVolume(int volume);
    void setRate(int rate) { m_rate = rate; }
    void setPitch(int pitch) { m_pitch = pitch; }
    // Opens the sound output for voices of `sampleRate` in the background while no
    // text is spoken, so that the next text does not wait for it.
    void prepare(int sampleRate);

private:
    void run();
    void speak(const Job &job);
    bool cancelled(const Job &job) const;
    bool waitWhilePaused(const Job &job);
    // Opens the output, trying for a few seconds (a sound server that restarts takes
    // about that long); false when it could not be, or the text was stopped meanwhile.
    bool openOutput(const Job &job, int sampleRate);
    // Waits until `done` holds; false when the text was stopped, the output failed,
    // or, while not paused, it took in nothing for too long (a server that stopped
    // answering).
    bool waitForOutput(const Job &job, const std::function<bool()> &done);
    void wake();

    Report m_report;
    WordReport m_heard;
    QThread *m_thread = nullptr;

    std::mutex m_mutex; // never held while calling into m_output
    std::condition_variable m_wake;
    std::deque<Job> m_queue;          // guarded by m_mutex
    std::atomic<bool> m_shutdown{false};
    std::atomic<quint64> m_generation{0};
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_rate{0};
    std::atomic<int> m_pitch{0};
    std::atomic<int> m_prepareRate{0};

    SoundOutput m_output; // after what its callback touches, so that it goes first
};

} // namespace speech
