// Exports that cannot complete: a target that is no regular file or is read-only, a
// full disk, a helper that dies, a cancel, a program that quits. None may report
// success, leave a partial file, or touch the file it was to replace; and the wait
// for the helper ends whenever the helper does.
#include "app/QuitOnSignals.h"
#include "speech/audio/WavWriter.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "support/ChildProcesses.h"
#include "support/FileContents.h"
#include "support/SmallFileSystem.h"
#include "support/WaveFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using speech::ETextToSpeech;

namespace {

const QString kEnglish = QStringLiteral("English (America)");

QString longText()
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("This is a long text that takes the export several seconds to speak. ");
    return text;
}

// The export programs this process started that still run (vocarim-export, or
// vocarim-export-encoded in its place).
QList<pid_t> runningHelpers()
{
    return childProcesses("vocarim-export");
}

// Files in a folder, hidden ones too (the unfinished export's file is hidden).
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Ends the test run if a call does not return in time: a wait that never ends
// would otherwise hang the suite instead of failing it.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
              for (int i = 0; i < seconds * 10 && !m_done; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!m_done)
                  qFatal("the export never returned");
          })
    {
    }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

class ExportFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_engine = std::make_unique<ETextToSpeech>();
        m_engine->Create();
        QVERIFY(m_engine->IsReady());
        QVERIFY(m_engine->SetVoice(kEnglish));
    }
    void cleanup()
    {
        m_engine.reset();
        // A test that quit the program's event loops leaves them quitting: the main
        // loop's own start and end clear that for the next test.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // A RIFF file cannot say more than 4 GiB: audio beyond the limit is refused, and
    // the header never says less than the file holds.
    void writerRefusesAudioBeyondItsLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("limit.wav"));
        speech::WavWriter writer(1000);
        QVERIFY(writer.open(path, 22050));
        const QVector<int16_t> samples(300, 1000);
        QVERIFY(writer.write(samples.constData(), 300)); // 600 bytes
        QVERIFY(!writer.write(samples.constData(), 300)); // 1,200: beyond the limit
        QVERIFY(!writer.close());
        const WaveFile wave = WaveFile::read(path);
        QVERIFY(wave.valid); // the header says what the file holds
        QCOMPARE(wave.dataBytes, 600);
        QCOMPARE(speech::WavWriter::kRiffDataLimit, 0xFFFFFFFFull - 44);
    }

    // Targets that are not a writable regular file: SpeakToFile says so, returns at
    // once, and leaves the target and its folder as they were.
    void targetsThatAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("device") << "device";
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("read-only file") << "read-only file";
        QTest::newRow("read-only folder") << "read-only folder";
        QTest::newRow("missing folder") << "missing folder";
    }
    void targetsThatAreRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString target = dir.filePath(QStringLiteral("target.wav"));
        QString folder = dir.path();
        if (kind == u"device") {
            target = QStringLiteral("/dev/full");
            folder.clear();
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target.wav")));
        } else if (kind == u"read-only file") {
            writeFile(target, "old content");
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (kind == u"read-only folder") {
            folder = dir.filePath(QStringLiteral("locked"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
            target = folder + QStringLiteral("/target.wav");
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind == u"missing folder") {
            target = dir.filePath(QStringLiteral("no/such/target.wav"));
            folder.clear();
        }
        const QStringList before = folder.isEmpty() ? QStringList() : filesIn(folder);
        const QByteArray content = kind == u"read-only file" ? fileContents(target) : QByteArray();

        Watchdog watchdog(60);
        QVERIFY(!m_engine->SpeakToFile(0, QStringLiteral("Hello."), target));
        if (!folder.isEmpty())
            QCOMPARE(filesIn(folder), before);
        if (kind == u"read-only file")
            QCOMPARE(fileContents(target), content);
        if (kind == u"fifo")
            QVERIFY(QFileInfo(target).exists() && !QFileInfo(target).isFile());
        if (kind == u"read-only folder")
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A disk that fills up: the export fails, nothing is left of it, the file it
    // was to replace is whole, in a format written by the WAV writer and in those
    // written by the encoders. Needs a small file system of its own (root, tmpfs).
    void fullDisk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("wav") << QStringLiteral("full.wav");
        QTest::newRow("mp3") << QStringLiteral("full.mp3");
        QTest::newRow("mp4") << QStringLiteral("full.mp4");
        QTest::newRow("awb") << QStringLiteral("full.awb");
    }
    void fullDisk()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString mountPoint = dir.path();
        const SmallFileSystem small(mountPoint);
        if (!small.mounted())
            QSKIP("cannot mount a small file system here");
        const QString target = mountPoint + QLatin1Char('/') + name;
        writeFile(target, "the earlier export");
        QVERIFY(!m_engine->SpeakToFile(0, longText(), target));
        QCOMPARE(filesIn(mountPoint), QStringList{name});
        QCOMPARE(fileContents(target), QByteArray("the earlier export"));
    }

    // The helper dies half-way (killed; the one of a WAVE file or the one that encodes),
    // the user cancels, the program quits: the export fails, the earlier file stays, no
    // helper is left running.
    void exportsThatEndHalfWay_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("name");
        QTest::newRow("helper killed") << "kill" << "speech.wav";
        QTest::newRow("encoding helper killed") << "kill" << "speech.mp3";
        QTest::newRow("cancelled") << "cancel" << "speech.wav";
        QTest::newRow("program quits") << "quit" << "speech.wav";
        QTest::newRow("program gets SIGTERM") << "sigterm" << "speech.wav";
    }
    void exportsThatEndHalfWay()
    {
        QFETCH(QString, how);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        writeFile(target, "the earlier export");
        const app::QuitOnSignals quitOnSignals;
        QElapsedTimer sinceCancel;
        bool acted = false;
        Watchdog watchdog(120);
        const bool complete = m_engine->SpeakToFile(0, longText(), target, [&](qsizetype done, qsizetype) {
            if (acted || done == 0)
                return true; // let it get going first
            acted = true;
            sinceCancel.start();
            if (how == u"kill") {
                for (const pid_t helper : runningHelpers())
                    ::kill(helper, SIGKILL);
            } else if (how == u"quit") {
                QCoreApplication::exit(0);
            } else if (how == u"sigterm") {
                ::raise(SIGTERM);
            }
            return how != u"cancel";
        });
        QVERIFY(acted);
        QVERIFY(!complete);
        // Ended promptly (half a second in use; the bound allows a loaded machine).
        QVERIFY2(sinceCancel.elapsed() < 5000, qPrintable(QString::number(sinceCancel.elapsed())));
        QCOMPARE(fileContents(target), QByteArray("the earlier export"));
        QCOMPARE(filesIn(dir.path()), QStringList{name});
        QVERIFY(QTest::qWaitFor([] { return runningHelpers().isEmpty(); }, 5000));
    }

    // A helper that has ended before SpeakToFile waits for it (a short text, and
    // events served meanwhile that saw it go): the wait ends at once.
    void helperThatEndedBeforeTheWait()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("empty.wav"));
        Watchdog watchdog(60);
        bool first = true;
        QVERIFY(m_engine->SpeakToFile(0, QString(), target, [&](qsizetype, qsizetype) {
            if (first) { // serve events until the helper is surely gone and reaped
                first = false;
                QTest::qWait(500);
            }
            return true;
        }));
        QVERIFY(WaveFile::read(target).valid);
    }

    // Two exports to one file at once: the file is one of them, whole.
    void twoExportsToOneFile()
    {
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared.wav"));
        const QString texts[2] = {longText(), QStringLiteral("A short one, and then some more words to say.")};
        QByteArray alone[2];
        for (int i = 0; i < 2; ++i) {
            const QString path = dir.filePath(QStringLiteral("alone%1.wav").arg(i));
            QVERIFY(m_engine->SpeakToFile(0, texts[i], path));
            alone[i] = fileContents(path);
        }
        std::atomic<bool> results[2] = {false, false};
        QThread *threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = QThread::create([&, i] {
                ETextToSpeech engine;
                engine.Create();
                engine.SetVoice(kEnglish);
                results[i] = engine.SpeakToFile(0, texts[i], shared);
            });
            threads[i]->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(120000));
            delete thread;
        }
        QVERIFY(results[0] && results[1]);
        const QByteArray result = fileContents(shared);
        QVERIFY2(result == alone[0] || result == alone[1], "the file mixes the two exports");
        QCOMPARE(filesIn(dir.path()).size(), 3);
    }

private:
    std::unique_ptr<ETextToSpeech> m_engine;
};

QTEST_GUILESS_MAIN(ExportFaultsTest)
#include "tst_export_faults.moc"
