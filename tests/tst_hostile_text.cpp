// Text that another program or a paste may hold, however odd: it is read whole, and
// nothing in it can end the program. espeak-ng 1.51 overruns its buffers on some
// texts; the library runs in a process of its own, and the text goes on after it.
#include "speech/espeak/EspeakLibrary.h"
#include "speech/mandarin/MandarinReader.h"
#include "speech/synthesis/EspeakSynthesizer.h"

#include "support/ChildProcesses.h"
#include "support/WaveFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using speech::EspeakSynthesizer;

namespace {

const QString kEnglish = QStringLiteral("English (America)");
const QString kMandarin = QStringLiteral("Chinese (Mandarin, latin as English)");

// What a voice says of a text: the places of the words it told, and its phonemes.
struct Said {
    bool ok = false;
    QList<qsizetype> words;
    QStringList phonemes;
    qint64 samples = 0;
};

Said say(const QString &voice, const QString &text, const std::function<void(qint64)> &afterSound = {})
{
    Said said;
    const speech::PcmSink sink = [&](const int16_t *, std::size_t count) {
        said.samples += qint64(count);
        if (afterSound)
            afterSound(said.samples);
        return true;
    };
    const speech::WordSink words = [&](qsizetype start, qsizetype) { said.words.append(start); };
    said.ok = EspeakSynthesizer::instance().synthesize(voice, 0, text, sink, &said.phonemes, words);
    return said;
}

bool saidOnce(QList<qsizetype> words)
{
    std::sort(words.begin(), words.end());
    return std::adjacent_find(words.begin(), words.end()) == words.end();
}

// The program's espeak-ng process, a child of this one (one that ended unreaped too).
QList<pid_t> espeakProcesses()
{
    return childProcesses("vocarim-espeak", true);
}

} // namespace

class HostileTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(EspeakSynthesizer::instance().isAvailable(), "espeak-ng has no voices"); }

    // Texts on which espeak-ng 1.51 aborts, in every voice that hands it Latin text:
    // each is said to its last word, and the voice goes on serving.
    void espeakFaultsEndNeitherTheTextNorTheProgram_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lastWord");
        const QString dots = QStringLiteral("a.").repeated(85);
        const QString apostrophes = QStringLiteral("s'").repeated(68);
        QTest::newRow("dotted letters") << kEnglish << QStringLiteral("We read ") + dots + QStringLiteral(" and then the end.")
                                        << QStringLiteral("end");
        QTest::newRow("apostrophes") << kEnglish << QStringLiteral("We read ") + apostrophes + QStringLiteral(" and then the end.")
                                     << QStringLiteral("end");
        QTest::newRow("a list of abbreviations") << kEnglish << QStringLiteral("a.b.c. ").repeated(40) + QStringLiteral("That is the end.")
                                                 << QStringLiteral("end");
        QTest::newRow("Latin in Chinese") << kMandarin << QStringLiteral("我们读") + apostrophes + QStringLiteral("，然后结束。")
                                          << QStringLiteral("结束");
        QTest::newRow("after a sentence said") << kEnglish
                                               << QStringLiteral("The first sentence is said. And ") + dots + QStringLiteral(" the end.")
                                               << QStringLiteral("end");
    }
    void espeakFaultsEndNeitherTheTextNorTheProgram()
    {
        QFETCH(QString, voice);
        QFETCH(QString, text);
        QFETCH(QString, lastWord);
        const Said said = say(voice, text);
        QVERIFY(said.ok);
        QVERIFY2(said.words.contains(text.lastIndexOf(lastWord)), "the words after the fault were not said");
        QVERIFY(said.words.contains(0)); // and the words before it
        QVERIFY2(saidOnce(said.words), "a word was said twice");
        // The next text is said as any other.
        const Said next = say(kEnglish, QStringLiteral("Good morning."));
        QVERIFY(next.ok);
        QCOMPARE(next.words, (QList<qsizetype>{0, 5}));
    }

    // However the process ends in the middle of a text, the text is said on from the
    // last word told, and nothing of it twice.
    void aTextGoesOnWhenItsProcessIsKilled()
    {
        const QString text = QStringLiteral("One two three four five six seven eight nine ten. "
                                            "Eleven twelve thirteen fourteen fifteen sixteen.");
        bool killed = false;
        const Said said = say(kEnglish, text, [&](qint64 samples) {
            if (!killed && samples > 22050) { // a second in
                const QList<int> processes = espeakProcesses();
                QCOMPARE(processes.size(), 1);
                ::kill(processes.first(), SIGKILL);
                killed = true;
            }
        });
        QVERIFY(killed);
        QVERIFY(said.ok);
        QVERIFY(said.words.contains(text.indexOf(QStringLiteral("sixteen"))));
        QVERIFY2(saidOnce(said.words), "a word was said twice");
        QCOMPARE(espeakProcesses().size(), 1);
    }

    // The export program with a text espeak-ng aborts on writes the whole of it; with a
    // voice it does not have, it says so, exits 2 and leaves no file; with a file it
    // cannot make, in any format, it exits 1.
    void theExportProgramWritesAllOrNothing_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("listed name") << kEnglish << QStringLiteral("out.wav") << 0;
        QTest::newRow("unknown voice") << QStringLiteral("No Such Voice") << QStringLiteral("out.wav") << 2;
        QTest::newRow("no such folder, WAVE") << kEnglish << QStringLiteral("none/out.wav") << 1;
        QTest::newRow("no such folder, MP4") << kEnglish << QStringLiteral("none/out.mp4") << 1;
        QTest::newRow("no such folder, AMR-WB") << kEnglish << QStringLiteral("none/out.awb") << 1;
    }
    void theExportProgramWritesAllOrNothing()
    {
        QFETCH(QString, voice);
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QProcess exporter;
        exporter.start(QStringLiteral(VOCARIM_BINARY_DIR "/vocarim-export"),
                       {QStringLiteral("espeak-ng"), voice, QStringLiteral("0"), QStringLiteral("100"), path});
        exporter.write((QStringLiteral("Before. ") + QStringLiteral("a.").repeated(85) + QStringLiteral(" And after."))
                           .toUtf8());
        exporter.closeWriteChannel();
        QVERIFY(exporter.waitForFinished(60000));
        QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
        QCOMPARE(exporter.exitCode(), exitCode);
        if (exitCode != 0) {
            QVERIFY(!QFile::exists(path));
            if (exitCode == 2)
                QVERIFY(exporter.readAllStandardError().contains("no voice"));
            return;
        }
        const WaveFile wave = WaveFile::read(path);
        QVERIFY(wave.valid);
        QVERIFY2(wave.voicedMs() > 3000, "the dotted letters and the words after them were not said");
    }

    // What the Mandarin front end reads of text that it once dropped or misread.
    void mandarinReadsEveryCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("after a NUL") << QStringLiteral("你好") + QChar(u'\0') + QStringLiteral("世界")
                                     << QStringLiteral("ni2 hao3 shi4 jie4");
        QTest::newRow("beyond the first plane") << QStringLiteral("我\U00020BB7好") << QStringLiteral("wo3 \U00020BB7 hao3");
        QTest::newRow("half a surrogate pair") << QStringLiteral("好") + QChar(0xd842) + QStringLiteral("3.14")
                                               << QStringLiteral("hao3 san1 dian3 yi1 si4");
        QTest::newRow("accented Latin") << QStringLiteral("我喝café和naïve的Straße")
                                        << QStringLiteral("wo3 he1 café he2 naïve de5 Straße");
        QTest::newRow("money of twenty digits") << QStringLiteral("12345678901234567890.50元")
                                                << QStringLiteral("yi1 er4 san1 si4 wu3 liu4 qi1 ba1 jiu3 ling2 "
                                                                  "yi1 er4 san1 si4 wu3 liu4 qi1 ba1 jiu3 ling2 yuan2 wu2 jiao3");
    }
    void mandarinReadsEveryCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        static const speech::MandarinReader &reader = speech::MandarinReader::shared();
        QCOMPARE(speech::MandarinReader::spoken(reader.read(text)), read);
    }
};

QTEST_GUILESS_MAIN(HostileTextTest)
#include "tst_hostile_text.moc"
