#pragma once

#include <QByteArray>

namespace speech {

// One end of a stream socket that carries whole messages: each is its length (four
// bytes, host order: both ends are on this machine) and then its bytes. Every wait
// has a way out: a peer that is gone ends it at once, a peer that does not answer
// ends it when the time given runs out.
class MessageSocket
{
public:
    explicit MessageSocket(int fd = -1) : m_fd(fd) {}

    int fd() const { return m_fd; }
    // False when the peer is gone or the socket is closed; never raises SIGPIPE.
    bool send(const QByteArray &message) const;
    // False when the peer is gone, the message is malformed or nothing whole came
    // within `timeoutMs` (-1 waits as long as the peer lives).
    bool receive(QByteArray &message, int timeoutMs = -1) const;

    // Largest message either end accepts: a message of PCM is 50 ms of sound, a
    // request holds one piece of text.
    static constexpr quint32 kLargest = 64u << 20;

private:
    bool readFully(char *data, qsizetype size, int timeoutMs) const;
    int m_fd;
};

} // namespace speech
