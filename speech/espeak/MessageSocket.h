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
    // Another socket, or none (-1); what was read ahead of the last one is dropped.
    void reset(int fd);
    // False when the peer is gone or the socket is closed; never raises SIGPIPE.
    bool send(const QByteArray &message) const;
    // False when the peer is gone, the message is malformed or nothing whole came
    // within `timeoutMs` (-1 waits as long as the peer lives).
    bool receive(QByteArray &message, int timeoutMs = -1);
    // Whether a message, or a part of one, is waiting to be received.
    bool waiting() const;

    // Largest message either end accepts: a message of PCM is 200 ms of sound, a
    // request holds one piece of text.
    static constexpr quint32 kLargest = 64u << 20;

private:
    // Reads until `size` bytes are buffered; what came beyond them stays buffered,
    // so that a stream of small messages costs few reads.
    bool fill(qsizetype size, int timeoutMs);
    int m_fd;
    QByteArray m_buffer;
    qsizetype m_read = 0; // bytes of m_buffer already received
};

} // namespace speech
