#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Listens to what the default output really plays: records the monitor of the test
// session's null sink with parec, as 16 kHz mono, and finds where it is voiced. A
// thread of its own reads the recording as it comes and notes when each part came,
// so that a moment of the steady clock can be placed on the recording (msAt): that
// is how a command's effect is timed where the user hears it.
//
// The sink plays its samples one after the other in real time, so the recording is
// a clock: sample n is heard at t0 + n / rate. A part arrives no later than its last
// sample is heard (the sink renders ahead of playing, by as much as its latency, and
// the monitor passes on what it renders), so t0 is the latest of (arrival - n / rate)
// over the parts.
class SinkRecorder
{
public:
    static constexpr int kRate = 16000;

    // Records at another rate, or reads a pipe sink of that rate (before start() or listen()).
    void setRate(int rate) { m_rate = rate; }
    int rate() const { return m_rate; }
    static constexpr int kFrameMs = 10;

    static bool available() { return qEnvironmentVariableIsSet("PULSE_SERVER"); }

    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // `server`: a PulseAudio address, or empty for $PULSE_SERVER. `latencyMs` is the
    // recording's own: the sink plays with no more latency than that, so a long one
    // lets the streams that play choose theirs.
    bool start(const QString &server = QString(), const QString &device = QStringLiteral("speakers.monitor"),
               int latencyMs = 5)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const QByteArray deviceArg = "--device=" + device.toUtf8();
        const QByteArray serverArg = "--server=" + server.toUtf8();
        const QByteArray latencyArg = "--latency-msec=" + QByteArray::number(latencyMs);
        const QByteArray rateArg = "--rate=" + QByteArray::number(m_rate);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            const char *args[] = {"parec", deviceArg.constData(), "--raw", "--format=s16le", rateArg.constData(),
                                  "--channels=1", latencyArg.constData(),
                                  server.isEmpty() ? nullptr : serverArg.constData(), nullptr};
            execvp("parec", const_cast<char **>(args));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        return readFrom(fds[0]);
    }

    // Listens to a pipe sink instead: what it writes to the FIFO `path` (in the
    // recorder's format) is, sample for sample, what the sound server played.
    bool listen(const QString &path) { return readFrom(::open(QFile::encodeName(path).constData(), O_RDONLY)); }

    ~SinkRecorder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
    }

    // Milliseconds recorded so far.
    qint64 positionMs()
    {
        std::lock_guard guard(m_lock);
        return qint64(m_audio.size() / 2) * 1000 / m_rate;
    }

    // Where on the recording the sound heard at the moment `steadyNs` is.
    qint64 msAt(qint64 steadyNs)
    {
        std::lock_guard guard(m_lock);
        return std::max<qint64>(0, (steadyNs - m_startNs) / 1'000'000);
    }

    // Peak absolute sample value in [fromMs, toMs).
    int peak(qint64 fromMs, qint64 toMs)
    {
        std::lock_guard guard(m_lock);
        const auto *s = reinterpret_cast<const int16_t *>(m_audio.constData());
        const qsizetype n = m_audio.size() / 2;
        int best = 0;
        for (qsizetype i = std::max<qsizetype>(0, fromMs * m_rate / 1000); i < std::min(n, toMs * m_rate / 1000); ++i)
            best = std::max(best, std::abs(int(s[i])));
        return best;
    }

    // Milliseconds of 10 ms frames in [fromMs, toMs) whose peak exceeds `threshold`.
    qint64 voicedMs(qint64 fromMs, qint64 toMs, int threshold = 300)
    {
        qint64 voiced = 0;
        for (qint64 t = fromMs; t + kFrameMs <= toMs; t += kFrameMs)
            if (peak(t, t + kFrameMs) > threshold)
                voiced += kFrameMs;
        return voiced;
    }

    // End of the last voiced frame in [fromMs, toMs), or fromMs when none is.
    qint64 lastVoicedMs(qint64 fromMs, qint64 toMs, int threshold = 300)
    {
        qint64 last = fromMs;
        for (qint64 t = fromMs; t + kFrameMs <= toMs; t += kFrameMs)
            if (peak(t, t + kFrameMs) > threshold)
                last = t + kFrameMs;
        return last;
    }

    // Start of the first voiced frame in [fromMs, toMs), or -1 when none is.
    qint64 firstVoicedMs(qint64 fromMs, qint64 toMs, int threshold = 300)
    {
        for (qint64 t = fromMs; t + kFrameMs <= toMs; t += kFrameMs)
            if (peak(t, t + kFrameMs) > threshold)
                return t;
        return -1;
    }

    // The recording in [fromMs, toMs), 16 kHz 16-bit mono.
    QByteArray audio(qint64 fromMs, qint64 toMs)
    {
        std::lock_guard guard(m_lock);
        return m_audio.mid(fromMs * m_rate / 1000 * 2, (toMs - fromMs) * m_rate / 1000 * 2);
    }

private:
    bool readFrom(int fd)
    {
        if (fd < 0)
            return false;
        m_fd = fd;
        m_reader = std::thread([this] { read(); });
        // Wait for the first audio so that positions count from a running stream.
        const qint64 giveUp = nowNs() + 5'000'000'000;
        while (positionMs() == 0 && nowNs() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return positionMs() > 0;
    }

    void read()
    {
        QByteArray buffer;
        while (!m_stop) {
            pollfd ready{m_fd, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            // Everything waiting is taken in one go: its last sample is the one just
            // written, whenever this thread got to run. Taken a piece at a time, the
            // first piece of a backlog (the sink wrote on while this thread waited to
            // be scheduled, or before it started) would count as just written, and
            // place the whole recording later on the clock than it is.
            int waiting = 0;
            if (ioctl(m_fd, FIONREAD, &waiting) != 0 || waiting <= 0)
                waiting = 4096;
            buffer.resize(waiting);
            qsizetype got = 0;
            while (got < waiting) {
                const ssize_t n = ::read(m_fd, buffer.data() + got, size_t(waiting - got));
                if (n <= 0)
                    break;
                got += n;
            }
            if (got <= 0)
                return;
            std::lock_guard guard(m_lock);
            m_audio.append(buffer.constData(), got);
            const qint64 startNs = nowNs() - qint64(m_audio.size() / 2) * 1'000'000'000 / m_rate;
            m_startNs = m_audio.size() == got ? startNs : std::max(m_startNs, startNs);
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    std::mutex m_lock;
    QByteArray m_audio; // guarded by m_lock
    qint64 m_startNs = 0; // when the first sample was heard, guarded by m_lock
    int m_rate = kRate;
};
