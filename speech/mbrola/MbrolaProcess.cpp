#include "speech/mbrola/MbrolaProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace speech {

namespace {

// How long mbrola may take in or give out nothing before it is taken for hung.
constexpr int kSilentLimitMs = 10000;
// How often a run that may be cancelled looks whether it was.
constexpr int kCancelCheckMs = 20;
// How long mbrola may take to end once its output has ended.
constexpr int kEndingLimitMs = 2000;
// How long to let mbrola's output gather after a small read (it writes 4 KB at a time, a
// few hundred KB in this while; the pipe holds 1 MB).
constexpr std::chrono::microseconds kGatherWait{1000};

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

std::unique_ptr<MbrolaProcess> MbrolaProcess::start(const QString &program, const QString &database, int file,
                                                   double volume)
{
    int input[2];
    int output[2] = {-1, -1};
    int errors[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return nullptr;
    if (file < 0 && ::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return nullptr;
    }
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        for (int fd : {input[0], input[1], output[0], output[1]})
            if (fd >= 0)
                ::close(fd);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, file >= 0 ? file : output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    const QByteArray path = program.toLocal8Bit();
    const QByteArray db = database.toLocal8Bit();
    const QByteArray ratio = QByteArray::number(volume, 'f', 6);
    // -e: a diphone the database lacks becomes silence instead of ending the text.
    std::vector<char *> argv{const_cast<char *>(path.constData()), const_cast<char *>("-e")};
    if (volume < 1.0) {
        argv.push_back(const_cast<char *>("-v"));
        argv.push_back(const_cast<char *>(ratio.constData()));
    }
    for (const char *arg : {db.constData(), "-", "-.raw"})
        argv.push_back(const_cast<char *>(arg));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {input[1], output[1], errors[1]})
        if (fd >= 0)
            ::close(fd);
    if (spawned != 0) {
        for (int fd : {input[0], output[0], errors[0]})
            if (fd >= 0)
                ::close(fd);
        return nullptr;
    }
    std::unique_ptr<MbrolaProcess> process(new MbrolaProcess);
    process->m_pid = pid;
    process->m_input = input[0];
    process->m_output = output[0];
    process->m_errors = errors[0];
    for (int fd : {process->m_input, process->m_output, process->m_errors})
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // mbrola writes in small blocks: a roomy pipe lets it run ahead of us, and us take
    // much at a time.
    if (process->m_output >= 0)
        ::fcntl(process->m_output, F_SETPIPE_SZ, 1 << 20);
    return process;
}

MbrolaProcess::~MbrolaProcess()
{
    kill();
}

void MbrolaProcess::kill()
{
    closeFd(m_input);
    closeFd(m_output);
    closeFd(m_errors);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

void MbrolaProcess::drainMessages()
{
    // What it wrote before it ended; waits a little for a process that is ending.
    char buffer[4096];
    for (int tries = 0; m_errors >= 0 && tries < 40;) {
        const ssize_t n = ::read(m_errors, buffer, sizeof buffer);
        if (n > 0) {
            if (m_messages.size() < 65536)
                m_messages.append(buffer, n);
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN) {
            pollfd fd{m_errors, POLLIN, 0};
            ::poll(&fd, 1, 5);
            ++tries;
        } else if (errno != EINTR) {
            break;
        }
    }
}

bool MbrolaProcess::reap()
{
    closeFd(m_input);
    closeFd(m_output);
    closeFd(m_errors);
    if (m_pid <= 0)
        return false;
    // Its output has ended, so it is ending; one that lingers is ended here. Its end is
    // waited for on a descriptor of the process, so that the next text starts the moment
    // this one is over; a kernel without them is asked every millisecond.
    int status = 0;
    pid_t done = 0;
    const auto reaped = [&] {
        do
            done = ::waitpid(m_pid, &status, WNOHANG);
        while (done < 0 && errno == EINTR);
        return done != 0;
    };
    if (const int ending = int(::syscall(SYS_pidfd_open, m_pid, 0)); ending >= 0) {
        pollfd fd{ending, POLLIN, 0};
        while (::poll(&fd, 1, kEndingLimitMs) < 0 && errno == EINTR) {
        }
        ::close(ending);
        reaped();
    } else {
        for (int waited = 0; waited < kEndingLimitMs && !reaped(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (done == 0) {
        kill();
        return false;
    }
    m_pid = -1;
    return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

MbrolaProcess::Result MbrolaProcess::run(const QByteArray &pho, const PcmSink &sink, const std::atomic<bool> *cancelled)
{
    if (m_pid <= 0)
        return Result::Failed;
    qsizetype written = 0;
    // Writing into a file, it has ended when its standard error closes.
    const bool intoFile = m_output < 0;
    // The samples are read where they are handed on from: the odd byte a read may leave
    // is moved to the front, and the next read goes on behind it.
    std::vector<int16_t> samples(intoFile ? 0 : 1 << 18);
    char *const bytes = reinterpret_cast<char *>(samples.data());
    const std::size_t capacity = samples.size() * 2;
    std::size_t carried = 0; // 0 or 1
    auto lastProgress = std::chrono::steady_clock::now();
    while (intoFile ? m_errors >= 0 : m_output >= 0) {
        pollfd fds[3] = {{m_output, POLLIN, 0}, {m_errors, POLLIN, 0}, {m_input, POLLOUT, 0}};
        const nfds_t count = m_input >= 0 ? 3 : 2;
        // Whoever may cancel is looked at every few ms; otherwise only what comes wakes us.
        const int ready = ::poll(fds, count, cancelled ? kCancelCheckMs : 500);
        if (cancelled && cancelled->load()) {
            kill();
            return Result::Stopped;
        }
        if (ready < 0 && errno != EINTR) {
            kill();
            return Result::Failed;
        }
        bool progress = false;
        if (m_input >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::send(m_input, pho.constData() + written, size_t(pho.size() - written), MSG_NOSIGNAL);
            if (n > 0) {
                written += n;
                progress = true;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                drainMessages(); // it stopped reading: it died, perhaps saying why
                kill();
                return Result::Failed;
            }
            if (written == pho.size())
                closeFd(m_input); // the end of its input ends the process once all is said
        }
        if (m_errors >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char message[4096];
            const ssize_t n = ::read(m_errors, message, sizeof message);
            if (n > 0 && m_messages.size() < 65536)
                m_messages.append(message, n);
            else if (n == 0)
                closeFd(m_errors);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(m_output, bytes + carried, capacity - carried);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                kill();
                return Result::Failed;
            }
            progress = true;
            const std::size_t have = carried + std::size_t(n);
            const std::size_t whole = have / 2;
            if (whole > 0 && !sink(samples.data(), whole)) {
                kill();
                return Result::Stopped;
            }
            carried = have % 2;
            if (carried)
                bytes[0] = bytes[have - 1];
            // mbrola writes a few KB at a time: after a small read, a moment's wait lets
            // its output gather in the pipe, to be taken in one read instead of hundreds.
            if (std::size_t(n) < capacity / 4)
                std::this_thread::sleep_for(kGatherWait);
        }
        const auto now = std::chrono::steady_clock::now();
        if (progress)
            lastProgress = now;
        else if (now - lastProgress > std::chrono::milliseconds(kSilentLimitMs)) {
            kill();
            return Result::Failed;
        }
    }
    drainMessages();
    const bool allGiven = written == pho.size();
    return reap() && allGiven ? Result::Finished : Result::Failed;
}

} // namespace speech
