#pragma once

#include <QObject>

class QSocketNotifier;

namespace app {

// Makes SIGTERM, SIGINT and SIGHUP end the program the way closing its last window
// does: the event loops return, an export under way ends its helper and removes its
// unfinished file, and the exit routine runs. The signal handler only writes a byte
// to a socket; the event loop does the rest.
class QuitOnSignals : public QObject
{
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace app
