#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <sys/types.h>
#include <unistd.h>

// This process's children whose name starts with `name` (the kernel keeps a name's
// first 15 characters), read from /proc. Children that have ended and wait to be
// reaped are counted only with `endedToo`.
inline QList<pid_t> childProcesses(const QByteArray &name, bool endedToo = false)
{
    QList<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1).startsWith(name) && rest.size() > 1
            && rest[1].toLongLong() == ::getpid() && (endedToo || rest[0] != "Z"))
            found.append(pid_t(entry.toInt()));
    }
    return found;
}
