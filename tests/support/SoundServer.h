#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <csignal>

// A PulseAudio daemon of a test's own, on a socket in `folder`, with one sink
// "speakers" as its default output, so that the session's daemon stays as it is
// while this one is killed, stopped or has its sinks taken away. The sink is a null
// sink, or with `sinkModule` another (a pipe sink); `sinkOptions` are added to its
// own (a format, a rate).
class SoundServer
{
public:
    explicit SoundServer(const QString &folder, const QString &sinkOptions = QString(),
                         const QString &sinkModule = QStringLiteral("module-null-sink"))
        : m_folder(folder), m_sinkOptions(sinkOptions), m_sinkModule(sinkModule)
    {
    }
    ~SoundServer() { kill(); }

    QString address() const { return QStringLiteral("unix:") + m_folder + QStringLiteral("/native"); }

    bool start()
    {
        QFile config(m_folder + QStringLiteral("/server.pa"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                                    "load-module %2 sink_name=speakers %3\n"
                                    "set-default-sink speakers\n")
                         .arg(m_folder, m_sinkModule, m_sinkOptions)
                         .toUtf8());
        config.close();
        m_daemon.setProgram(QStringLiteral("pulseaudio"));
        m_daemon.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                               QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                               QStringLiteral("-F"), config.fileName(), QStringLiteral("--log-target=file:") + m_folder + QStringLiteral("/log")});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder);
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder + QStringLiteral("/state"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([&] { return pactl({QStringLiteral("info")}); }, 10000);
    }

    // Gone at once, as a crashed or restarted server is.
    void kill()
    {
        resume();
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    // There, but answering nothing: a hung server.
    void freeze() { ::kill(pid_t(m_daemon.processId()), SIGSTOP); }
    void resume()
    {
        if (m_daemon.state() == QProcess::Running)
            ::kill(pid_t(m_daemon.processId()), SIGCONT);
    }

    // Runs pactl against this server; its output in `output` when given.
    bool pactl(const QStringList &arguments, QByteArray *output = nullptr) const
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments);
        if (!process.waitForFinished(10000))
            return false;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Loads a null sink; its module number, or -1.
    int loadSink(const QString &name)
    {
        QByteArray module;
        const QStringList arguments = QStringList{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                  QStringLiteral("sink_name=") + name}
                                      + m_sinkOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!pactl(arguments, &module))
            return -1;
        return module.trimmed().toInt();
    }
    // The module number of the sink `name`, or -1.
    int sinkModule(const QString &name) const
    {
        QByteArray modules;
        if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules))
            return -1;
        for (const QByteArray &line : modules.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() >= 3 && fields[1] == "module-null-sink" && fields[2].contains("sink_name=" + name.toUtf8()))
                return fields[0].toInt();
        }
        return -1;
    }

private:
    QString m_folder;
    QString m_sinkOptions;
    QString m_sinkModule;
    QProcess m_daemon;
};
