/*
 * Frames whole messages over a stream socket: send() writes a four-byte host-order length and then
 * the body, looping until every byte is out. receive() reads the length and then the body through
 * fill(), which buffers ahead, so one recv can bring several messages; m_read marks how much of
 * the buffer has been handed out. waiting() counts those buffered bytes as well as what poll
 * reports.
 */
#include "speech/espeak/MessageSocket.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace speech {

bool MessageSocket::send(const QByteArray &message) const
{
    if (m_fd < 0 || quint32(message.size()) > kLargest)
        return false;
    const quint32 size = quint32(message.size());
    QByteArray frame(reinterpret_cast<const char *>(&size), sizeof size);
    frame += message;
    for (qsizetype done = 0; done < frame.size();) {
        // MSG_NOSIGNAL makes a closed peer show up as an error return instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(m_fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void MessageSocket::reset(int fd)
{
    m_fd = fd;
    m_buffer.clear();
    m_read = 0;
}

bool MessageSocket::waiting() const
{
    // Bytes already buffered count as waiting, even when poll would report nothing more on the
    // socket.
    if (m_buffer.size() > m_read)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    return m_fd >= 0 && ::poll(&p, 1, 0) > 0;
}

bool MessageSocket::fill(qsizetype size, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (m_read > 0 && m_read == m_buffer.size()) {
        m_buffer.clear();
        m_read = 0;
    }
    while (m_buffer.size() - m_read < size) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // The time left is recomputed on each pass, so the whole read shares one deadline:
            // with 100 ms given and 60 ms spent on a partial read, the next poll waits at most 40
            // ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            wait = int(left);
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (m_read > 0) { // what was received goes, before the buffer grows
            m_buffer.remove(0, m_read);
            m_read = 0;
        }
        const qsizetype had = m_buffer.size();
        // Reads at least 64 KiB, so the messages that follow usually arrive with this one: needing
        // 4 bytes with an empty buffer still reads up to 65536.
        const qsizetype room = std::max<qsizetype>(size - had, 64 * 1024);
        m_buffer.resize(had + room);
        const ssize_t n = ::recv(m_fd, m_buffer.data() + had, size_t(room), 0);
        // Shrinks back to what was really received, including on an error.
        m_buffer.resize(had + std::max<ssize_t>(n, 0));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) // the peer is gone
            return false;
    }
    return true;
}

bool MessageSocket::receive(QByteArray &message, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    quint32 size = 0;
    if (!fill(sizeof size, timeoutMs))
        return false;
    std::memcpy(&size, m_buffer.constData() + m_read, sizeof size);
    // The length is checked before fill(), so a bad header cannot make the buffer grow to
    // gigabytes. On failure m_read does not move, so a later call reads the same header again.
    if (size > kLargest || !fill(qsizetype(sizeof size) + size, timeoutMs))
        return false;
    message = m_buffer.mid(m_read + qsizetype(sizeof size), qsizetype(size));
    m_read += qsizetype(sizeof size) + size;
    return true;
}

} // namespace speech
