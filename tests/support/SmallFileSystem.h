#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// A file system of a few hundred KB (tmpfs) mounted on a folder for as long as the
// object lives, so that a test can fill a disk. Mounting needs root: where it cannot be
// mounted, mounted() is false and the test skips.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString &mountPoint, const QString &size = QStringLiteral("256k"))
        : m_mountPoint(mountPoint)
    {
        m_mounted = QDir().mkpath(mountPoint)
                    && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                   QStringLiteral("-o"), QStringLiteral("size=") + size,
                                                                   QStringLiteral("tmpfs"), mountPoint})
                           == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_mountPoint});
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }

private:
    QString m_mountPoint;
    bool m_mounted = false;
};
