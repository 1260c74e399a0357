// The speech engine when its sound server goes away and comes back, against a
// PulseAudio daemon of the test's own (so that the session's stays up): pausing,
// resuming and stopping after the server died neither crash nor hang, a text read
// while there is no server ends with word of it, and once the server is back the
// next text plays.
#include "speech/synthesis/ETextToSpeech.h"
#include "support/FeedbackRecorder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using speech::ETextToSpeech;

namespace {

const QString kEnglish = QStringLiteral("English (America)");
const QString kLongText = QStringLiteral(
    "This sentence is long enough to be paused in the middle of being spoken aloud, "
    "and it goes on for a good while after that, one word after another, so that the "
    "sound server can be taken away while the text is still waiting to be resumed.");

// A PulseAudio daemon with a null sink, on a socket of its own.
class SoundServer
{
public:
    explicit SoundServer(const QString &folder) : m_folder(folder) {}
    ~SoundServer() { stop(); }

    QString address() const { return QStringLiteral("unix:") + m_folder + QStringLiteral("/native"); }

    bool start()
    {
        QFile config(m_folder + QStringLiteral("/server.pa"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                                    "load-module module-null-sink sink_name=speakers\n"
                                    "set-default-sink speakers\n").arg(m_folder).toUtf8());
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
        return QTest::qWaitFor([&] {
            return QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("--server=") + address(), QStringLiteral("info")}) == 0;
        }, 10000);
    }

    // Gone at once, as a crashed or restarted server is.
    void kill()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    void stop() { kill(); }

private:
    QString m_folder;
    QProcess m_daemon;
};

QTemporaryDir *g_folder = nullptr;
SoundServer *g_server = nullptr;

} // namespace

class SoundServerFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(g_server);
        m_engine = std::make_unique<ETextToSpeech>();
        m_engine->Create();
        QVERIFY(m_engine->SetVoice(kEnglish));
    }
    void cleanupTestCase() { m_engine.reset(); }

    // 暂停, the server dies, 恢复: the text ends instead of the program; 停止 and
    // more pausing after that do nothing harmful.
    void pauseResumeAndStopAfterTheServerDied()
    {
        FeedbackRecorder label;
        QVERIFY(m_engine->Speak(0, kLongText, &label));
        QVERIFY(label.waitFor(1));
        QTest::qWait(800);
        QVERIFY(m_engine->Pause());
        QTest::qWait(300);
        g_server->kill();
        QTest::qWait(1000);
        QVERIFY(m_engine->Resume());
        QVERIFY2(label.waitFor(2, 15000), "the text did not end");
        QCOMPARE(label.kinds, (QList<int>{1, 2}));
        QVERIFY(m_engine->Pause());
        QVERIFY(m_engine->Resume());
        QVERIFY(m_engine->Stop());
    }

    // Reading while there is no server: after a few seconds of looking for one the
    // text ends, and the engine says that no output was found.
    void readingWithoutAServerEnds()
    {
        FeedbackRecorder label;
        QSignalSpy noOutput(m_engine.get(), &ETextToSpeech::noSoundOutput);
        QVERIFY(m_engine->Speak(0, QStringLiteral("Nobody hears this."), &label));
        QVERIFY2(label.waitFor(1, 20000), "the text never ended");
        QCOMPARE(label.kinds, QList<int>{2});
        QCOMPARE(noOutput.count(), 1);
    }

    // The server comes back: the next text plays to its end.
    void theNextTextPlaysOnceTheServerIsBack()
    {
        QVERIFY(g_server->start());
        FeedbackRecorder label;
        QSignalSpy noOutput(m_engine.get(), &ETextToSpeech::noSoundOutput);
        QVERIFY(m_engine->Speak(0, QStringLiteral("Back again."), &label));
        QVERIFY2(label.waitFor(2, 30000), qPrintable(QStringLiteral("%1 reports").arg(label.kinds.size())));
        QCOMPARE(label.kinds, (QList<int>{1, 2}));
        QCOMPARE(noOutput.count(), 0);
    }

private:
    std::unique_ptr<ETextToSpeech> m_engine;
};

int main(int argc, char *argv[])
{
    // The server starts before the program connects to any: the sound layer reads
    // PULSE_SERVER once.
    QTemporaryDir folder;
    SoundServer server(folder.path());
    g_folder = &folder;
    g_server = &server;
    qputenv("PULSE_SERVER", server.address().toUtf8());
    QCoreApplication application(argc, argv);
    if (!server.start()) {
        std::fprintf(stderr, "the test's own sound server did not start\n");
        return 1;
    }
    SoundServerFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sound_server_faults.moc"
