/*
 * Connects a PulseAudio context running on a threaded main loop of its own and reports whether
 * that connection is still ready. The constructor only creates the loop and the context. connect()
 * starts the loop, asks for the connection and polls its state until it is ready, has failed or
 * runs out of time. alive() reads the state under the loop's lock. Any creation failure leaves a
 * member null, and then both calls return false.
 */
#include "speech/audio/SoundServerWatch.h"

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <chrono>

namespace speech {

namespace {

void contextChanged(pa_context *, void *loop)
{
    // The 0 means the callback does not wait for a waiter to accept the signal, so the loop's
    // thread is never held here.
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
}

} // namespace

SoundServerWatch::SoundServerWatch()
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "vocarim sound server watch");
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, contextChanged, m_loop);
}

SoundServerWatch::~SoundServerWatch()
{
    // The loop's thread is stopped before the context is disconnected and released, so no callback
    // runs against a context being torn down.
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

bool SoundServerWatch::connect(int timeoutMs)
{
    if (!m_context || pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    // The same server the toolkit's output reaches: $PULSE_SERVER, or the default.
    bool ok = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ok) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        // A state that is not good means failed or terminated. With timeoutMs 200 this gives about
        // forty looks, one every 5 ms, before giving up.
        if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() >= giveUp) {
            ok = false;
            break;
        }
        // The lock is released for the sleep so the loop's thread can advance the connection
        // meanwhile.
        pa_threaded_mainloop_unlock(m_loop);
        // The state callback wakes a waiter; a short sleep keeps the time limit.
        struct timespec pause = {0, 5'000'000};
        nanosleep(&pause, nullptr);
        pa_threaded_mainloop_lock(m_loop);
    }
    pa_threaded_mainloop_unlock(m_loop);
    return ok;
}

bool SoundServerWatch::alive() const
{
    if (!m_context)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    const bool ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(m_loop);
    return ready;
}

} // namespace speech
