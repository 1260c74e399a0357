#pragma once

#include "speech/audio/Pcm.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <sys/types.h>

namespace speech {

// One run of Debian's mbrola program: a child process started ahead of its text, with
// the diphone database loaded, that reads one .pho on its standard input and writes
// 16-bit PCM on its standard output until it ends. mbrola's raw output has no marker
// between texts, so each text has a process of its own; starting one takes a few ms,
// and it is done before the text is there.
class MbrolaProcess
{
public:
    enum class Result {
        Finished, // said to the end
        Stopped,  // the sink asked to stop; the process was killed
        Failed,   // mbrola could not be started, crashed, or said nothing for too long
    };

    // Starts `program` on `database`; unknown diphones are replaced with silence
    // rather than ending the text. Null when the process could not be started. With
    // `file`, an open file, mbrola writes its samples there itself, from the file's
    // current offset on (and scaled by `volume`), instead of to us.
    static std::unique_ptr<MbrolaProcess> start(const QString &program, const QString &database, int file = -1,
                                                double volume = 1.0);
    ~MbrolaProcess();
    MbrolaProcess(const MbrolaProcess &) = delete;
    MbrolaProcess &operator=(const MbrolaProcess &) = delete;

    // Gives mbrola `pho` and hands its PCM to `sink` as it comes (nothing when it
    // writes into a file). Returns once the process has ended; a process runs once.
    // Another thread may set `cancelled` to stop it, as a sink would.
    Result run(const QByteArray &pho, const PcmSink &sink, const std::atomic<bool> *cancelled = nullptr);
    pid_t pid() const { return m_pid; }
    // What mbrola wrote on its standard error (its warnings, an unknown diphone).
    const QByteArray &messages() const { return m_messages; }

private:
    MbrolaProcess() = default;
    void kill();
    void drainMessages();
    // Reaps the process; false when it did not end well (a signal, an exit code).
    bool reap();

    pid_t m_pid = -1;
    int m_input = -1;  // a socket, so that writing to a process that died is an error, not SIGPIPE
    int m_output = -1; // none when it writes into a file
    int m_errors = -1;
    QByteArray m_messages;
};

} // namespace speech
