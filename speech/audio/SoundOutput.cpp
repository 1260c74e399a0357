#include "speech/audio/SoundOutput.h"

#include "speech/audio/Pcm.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstdio>

namespace speech {

namespace {

// The latency asked for, the sink's and the stream's buffer's together.
constexpr int kTargetLatencyMs = 80;
// The server asks for more once this much of its buffer has been played. With the
// latency asked for, the sink's own latency comes to half of it less this (10 ms):
// a new text is heard that soon, and the server's buffer, 70 ms, still holds 40 ms
// when it asks, enough to ride out a busy machine.
constexpr int kRequestMs = 30;
// How often marks are looked at while the server's position is not yet known, and
// at most how long a due mark waits for the next look.
constexpr quint64 kMarkLookUsec = 10000;
constexpr quint64 kMarkLookLongestUsec = 100000;

// Holds the connection's lock for as long as it lives.
class Locked
{
public:
    explicit Locked(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

void forget(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

bool good(pa_stream *stream)
{
    return stream && PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
}

} // namespace

SoundOutput::SoundOutput(std::function<void()> changed, Heard heard)
    : m_changed(std::move(changed)), m_heard(std::move(heard))
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    if (m_loop)
        pa_threaded_mainloop_set_name(m_loop, "sound output");
}

SoundOutput::~SoundOutput()
{
    if (!m_loop)
        return;
    {
        Locked locked(m_loop);
        dropContext();
        if (m_markTimer)
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_markTimer);
        m_markTimer = nullptr;
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void SoundOutput::notify()
{
    ++m_answers;
    ++m_changes;
    if (m_changed)
        m_changed();
}

SoundOutput::State SoundOutput::open(int sampleRate)
{
    if (!m_loop)
        return State::Failed;
    Locked locked(m_loop);
    // What failed, or is at another rate, is made anew: a stream killed with its
    // device goes, the connection stays; a broken connection goes with its stream.
    if (m_stream && (m_failed || !good(m_stream) || m_rate != sampleRate))
        dropStream();
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        dropContext();
    m_failed = false;
    m_rate = sampleRate;
    if (!m_context) {
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Vocarim");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.example.vocarim");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "vocarim");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Vocarim", properties);
        pa_proplist_free(properties);
        if (!m_context) {
            m_failed = true;
            return State::Failed;
        }
        pa_context_set_state_callback(m_context, contextChanged, this);
        // The server of $PULSE_SERVER, or the session's; never one started for us.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            m_failed = true;
            return State::Failed;
        }
    }
    if (!m_stream && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        openStream();
    if (m_failed)
        return State::Failed;
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        return State::Ready;
    return State::Opening;
}

void SoundOutput::close()
{
    if (!m_loop)
        return;
    Locked locked(m_loop);
    dropContext();
    m_failed = false;
}

void SoundOutput::contextChanged(pa_context *context, void *self)
{
    auto *output = static_cast<SoundOutput *>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY && !output->m_stream && output->m_rate > 0)
        output->openStream();
    else if (!PA_CONTEXT_IS_GOOD(state))
        output->m_failed = true;
    output->notify();
}

void SoundOutput::openStream()
{
    const pa_sample_spec format{PA_SAMPLE_S16LE, uint32_t(m_rate), 1};
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "a11y");
    m_stream = pa_stream_new_with_proplist(m_context, "Speech", &format, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_stream) {
        m_failed = true;
        return;
    }
    pa_stream_set_state_callback(m_stream, streamChanged, this);
    pa_stream_set_write_callback(m_stream, writable, this);
    // A small buffer on the server; playback starts once it is full (or at once at the
    // end of a text), and the sink's latency follows it.
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kTargetLatencyMs) * 1000, &format));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(kRequestMs) * 1000, &format));
    attributes.fragsize = uint32_t(-1);
    // The server's timing comes by itself and is carried forward between its
    // answers: it places the marks in time.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY
                                         | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    m_corked = true;
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        m_failed = true;
}

void SoundOutput::dropStream()
{
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        if (good(m_stream))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    dropQueue();
    m_corked = true;
    m_indexKnown = false;
    m_drainsAsked = m_drainsAnswered = 0;
}

void SoundOutput::dropQueue()
{
    m_marks.clear();
    m_queue.clear();
    m_queueOffset = 0;
    m_queuedBytes = 0;
    m_finishing = false;
    m_drainWanted = false;
    m_drained = true;
    m_idle = true;
}

void SoundOutput::dropContext()
{
    dropStream();
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
}

void SoundOutput::streamChanged(pa_stream *stream, void *self)
{
    auto *output = static_cast<SoundOutput *>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        output->applyCork();
        output->feed();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        // The server killed the stream (its device went away with none to move to),
        // or the connection broke.
        output->m_failed = true;
    }
    output->notify();
}

void SoundOutput::writable(pa_stream *, std::size_t, void *self)
{
    auto *output = static_cast<SoundOutput *>(self);
    output->feed();
    output->notify();
}

void SoundOutput::feed()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    std::size_t room = pa_stream_writable_size(m_stream);
    if (room == std::size_t(-1))
        return;
    const double gain = m_gain;
    while (room >= 2 && m_queue.size() > m_queueOffset) {
        std::size_t size = std::min<std::size_t>(room, std::size_t(m_queue.size() - m_queueOffset)) & ~std::size_t(1);
        void *data = nullptr;
        if (pa_stream_begin_write(m_stream, &data, &size) < 0 || !data)
            break;
        size = std::min<std::size_t>(size, std::size_t(m_queue.size() - m_queueOffset)) & ~std::size_t(1);
        scaleSamples(reinterpret_cast<const int16_t *>(m_queue.constData() + m_queueOffset),
                     static_cast<int16_t *>(data), size / 2, gain);
        if (pa_stream_write(m_stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        m_queueOffset += qsizetype(size);
        m_handedOver += size;
        room -= size;
    }
    // Keep the queue from growing without bound: drop what has been handed over.
    if (m_queueOffset == m_queue.size()) {
        m_queue.clear();
        m_queueOffset = 0;
    } else if (m_queueOffset > m_queue.size() / 2) {
        m_queue.remove(0, m_queueOffset);
        m_queueOffset = 0;
    }
    m_queuedBytes = m_queue.size() - m_queueOffset;
    startDrainWhenHandedOver();
    if (!m_marks.empty())
        tellHeardMarks();
}

void SoundOutput::write(quint64 epoch, const int16_t *samples, std::size_t count)
{
    if (!m_loop || count == 0)
        return;
    Locked locked(m_loop);
    if (epoch < m_epoch)
        return; // a text stopped since
    m_queue.append(reinterpret_cast<const char *>(samples), qsizetype(count * 2));
    m_queuedBytes = m_queue.size() - m_queueOffset;
    if (m_finishing || m_drainsAsked != m_drainsAnswered) { // more after all: no drain to wait for
        m_finishing = false;
        m_drainWanted = false;
    }
    m_drained = false;
    m_idle = false;
    feed();
    applyCork();
}

void SoundOutput::mark(quint64 epoch, const Mark &mark)
{
    if (!m_loop)
        return;
    Locked locked(m_loop);
    if (epoch < m_epoch)
        return;
    // After what has been handed over and what waits here.
    m_marks.emplace_back(m_handedOver + quint64(m_queue.size() - m_queueOffset), mark);
    tellHeardMarks();
}

void SoundOutput::tellHeardMarks()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    // The stream's write index less what was handed over: fixed between flushes.
    const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
    if (!m_indexKnown && timing && !timing->write_index_corrupt) {
        m_indexOffset = timing->write_index - qint64(quint64(m_handedOver));
        m_indexKnown = true;
    }
    pa_usec_t playedUsec = 0;
    const bool placed = m_indexKnown && pa_stream_get_time(m_stream, &playedUsec) == 0;
    const qint64 played = placed ? qint64(pa_usec_to_bytes(playedUsec, pa_stream_get_sample_spec(m_stream))) : 0;
    while (placed && !m_marks.empty() && m_marks.front().first <= m_handedOver
           && qint64(m_marks.front().first) + m_indexOffset <= played)
        tellFirstMark();
    // A pause looks again when it ends, and a mark not handed over yet when it is.
    if (m_marks.empty() || m_corked || m_marks.front().first > m_handedOver)
        return;
    quint64 wait = kMarkLookUsec;
    if (placed) {
        const qint64 ahead = qint64(m_marks.front().first) + m_indexOffset - played;
        wait = std::clamp<quint64>(pa_bytes_to_usec(uint64_t(ahead), pa_stream_get_sample_spec(m_stream)), 1000,
                                   kMarkLookLongestUsec);
    }
    lookAtMarksIn(wait);
}

void SoundOutput::tellFirstMark()
{
    const Mark heard = m_marks.front().second;
    m_marks.pop_front();
    if (m_heard)
        m_heard(heard);
}

void SoundOutput::lookAtMarksIn(quint64 usec)
{
    const pa_usec_t when = pa_rtclock_now() + usec;
    if (m_markTimer) {
        pa_context_rttime_restart(m_context, m_markTimer, when);
        return;
    }
    m_markTimer = pa_context_rttime_new(m_context, when, markTime, this);
}

void SoundOutput::markTime(pa_mainloop_api *, pa_time_event *, const timeval *, void *self)
{
    static_cast<SoundOutput *>(self)->tellHeardMarks();
}

void SoundOutput::finish()
{
    if (!m_loop)
        return;
    Locked locked(m_loop);
    if (m_drained)
        return;
    m_finishing = true;
    startDrainWhenHandedOver();
}

void SoundOutput::startDrainWhenHandedOver()
{
    if (!m_finishing || m_queue.size() > m_queueOffset || !m_stream
        || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    m_finishing = false;
    // Draining plays the end of the text even when it is shorter than the amount the
    // server waits for before it starts to play.
    m_drainWanted = true;
    ++m_drainsAsked;
    forget(pa_stream_drain(m_stream, drainDone, this));
}

void SoundOutput::drainDone(pa_stream *stream, int, void *self)
{
    auto *output = static_cast<SoundOutput *>(self);
    if (stream != output->m_stream)
        return;
    // The server answers in order: the latest drain is done when every one asked is.
    if (++output->m_drainsAnswered == output->m_drainsAsked && output->m_drainWanted) {
        // Everything has been played: so has every mark.
        while (!output->m_marks.empty())
            output->tellFirstMark();
        output->m_drainWanted = false;
        output->m_drained = true;
        output->m_idle = true; // nothing left: let the device rest
        output->applyCork();
    }
    output->notify();
}

void SoundOutput::ping()
{
    if (!m_loop)
        return;
    Locked locked(m_loop);
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        forget(pa_stream_update_timing_info(m_stream, answered, this));
}

void SoundOutput::answered(pa_stream *stream, int, void *self)
{
    auto *output = static_cast<SoundOutput *>(self);
    if (stream == output->m_stream)
        output->notify();
}

void SoundOutput::flush(quint64 epoch)
{
    if (!m_loop)
        return;
    Locked locked(m_loop);
    m_epoch = std::max(m_epoch, epoch);
    dropQueue();
    applyCork();
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        forget(pa_stream_flush(m_stream, nullptr, nullptr));
    m_indexKnown = false; // the write index went back to what was played
}

void SoundOutput::setPaused(bool paused)
{
    if (!m_loop)
        return;
    Locked locked(m_loop);
    m_paused = paused;
    applyCork();
}

void SoundOutput::applyCork()
{
    const bool corked = m_paused || m_idle;
    if (corked == m_corked || !m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    m_corked = corked;
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
    if (!corked && !m_marks.empty())
        lookAtMarksIn(kMarkLookUsec);
}

} // namespace speech
