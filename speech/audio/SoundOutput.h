#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <functional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace speech {

// Plays 16-bit mono PCM on the sound server's default output through a PulseAudio
// stream of its own (PipeWire answers the same protocol), with a latency it chooses:
// the server holds well under a tenth of a second, the rest waits here and is
// handed over as the server asks for it. So pausing (the stream is corked) and
// stopping (what the server holds is flushed) are heard at once, and what a pause
// held plays on from its first sample not yet heard.
//
// Nothing here ever waits on the server: every call queues its request and returns,
// and the server's answers arrive on the connection's own thread, which counts them
// (changes()) and calls `changed` so that a waiter can look again. `changed` may take
// a lock of the waiter's, provided the waiter never calls in here while holding it.
// Any thread may call in.
//
// Marks placed between the samples are told back, on the connection's thread, when
// the sample after them comes out of the speaker, as the server's play position (its
// read index less the sink's latency) tells, so that what is shown follows what is
// heard rather than what was handed over.
class SoundOutput
{
public:
    enum class State { Opening, Ready, Failed };

    // A place in the sound, and what the one who placed it wants told when it is heard.
    struct Mark {
        quint64 tag = 0;
        qint64 start = 0;
        qint64 length = 0;
    };
    using Heard = std::function<void(const Mark &)>;

    explicit SoundOutput(std::function<void()> changed, Heard heard = {});
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // Asks for a stream at `sampleRate` on the default output, connecting to the
    // server first where needed, and tells how far it is. A stream at another rate
    // is closed first; a failed connection or stream is dropped and asked for anew.
    State open(int sampleRate);
    // Drops the stream and the connection (a server that stopped answering).
    void close();

    // Queues samples of the text `epoch` to be played; samples of an epoch older than
    // the latest flush() are dropped.
    void write(quint64 epoch, const int16_t *samples, std::size_t count);
    // Places a mark after the samples queued so far; it is dropped with them by a flush.
    void mark(quint64 epoch, const Mark &mark);
    // Nothing more comes for now: once all that is queued has been handed over, the
    // server plays it to its end (even below its start threshold), and drained()
    // becomes true when it has.
    void finish();
    // Silence at once: drops what is queued here and what the server holds, and
    // every write of an epoch older than `epoch`.
    void flush(quint64 epoch);
    // Holds the sound where it is, or lets it go on.
    void setPaused(bool paused);
    // Gain applied to the samples as they are handed over.
    void setGain(double gain) { m_gain = gain; }
    // Asks the server for an answer (its timing), to tell a server that is there but
    // has nothing to ask for from one that stopped answering.
    void ping();

    // Lock-free, for a waiter's predicate.
    quint64 changes() const { return m_changes; }
    // Messages from the server so far: requests for audio, answers, state changes.
    quint64 answers() const { return m_answers; }
    bool failed() const { return m_failed; }
    bool drained() const { return m_drained; }
    qint64 queuedBytes() const { return m_queuedBytes; }
    quint64 handedOverBytes() const { return m_handedOver; }

private:
    static void contextChanged(pa_context *, void *self);
    static void streamChanged(pa_stream *, void *self);
    static void writable(pa_stream *, std::size_t, void *self);
    static void drainDone(pa_stream *, int success, void *self);
    static void answered(pa_stream *, int success, void *self);
    static void markTime(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);

    // All below with the connection's lock held.
    // A message of the server came: counts it as an answer and as a change.
    void notify();
    void openStream();
    void dropStream();
    void dropContext();
    // Nothing is left to play: neither what is queued nor a drain waited for.
    void dropQueue();
    void feed();
    void applyCork();
    void startDrainWhenHandedOver();
    // Tells the marks that have been heard, and looks again when the next one is due.
    void tellHeardMarks();
    void tellFirstMark();
    void lookAtMarksIn(quint64 usec);

    std::function<void()> m_changed;
    Heard m_heard;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;

    // Guarded by the connection's lock.
    int m_rate = 0; // of the stream asked for
    QByteArray m_queue;
    qsizetype m_queueOffset = 0;
    quint64 m_epoch = 0;
    bool m_paused = false;
    bool m_idle = true;      // nothing to play: the stream is corked too
    bool m_corked = true;
    bool m_finishing = false;  // drain once everything queued has been handed over
    bool m_drainWanted = false;
    quint64 m_drainsAsked = 0;
    quint64 m_drainsAnswered = 0;
    // Marks by the count of bytes handed over (or queued) before them; that count
    // and the stream's write index differ by an amount that a flush changes, learned
    // again from the server's timing once it is sure.
    std::deque<std::pair<quint64, Mark>> m_marks;
    qint64 m_indexOffset = 0;
    bool m_indexKnown = false;
    pa_time_event *m_markTimer = nullptr;

    std::atomic<quint64> m_changes{0};
    std::atomic<quint64> m_answers{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_drained{true};
    std::atomic<qint64> m_queuedBytes{0};
    std::atomic<quint64> m_handedOver{0};
    std::atomic<double> m_gain{1.0};
};

} // namespace speech
