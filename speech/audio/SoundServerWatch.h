#pragma once

struct pa_threaded_mainloop;
struct pa_context;

namespace speech {

// Watches the sound server the way the audio output reaches it: a PulseAudio
// connection of its own (PipeWire answers the same protocol) that fails when the
// server goes away. The audio sink of the toolkit does not notice by itself, and
// pausing or resuming a sink whose server has gone aborts the program; asking
// alive() first avoids that. A watch made before the sink is opened also fails when
// the server is restarted after that, since no connection outlives its server.
class SoundServerWatch
{
public:
    SoundServerWatch();
    ~SoundServerWatch();
    SoundServerWatch(const SoundServerWatch &) = delete;
    SoundServerWatch &operator=(const SoundServerWatch &) = delete;

    // Waits up to `timeoutMs` for the connection; false when there is no server.
    bool connect(int timeoutMs);
    // The connection is up: the server it reached is still there.
    bool alive() const;

private:
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

} // namespace speech
