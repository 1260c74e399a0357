#include "speech/espeak/MessageSocket.h"

#include <cerrno>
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
        const ssize_t n = ::send(m_fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool MessageSocket::readFully(char *data, qsizetype size, int timeoutMs) const
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (qsizetype done = 0; done < size;) {
        int wait = -1;
        if (timeoutMs >= 0) {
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
        const ssize_t n = ::recv(m_fd, data + done, size_t(size - done), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) // the peer is gone
            return false;
        done += n;
    }
    return true;
}

bool MessageSocket::receive(QByteArray &message, int timeoutMs) const
{
    if (m_fd < 0)
        return false;
    quint32 size = 0;
    if (!readFully(reinterpret_cast<char *>(&size), sizeof size, timeoutMs) || size > kLargest)
        return false;
    message.resize(qsizetype(size));
    return readFully(message.data(), message.size(), timeoutMs);
}

} // namespace speech
