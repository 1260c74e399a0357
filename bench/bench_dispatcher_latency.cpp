// How soon a message sent with spd-say is heard, through Speech Dispatcher, with the
// program's output module beside Debian's espeak-ng module in the same Speech
// Dispatcher of the benchmark's own: from the start of spd-say to the first sound on
// the session's sink, medians of a few rounds; and from a client's cancel to silence.
//
//   bench_dispatcher_latency [ROUNDS]
#include "support/SinkRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Keeps processing events for about ms milliseconds instead of sleeping, so work driven by the
// event loop goes on during the wait. Each call is given the time left, never less than 1 ms.
void serve(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, deadline.remainingTime())));
}

// Returns the upper median: {40,10,30,20} sorts to {10,20,30,40}, and index 2 gives 30. An empty
// list gives -1, which is then printed as is.
qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The round count comes from the first argument and is at least 1, since 0 or non-numeric text
    // gives 1. Without an argument it is 5.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("modules")));
    QFile config(folder.filePath(QStringLiteral("speechd.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    // Registers the program's module from the build directory (%1) and the system espeak-ng
    // module, with the program's module as the default.
    config.write(QStringLiteral("AddModule \"vocarim\" \"%1/sd_vocarim\" \"vocarim.conf\"\n"
                                "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"/etc/speech-dispatcher/modules/espeak-ng.conf\"\n"
                                "DefaultModule vocarim\n"
                                "AudioOutputMethod \"pulse\"\n")
                     .arg(QStringLiteral(VOCARIM_BINARY_DIR))
                     .toUtf8());
    config.close();
    const QString socket = folder.filePath(QStringLiteral("socket"));
    QProcess server;
    server.setProgram(QStringLiteral("speech-dispatcher"));
    // -C, -S, -P and -L keep the configuration, socket, pid file and logs inside the temporary
    // folder, apart from the session's own server.
    server.setArguments({QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-C"), folder.path(),
                         QStringLiteral("-c"), QStringLiteral("unix_socket"), QStringLiteral("-S"), socket,
                         QStringLiteral("-P"), folder.filePath(QStringLiteral("pid")), QStringLiteral("-L"), folder.path()});
    server.setStandardOutputFile(folder.filePath(QStringLiteral("server.out")));
    server.setStandardErrorFile(folder.filePath(QStringLiteral("server.out")));
    server.start();
    if (!server.waitForStarted(5000))
        return 1;
    // Gives the server two seconds to come up before any client connects.
    serve(2000);
    // Set after the server starts, so only the spd-say processes started later use it to reach
    // this server.
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));

    SinkRecorder sink;
    if (!sink.start())
        return 1;
    for (const char *module : {"vocarim", "espeak-ng"}) {
        for (const char *language : {"zh", "en"}) {
            const QString text = QString::fromUtf8(language == QByteArray("zh") ? "今天天气很好。" : "The weather is fine today.");
            QList<qint64> delays;
            // There is one round more than asked, because the first round is left out below.
            for (int r = 0; r < rounds + 1; ++r) {
                const qint64 startNs = SinkRecorder::nowNs();
                QProcess say;
                // -w makes spd-say wait until the message is spoken or discarded, so it returns
                // only once the speech has ended.
                say.start(QStringLiteral("spd-say"), {QStringLiteral("-w"), QStringLiteral("-o"), QString::fromLatin1(module),
                                                      QStringLiteral("-l"), QString::fromLatin1(language), text});
                say.waitForFinished(20000);
                serve(500);
                const qint64 at = sink.msAt(startNs);
                // The delay is measured on the sink's millisecond scale from the start time. A
                // negative result means no sound was found, and that round is not counted.
                const qint64 first = sink.firstVoicedMs(at, sink.positionMs());
                if (r > 0 && first >= 0) // the first round starts the module
                    delays.append(first - at);
            }
            // A median of -1 means no round heard any sound.
            std::printf("spd-say -o %s -l %s -> first sound: median %lld ms of %lld rounds\n", module, language,
                        median(delays), qint64(delays.size()));
        }
        // A long text cancelled in its second second: from the cancel to the last sound.
        const QString longText = QString::fromUtf8("今天天气很好，我们一起去公园散步，然后在湖边坐一会儿，看看远处的山和近处的树，"
                                                   "再慢慢地走回家去吃晚饭。");
        QList<qint64> stops;
        for (int r = 0; r < rounds; ++r) {
            QProcess say;
            // Without -w, spd-say returns once the message is handed over, so the wait below, not
            // the speech, decides when the cancel comes.
            say.start(QStringLiteral("spd-say"), {QStringLiteral("-o"), QString::fromLatin1(module), QStringLiteral("-l"),
                                                  QStringLiteral("zh"), longText});
            say.waitForFinished(20000);
            serve(1500);
            const qint64 cancelNs = SinkRecorder::nowNs();
            QProcess cancel;
            // -C cancels all messages, not only those of one client, and it is sent by a separate
            // spd-say.
            cancel.start(QStringLiteral("spd-say"), {QStringLiteral("-C")});
            cancel.waitForFinished(20000);
            serve(1500);
            const qint64 at = sink.msAt(cancelNs);
            const qint64 last = sink.lastVoicedMs(at, sink.positionMs());
            if (last >= 0)
                stops.append(std::max<qint64>(0, last - at));
        }
        std::printf("spd-say -o %s, cancel -> silence: median %lld ms of %lld rounds\n", module, median(stops),
                    qint64(stops.size()));
    }
    // Sends SIGTERM to the benchmark's own server and allows it five seconds to exit.
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
