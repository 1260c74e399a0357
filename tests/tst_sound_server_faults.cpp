// The speech engine when its sound server or its device goes away and comes back,
// against a PulseAudio daemon of the test's own (so that the session's stays up):
// pausing, resuming and stopping after the server died neither crash nor hang, a text
// read while there is no server ends with word of it, and once the server is back the
// next text plays. A device unplugged under a reading text, and a server that stops
// answering, end the text within a second or so; the engine always ends at once.
#include "speech/synthesis/ETextToSpeech.h"
#include "support/FeedbackRecorder.h"
#include "support/SinkRecorder.h"
#include "support/SoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

QTemporaryDir *g_folder = nullptr;
SoundServer *g_server = nullptr;

// An engine of the test's own, reading English.
std::unique_ptr<ETextToSpeech> englishEngine()
{
    auto engine = std::make_unique<ETextToSpeech>();
    engine->Create();
    engine->SetVoice(kEnglish);
    return engine;
}

// Milliseconds that destroying the engine takes, as the program's end does.
qint64 msToDestroy(std::unique_ptr<ETextToSpeech> &engine)
{
    QElapsedTimer clock;
    clock.start();
    engine.reset();
    return clock.elapsed();
}

// How long the end of a text may come after its device or server went away, and how
// long the engine may take to end: a second each, with room for a loaded machine.
constexpr qint64 kEndBoundMs = 2000;
constexpr qint64 kDestroyBoundMs = 1000;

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

    // The device of a reading text is unplugged. With another one to move to, the
    // text goes on there; with none, it ends. Either way pause, resume and stop do
    // no harm, the next text plays once a device is there, and the engine ends at once.
    void theDeviceGoesAwayUnderAReadingText_data()
    {
        QTest::addColumn<bool>("another");
        QTest::newRow("another device to move to") << true;
        QTest::newRow("no device left") << false;
    }
    void theDeviceGoesAwayUnderAReadingText()
    {
        QFETCH(bool, another);
        const int headphones = g_server->loadSink(QStringLiteral("headphones"));
        QVERIFY(headphones >= 0);
        QVERIFY(g_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
        if (!another)
            QVERIFY(g_server->pactl({QStringLiteral("unload-module"), QString::number(g_server->sinkModule(QStringLiteral("speakers")))}));
        SinkRecorder speakers;
        if (another)
            QVERIFY(speakers.start(g_server->address()));

        auto engine = englishEngine();
        FeedbackRecorder label;
        QVERIFY(engine->Speak(0, kLongText, &label));
        QVERIFY(label.waitFor(1));
        QTest::qWait(600);
        QElapsedTimer sinceUnplug;
        sinceUnplug.start();
        QVERIFY(g_server->pactl({QStringLiteral("unload-module"), QString::number(headphones)}));
        if (another) {
            const qint64 movedAt = speakers.positionMs();
            QTest::qWait(1000);
            QCOMPARE(label.kinds, QList<int>{1}); // still reading
            QVERIFY2(speakers.voicedMs(movedAt, speakers.positionMs()) > 200, "not heard on the other device");
        } else {
            QVERIFY2(label.waitFor(2, 10000), "the text never ended");
            const qint64 endedAfter = sinceUnplug.elapsed();
            qInfo("the text ended %lld ms after the unplug", endedAfter);
            QVERIFY2(endedAfter <= kEndBoundMs, qPrintable(QStringLiteral("ended %1 ms after the unplug").arg(endedAfter)));
            QCOMPARE(label.kinds, (QList<int>{1, 2}));
        }
        QVERIFY(engine->Pause());
        QTest::qWait(200);
        QVERIFY(engine->Resume());
        QVERIFY(engine->Stop());

        if (!another) {
            // A text read while no device is there plays once one comes.
            FeedbackRecorder next;
            QVERIFY(engine->Speak(0, QStringLiteral("Back on a device."), &next));
            QTest::qWait(500);
            QVERIFY(g_server->loadSink(QStringLiteral("speakers")) >= 0);
            QVERIFY(speakers.start(g_server->address()));
            QVERIFY2(next.waitFor(2, 15000), qPrintable(QStringLiteral("%1 reports").arg(next.kinds.size())));
            QCOMPARE(next.kinds, (QList<int>{1, 2}));
            QVERIFY2(speakers.voicedMs(0, speakers.positionMs()) > 200, "not heard on the new device");
        } else {
            FeedbackRecorder next;
            QVERIFY(engine->Speak(0, QStringLiteral("Still here."), &next));
            QVERIFY(next.waitFor(2));
            QCOMPARE(next.kinds, (QList<int>{1, 2}));
        }
        QVERIFY(engine->Speak(0, kLongText, &label));
        QTest::qWait(500);
        const qint64 destroyMs = msToDestroy(engine);
        qInfo("the engine ended in %lld ms", destroyMs);
        QVERIFY2(destroyMs <= kDestroyBoundMs, qPrintable(QStringLiteral("%1 ms to end").arg(destroyMs)));
    }

    // A server that stops answering (there, but hung): the text ends within about a
    // second, stop and pause return at once, and the engine ends at once. Once the
    // server answers again, the next text plays.
    void aServerThatStopsAnswering()
    {
        auto engine = englishEngine();
        FeedbackRecorder label;
        QVERIFY(engine->Speak(0, kLongText, &label));
        QVERIFY(label.waitFor(1));
        QTest::qWait(500);
        g_server->freeze();
        QElapsedTimer sinceHung;
        sinceHung.start();
        QVERIFY2(label.waitFor(2, 10000), "the text never ended");
        const qint64 endedAfter = sinceHung.elapsed();
        g_server->resume();
        qInfo("the text ended %lld ms after the server hung", endedAfter);
        QVERIFY2(endedAfter <= kEndBoundMs, qPrintable(QStringLiteral("ended %1 ms after the server hung").arg(endedAfter)));
        QCOMPARE(label.kinds, (QList<int>{1, 2}));

        g_server->freeze();
        FeedbackRecorder waiting;
        QVERIFY(engine->Speak(0, kLongText, &waiting)); // waits for an output that does not answer
        QTest::qWait(300);
        QElapsedTimer commands;
        commands.start();
        QVERIFY(engine->Pause());
        QVERIFY(engine->Resume());
        QVERIFY(engine->Stop());
        QVERIFY(engine->Speak(0, kLongText, &waiting));
        QVERIFY2(commands.elapsed() < 100, qPrintable(QStringLiteral("%1 ms for four commands").arg(commands.elapsed())));
        const qint64 destroyMs = msToDestroy(engine);
        g_server->resume();
        qInfo("the engine ended in %lld ms while its server hung", destroyMs);
        QVERIFY2(destroyMs <= kDestroyBoundMs, qPrintable(QStringLiteral("%1 ms to end").arg(destroyMs)));

        engine = englishEngine();
        FeedbackRecorder next;
        QVERIFY(engine->Speak(0, QStringLiteral("Answering again."), &next));
        QVERIFY(next.waitFor(2));
        QCOMPARE(next.kinds, (QList<int>{1, 2}));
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
