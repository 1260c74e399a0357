// The recorded Mandarin voice: cn1's phonemes for every syllable, the durations and
// pitch points given to the real mbrola, and what happens when mbrola fails.
#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinPieces.h"
#include "speech/mbrola/Cn1Phonemes.h"
#include "speech/mbrola/MandarinProsody.h"
#include "speech/mbrola/MbrolaProcess.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "speech/synthesis/FileRenderer.h"
#include "speech/synthesis/MbrolaSynthesizer.h"
#include "speech/synthesis/TextChunker.h"
#include "support/SmallFileSystem.h"
#include "support/ChildProcesses.h"
#include "support/WaveFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/wait.h>

using speech::MandarinProsody;
using speech::MbrolaSynthesizer;

namespace {

const QString kDatabase = QStringLiteral("/usr/share/mbrola/cn1/cn1");

bool installed()
{
    return QFile::exists(kDatabase) && !QStandardPaths::findExecutable(QStringLiteral("mbrola")).isEmpty();
}

MbrolaSynthesizer::English espeakEnglish()
{
    speech::EspeakSynthesizer &espeak = speech::EspeakSynthesizer::instance();
    return {&espeak, espeak.englishVoice()};
}

// What a plan says: its syllables as "onset final" (syllables joined by "|", a pause
// as " , "), and the shape of each syllable's pitch as a listener tells the tones apart
// in running speech: H high and level, R rising by 2 semitones or more to its end, D
// dipping (down by 2 semitones or more into the lower half, then up again by 2 or
// more), L low and level or falling (the half third), F falling by 3 semitones or more,
// n a short neutral tone, Q a short one that rises (吗 at the end of a question). High
// and low are the upper and lower half of the voice's range.
QString shapeOf(const MandarinProsody::Segment &final)
{
    const double start = final.pitch.first().second;
    const double end = final.pitch.last().second;
    double lowest = start;
    for (const auto &point : final.pitch)
        lowest = std::min<double>(lowest, point.second);
    auto semitones = [](double a, double b) { return 12.0 * std::log2(b / a); };
    const speech::ProsodyTable &t = speech::ProsodyTable::standard();
    const double middle = std::sqrt(t.bottomHz * t.topHz);
    if (final.ms < 100) // a neutral tone is short
        return semitones(start, end) >= 2 ? QStringLiteral("Q") : QStringLiteral("n");
    if (semitones(start, end) <= -3)
        return QStringLiteral("F");
    if (semitones(start, lowest) <= -2 && semitones(lowest, end) >= 2 && lowest < middle)
        return QStringLiteral("D");
    if (semitones(lowest, end) >= 2)
        return QStringLiteral("R");
    if (std::abs(semitones(start, end)) < 1 && start >= middle)
        return QStringLiteral("H");
    if (start < middle && end <= start)
        return QStringLiteral("L");
    return QStringLiteral("?");
}

QPair<QString, QString> spoken(const MandarinProsody &plan)
{
    QString syllables;
    QString shapes;
    QList<MandarinProsody::Segment> syllable; // an onset and a final, or a final alone
    auto endSyllable = [&](int pauseMs) {
        if (!syllable.isEmpty()) {
            if (!syllables.isEmpty() && !syllables.endsWith(u' '))
                syllables += u'|';
            QStringList phonemes;
            for (const MandarinProsody::Segment &segment : std::as_const(syllable))
                phonemes.append(segment.phoneme);
            syllables += phonemes.join(u' ');
            shapes += syllable.last().pitch.isEmpty() ? QStringLiteral("-") : shapeOf(syllable.last());
            syllable.clear();
        }
        if (pauseMs >= 100 && !syllables.isEmpty())
            syllables += QStringLiteral(" , ");
    };
    for (const MandarinProsody::Segment &segment : plan.segments) {
        if (segment.phoneme == u"_")
            endSyllable(segment.ms);
        else
            syllable.append(segment);
    }
    endSyllable(0);
    if (syllables.endsWith(QStringLiteral(" , ")))
        syllables.chop(3);
    return {syllables, shapes};
}

} // namespace

class MbrolaVoiceTest : public QObject
{
    Q_OBJECT

    // Runs the real mbrola on `pho`, returning what it wrote on standard error.
    static QByteArray mbrolaWarnings(const QByteArray &pho, qint64 *samples = nullptr)
    {
        QProcess mbrola;
        mbrola.start(QStringLiteral("mbrola"), {QStringLiteral("-e"), kDatabase, QStringLiteral("-"),
                                                QStringLiteral("-.raw")});
        if (!mbrola.waitForStarted())
            return "mbrola did not start";
        mbrola.write(pho);
        mbrola.closeWriteChannel();
        QByteArray pcm;
        while (mbrola.state() != QProcess::NotRunning && mbrola.waitForReadyRead(10000))
            pcm += mbrola.readAllStandardOutput();
        mbrola.waitForFinished(10000);
        pcm += mbrola.readAllStandardOutput();
        if (samples)
            *samples = pcm.size() / 2;
        return mbrola.readAllStandardError() + (mbrola.exitCode() != 0 ? QByteArray("exit code ") + QByteArray::number(mbrola.exitCode()) : QByteArray());
    }

    // The plan of each Mandarin piece of `text`, one after another.
    static QPair<QString, QString> planned(const QString &text, int rate = 0)
    {
        QStringList syllables;
        QString shapes;
        for (const speech::MandarinPiece &piece : speech::mandarinPieces(text)) {
            if (piece.english) {
                syllables.append(QStringLiteral("[English]"));
                continue;
            }
            const auto [said, shape] = spoken(MandarinProsody::plan(piece.tokens, text, rate));
            syllables.append(said);
            shapes += shape;
        }
        return {syllables.join(QStringLiteral(" ")), shapes};
    }

    // The PCM of `text` in cn1, and the words told, as "start+length".
    static bool render(MbrolaSynthesizer &cn1, const QString &text, std::vector<int16_t> *pcm,
                       QStringList *words = nullptr, int rate = 0)
    {
        return cn1.synthesize(
            QStringLiteral("cn1"), rate, text,
            [pcm](const int16_t *samples, std::size_t count) {
                pcm->insert(pcm->end(), samples, samples + count);
                return true;
            },
            [words, text](qsizetype start, qsizetype length) {
                if (words)
                    words->append(text.mid(start, length));
            });
    }

    static bool processGone(pid_t pid)
    {
        return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
    }

private slots:
    void initTestCase()
    {
        if (!installed())
            QSKIP("needs mbrola and mbrola-cn1 (scripts/setup.sh --tests installs them)");
    }

    // Every syllable the front end can say, as our prosody gives it to mbrola, is made
    // of diphones cn1 has: mbrola replaces none of them with silence.
    void everySyllableHasItsDiphones()
    {
        const speech::MandarinLexicon &lexicon = speech::MandarinLexicon::shared();
        QVERIFY(lexicon.syllableCount() > 1000);
        QSet<QString> seen;
        QList<speech::MandarinReader::Token> tokens;
        QString source;
        for (int id = 0; id < lexicon.syllableCount(); ++id) {
            QString syllable = lexicon.syllable(uint16_t(id));
            syllable.chop(1); // every tone of a syllable has the same phonemes
            if (seen.contains(syllable))
                continue;
            seen.insert(syllable);
            // Each alone, as at the start, the middle and the end of a phrase.
            tokens.append({speech::MandarinReader::Token::Syllable, syllable + QStringLiteral("4"), source.size(),
                           source.size() + 1});
            source += u'字';
        }
        QVERIFY(seen.size() > 400);
        const MandarinProsody plan = MandarinProsody::plan(tokens, source, 0);
        qint64 samples = 0;
        const QByteArray warnings = mbrolaWarnings(plan.pho(), &samples);
        QVERIFY2(warnings.isEmpty(), warnings.left(2000).constData());
        // All of it is said: as long as the plan, give or take mbrola's frames.
        const double planned = plan.totalMs() * 22.05;
        QVERIFY2(std::abs(samples - planned) < planned * 0.03,
                 qPrintable(QStringLiteral("%1 samples for %2 planned").arg(samples).arg(planned)));
    }

    // The phonemes and the tones of a table of sentences, as mbrola is given them:
    // tone sandhi, neutral tones, numbers, medials, and a Latin word said in English.
    void phonemesAndTonesOfSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("syllables");
        QTest::addColumn<QString>("shapes");
        QTest::newRow("third tones: 你好") << QStringLiteral("你好") << QStringLiteral("n i|h ao") << QStringLiteral("RD");
        QTest::newRow("half third before a fourth") << QStringLiteral("好看") << QStringLiteral("h ao|k an")
                                                    << QStringLiteral("LF");
        QTest::newRow("neutral after a first") << QStringLiteral("东西") << QStringLiteral("d ong|x i")
                                               << QStringLiteral("Hn");
        QTest::newRow("neutral between fourth and third") << QStringLiteral("谢谢你")
                                                          << QStringLiteral("x ie|x ie|n i") << QStringLiteral("FnD");
        QTest::newRow("一 and 不 change tone") << QStringLiteral("一个人不是")
                                              << QStringLiteral("y i|g e|r en|b u|sh ll") << QStringLiteral("RFRRF");
        QTest::newRow("money") << QStringLiteral("3.5元") << QStringLiteral("s an|yu an|w u|ji ao")
                               << QStringLiteral("HRRD");
        QTest::newRow("medials with the initial") << QStringLiteral("熊猫穿着")
                                                  << QStringLiteral("xi ong|m ao|chu an|zh e") << QStringLiteral("RHHn");
        QTest::newRow("ü and er") << QStringLiteral("女儿学习") << QStringLiteral("n v|er|x ue|x i")
                                  << QStringLiteral("LRRR");
        QTest::newRow("a question with 吗 rises") << QStringLiteral("你吃饭了吗？")
                                                  << QStringLiteral("n i|ch ll|f an|l e|m a") << QStringLiteral("LHFnQ");
        QTest::newRow("a pause ends a phrase") << QStringLiteral("我想，你好。")
                                               << QStringLiteral("w o|xi ang , n i|h ao") << QStringLiteral("RDRD");
        QTest::newRow("a Latin word in English") << QStringLiteral("我用iPhone打电话")
                                                 << QStringLiteral("w o|y ong [English] d a|di an|hu a")
                                                 << QStringLiteral("LFLFF");
    }
    void phonemesAndTonesOfSentences()
    {
        QFETCH(QString, text);
        QFETCH(QString, syllables);
        QFETCH(QString, shapes);
        const auto [said, shape] = planned(text);
        QCOMPARE(said, syllables);
        QCOMPARE(shape, shapes);
    }

    void pausesByKindAndRate()
    {
        // The silences after each kind of mark.
        const QString text = QStringLiteral("一，二；三。四？五\n六");
        QList<int> pauses;
        const QList<speech::MandarinPiece> pieces = speech::mandarinPieces(text);
        QCOMPARE(pieces.size(), 1);
        const MandarinProsody plan = MandarinProsody::plan(pieces[0].tokens, text, 0);
        for (const MandarinProsody::Segment &segment : plan.segments)
            if (segment.phoneme == u"_" && segment.ms > 0)
                pauses.append(segment.ms);
        const speech::ProsodyTable &t = speech::ProsodyTable::standard();
        QCOMPARE(pauses, (QList<int>{t.edgeMs, t.commaMs, t.clauseMs, t.sentenceMs, t.questionMs, t.lineBreakMs,
                                     t.edgeMs}));
        // The word of each syllable starts where its onset does.
        QCOMPARE(plan.words.size(), 6);
        QCOMPARE(plan.words[0].ms, t.edgeMs);

        // The rate slider: 2.5 times as slow at one end; at the other, twice as fast or
        // more, the pauses shortened most and the consonants and a phrase's last tone
        // least.
        const QString sentence = QStringLiteral("今天天气很好，我们去公园散步吧。");
        const auto total = [&](int rate) {
            const QList<speech::MandarinPiece> p = speech::mandarinPieces(sentence);
            return MandarinProsody::plan(p[0].tokens, sentence, rate).totalMs();
        };
        QVERIFY(std::abs(total(-10) - total(0) * 2.5) <= 30);
        QVERIFY2(total(10) * 2.0 <= total(0) && total(10) * 2.5 >= total(0),
                 qPrintable(QStringLiteral("%1 ms at rate 10, %2 ms at rate 0").arg(total(10)).arg(total(0))));
    }

    // The plan of a one-piece text.
    static MandarinProsody planOf(const QString &text, int rate = 0)
    {
        const QList<speech::MandarinPiece> pieces = speech::mandarinPieces(text);
        return pieces.size() == 1 ? MandarinProsody::plan(pieces[0].tokens, text, rate) : MandarinProsody{};
    }

    // The words of a plan as the text writes them, with " / " where a pause lies
    // between two of them.
    static QString phrasing(const QString &text)
    {
        const MandarinProsody plan = planOf(text);
        QList<int> pauses; // where each pause inside the speech starts
        int clock = 0;
        for (const MandarinProsody::Segment &segment : plan.segments) {
            if (segment.phoneme == u"_" && segment.ms > 0 && clock > 0)
                pauses.append(clock);
            clock += segment.ms;
        }
        QString out;
        for (qsizetype i = 0; i < plan.words.size(); ++i) {
            const MandarinProsody::WordStart &word = plan.words[i];
            if (i > 0 && std::any_of(pauses.begin(), pauses.end(), [&](int at) {
                    return at > plan.words[i - 1].ms && at < word.ms;
                }))
                out += QStringLiteral(" / ");
            out += text.mid(word.sourceStart, word.sourceEnd - word.sourceStart);
        }
        return out;
    }

    // The pitch of each final of a plan (in semitones above 100 Hz), as pitch points.
    static QList<QList<double>> finalPitches(const MandarinProsody &plan)
    {
        QList<QList<double>> finals;
        for (const MandarinProsody::Segment &segment : plan.segments) {
            if (segment.phoneme != u"_" && !segment.pitch.isEmpty() && segment.pitch.size() > 2) {
                QList<double> points;
                for (const auto &point : segment.pitch)
                    points.append(12.0 * std::log2(point.second / 100.0));
                finals.append(points);
            }
        }
        return finals;
    }

    // Running speech: where the voice goes on from one syllable to the next, the pitch
    // goes on from where it was; a long stretch without a mark is cut into phrases at
    // word boundaries; the pitch sinks through a phrase, steps down after a third tone,
    // and starts high again after a pause.
    void connectedSpeech_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrases");
        QTest::newRow("short enough for one phrase") << QStringLiteral("我们去公园散步吧") << QStringLiteral("我们去公园散步吧");
        QTest::newRow("marks make the phrases")
            << QStringLiteral("今天天气很好，我们去公园散步吧。") << QStringLiteral("今天天气很好 / 我们去公园散步吧");
        QTest::newRow("a stretch without marks")
            << QStringLiteral("今天天气很好我们一起去公园散步吧")
            << QStringLiteral("今天天气很好 / 我们一起去公园散步吧");
        QTest::newRow("a long sentence")
            << QStringLiteral("我们学校图书馆新买的那批关于中国古代历史和传统文化的书籍已经全部整理完毕"
                              "并且从下个星期一开始就可以免费借给全校所有的老师和同学们阅读了")
            << QString();
    }
    void connectedSpeech()
    {
        QFETCH(QString, text);
        QFETCH(QString, phrases);
        const QString said = phrasing(text);
        if (!phrases.isEmpty())
            QCOMPARE(said, phrases);
        const speech::ProsodyTable &t = speech::ProsodyTable::standard();
        for (const QString &phrase : said.split(QStringLiteral(" / "))) {
            qsizetype syllables = 0;
            for (const QChar c : phrase)
                syllables += c.script() == QChar::Script_Han;
            QVERIFY2(syllables <= t.longestPhrase && syllables >= t.shortestPhrase, qPrintable(said));
            QVERIFY2(!QStringView(u"的了们着过吗呢吧").contains(phrase.front()), qPrintable(said));
        }

        // Between two voiced sounds with nothing between them, the pitch steps by less
        // than a semitone.
        const MandarinProsody plan = planOf(text);
        for (qsizetype i = 2; i < plan.segments.size(); ++i) {
            const MandarinProsody::Segment &before = plan.segments[i - 2];
            const MandarinProsody::Segment &joint = plan.segments[i - 1];
            const MandarinProsody::Segment &after = plan.segments[i];
            const bool joined = joint.phoneme == u"_" && joint.ms == 0;
            if (!joined || before.pitch.isEmpty() || after.pitch.isEmpty())
                continue;
            const double step = 12.0 * std::log2(double(after.pitch.first().second) / before.pitch.last().second);
            QVERIFY2(std::abs(step) < 1.0, qPrintable(QStringLiteral("%1 st from %2 to %3 in %4")
                                                          .arg(step).arg(before.phoneme, after.phoneme, text)));
        }
    }

    void declinationDownstepAndReset()
    {
        // The first tones at the ends of words sink through a phrase; after the comma
        // they start again where the first phrase started.
        const QList<QList<double>> level = finalPitches(planOf(QStringLiteral("今天张三开车出发，今天张三开车出发")));
        QCOMPARE(level.size(), 16);
        QVERIFY(level[1].last() > level[3].last() + 0.3);
        QVERIFY(level[3].last() > level[5].last() + 0.3);
        QVERIFY(std::abs(level[9].last() - level[1].last()) < 0.5);
        // After a third tone the high tones are lower than after a fourth.
        const QList<QList<double>> afterThird = finalPitches(planOf(QStringLiteral("他买书包")));
        const QList<QList<double>> afterFourth = finalPitches(planOf(QStringLiteral("他卖书包")));
        QCOMPARE(afterThird.size(), 4);
        QCOMPARE(afterFourth.size(), 4);
        QVERIFY(afterThird[3].last() < afterFourth[3].last() - 0.5);
    }

    // Faster or slower, each tone reaches as much of its target: the pitch of every
    // final has the same shape at every rate.
    void tonesKeepTheirShapeAtEveryRate()
    {
        const QString text = QStringLiteral("你好，我们明天上午九点在学校门口见面吧。");
        const QList<QList<double>> normal = finalPitches(planOf(text));
        QVERIFY(normal.size() > 10);
        for (const int rate : {-10, 5, 10}) {
            const QList<QList<double>> other = finalPitches(planOf(text, rate));
            QCOMPARE(other.size(), normal.size());
            for (qsizetype i = 0; i < normal.size(); ++i)
                for (qsizetype k = 0; k < normal[i].size(); ++k)
                    QVERIFY2(std::abs(other[i][k] - normal[i][k]) < 0.5,
                             qPrintable(QStringLiteral("rate %1, final %2, point %3: %4 st against %5")
                                            .arg(rate).arg(i).arg(k).arg(other[i][k]).arg(normal[i][k])));
        }
    }

    // Through mbrola: the sound is as long as planned, and the words are told in
    // order, numbers and the Latin word each as one.
    void speaksAndTellsItsWords()
    {
        MbrolaSynthesizer cn1(espeakEnglish);
        QVERIFY(cn1.isAvailable());
        QCOMPARE(cn1.voices().size(), 1);
        QCOMPARE(cn1.voices()[0].displayName, QStringLiteral("Chinese (Mandarin, cn1, female)"));
        const QString text = QStringLiteral("今天是2024年5月1日，我用iPhone打电话。");
        std::vector<int16_t> pcm;
        QStringList words;
        QVERIFY(render(cn1, text, &pcm, &words));
        QCOMPARE(words, (QStringList{QStringLiteral("今天"), QStringLiteral("是"), QStringLiteral("2024年"),
                                     QStringLiteral("5"), QStringLiteral("月"), QStringLiteral("1"), QStringLiteral("日"), QStringLiteral("我"),
                                     QStringLiteral("用"), QStringLiteral("iPhone"), QStringLiteral("打电话")}));
        double energy = 0;
        for (int16_t s : pcm)
            energy += double(s) * s;
        QVERIFY(std::sqrt(energy / double(pcm.size())) > 500); // speech, not silence
        QVERIFY2(pcm.size() > 22050 * 3, qPrintable(QString::number(pcm.size())));

        // Prepared ahead, a text says the same samples and words; a prepared text that
        // is not the one asked for is passed over.
        const QString chinese = QStringLiteral("今天是2024年5月1日，我们去公园散步吧。");
        std::vector<int16_t> unprepared;
        QStringList unpreparedWords;
        QVERIFY(render(cn1, chinese, &unprepared, &unpreparedWords));
        for (const QString &ahead : {QStringLiteral("你好"), chinese}) {
            cn1.prepare(QStringLiteral("cn1"), 0, 0, ahead);
            std::vector<int16_t> again;
            QStringList wordsAgain;
            QVERIFY(render(cn1, chinese, &again, &wordsAgain));
            QVERIFY(again == unprepared);
            QCOMPARE(wordsAgain, unpreparedWords);
        }

        // A text of Latin words only is English from end to end; an empty one is silence.
        pcm.clear();
        QVERIFY(render(cn1, QStringLiteral("Hello"), &pcm));
        QVERIFY(pcm.size() > 22050 / 4);
        pcm.clear();
        QVERIFY(render(cn1, QString(), &pcm));
        QCOMPARE(pcm.size(), std::size_t(0));
    }

    // A stop ends the process at once; a pause (a sink that waits) loses nothing; a
    // process killed in the middle fails the text and the next one speaks.
    void stopPauseAndAKilledProcess()
    {
        MbrolaSynthesizer cn1(espeakEnglish);
        const QString text = QStringLiteral("春天来了，小草从地下探出头来，树枝上长出了嫩绿的叶子。"
                                            "孩子们在田野里奔跑，老人们坐在门前晒太阳，一切都充满了生机。");
        std::vector<int16_t> whole;
        QVERIFY(render(cn1, text, &whole));

        // Stop after the first second.
        std::size_t heard = 0;
        pid_t pid = -1;
        QElapsedTimer clock;
        QVERIFY(cn1.synthesize(QStringLiteral("cn1"), 0, text, [&](const int16_t *, std::size_t count) {
            heard += count;
            pid = cn1.runningPid();
            if (heard < 22050)
                return true;
            clock.start();
            return false;
        }));
        QVERIFY(clock.elapsed() < 100);
        QVERIFY(processGone(pid));
        QCOMPARE(cn1.runningPid(), -1);

        // A pause of a second in the middle: the same sound, sample for sample.
        std::vector<int16_t> paused;
        bool waited = false;
        QVERIFY(cn1.synthesize(QStringLiteral("cn1"), 0, text, [&](const int16_t *samples, std::size_t count) {
            paused.insert(paused.end(), samples, samples + count);
            if (!waited && paused.size() > 44100) {
                waited = true;
                QThread::msleep(1000);
            }
            return true;
        }));
        QVERIFY(paused == whole);

        // Killed in the middle: the text fails, cut short, and the next text is said.
        // mbrola runs far ahead of the sink into its roomy pipe (about 24 s of sound),
        // so the text is long enough that it is still speaking when it is killed; what
        // the pipe held is all that comes after.
        const QString longText = text.repeated(8);
        std::vector<int16_t> longWhole;
        QVERIFY(render(cn1, longText, &longWhole));
        std::size_t before = 0;
        bool killed = false;
        std::size_t afterKill = 0;
        QVERIFY(!cn1.synthesize(QStringLiteral("cn1"), 0, longText, [&](const int16_t *, std::size_t count) {
            (killed ? afterKill : before) += count;
            if (!killed && before > 22050) {
                pid = cn1.runningPid();
                ::kill(pid, SIGKILL);
                killed = true;
            }
            return true;
        }));
        QVERIFY(killed);
        QVERIFY2(before + afterKill < longWhole.size() / 2,
                 qPrintable(QStringLiteral("%1 + %2 of %3 samples").arg(before).arg(afterKill).arg(longWhole.size())));
        QVERIFY(processGone(pid));
        std::vector<int16_t> again;
        QVERIFY(render(cn1, text, &again));
        QVERIFY(again == whole);
    }

    // Without cn1 the voice is not listed and espeak-ng's Mandarin voice is the first;
    // with it, it comes first and is the one chosen. A database that goes away after
    // the listing fails the text instead of hanging.
    void listingWithAndWithoutCn1()
    {
        QTemporaryDir empty;
        MbrolaSynthesizer missing(espeakEnglish, empty.path());
        QVERIFY(!missing.isAvailable());
        QVERIFY(missing.voices().isEmpty());
        std::vector<int16_t> pcm;
        QVERIFY(!render(missing, QStringLiteral("你好"), &pcm));

        MbrolaSynthesizer present(espeakEnglish);
        speech::EspeakSynthesizer &espeak = speech::EspeakSynthesizer::instance();
        for (const bool withCn1 : {true, false}) {
            speech::ETextToSpeech engine({withCn1 ? static_cast<speech::Synthesizer *>(&present) : &missing, &espeak});
            engine.Create();
            QVERIFY(engine.IsReady());
            const QStringList voices = engine.GetVoices();
            if (withCn1) {
                QCOMPARE(voices[0], QStringLiteral("Chinese (Mandarin, cn1, female)"));
                QVERIFY(voices[1].contains(QStringLiteral("Mandarin")));
            } else {
                QVERIFY(!voices.contains(QStringLiteral("Chinese (Mandarin, cn1, female)")));
                QVERIFY(voices[0].contains(QStringLiteral("Mandarin")));
            }
            QCOMPARE(engine.currentVoice(), voices[0]);
            QVERIFY(engine.SetVoice(voices[1])); // both stay selectable
        }

        QTemporaryDir voices;
        QVERIFY(QDir(voices.path()).mkpath(QStringLiteral("cn1")));
        const QString link = voices.filePath(QStringLiteral("cn1/cn1"));
        QVERIFY(QFile::link(kDatabase, link));
        MbrolaSynthesizer going(espeakEnglish, voices.path());
        QVERIFY(going.isAvailable());
        QVERIFY(render(going, QStringLiteral("你好"), &pcm));
        QVERIFY(QFile::remove(link));
        // The process started for the next text has the database open already; the
        // one after it finds none, and its text fails at once.
        QElapsedTimer clock;
        clock.start();
        render(going, QStringLiteral("你好"), &pcm);
        QVERIFY(!render(going, QStringLiteral("你好"), &pcm));
        QVERIFY(clock.elapsed() < 5000);
    }

    // Exported into a WAVE file, mbrola writes its samples there itself, piece after
    // piece: the file holds the very samples the voice says, at full volume and at a
    // lower one. A file system too small for them fails the export.
    void exportIntoAWaveFile()
    {
        MbrolaSynthesizer cn1(espeakEnglish);
        // Several pieces' worth: the first is written into the file, those that follow
        // are rendered ahead into memory and copied.
        QString text;
        for (int i = 1; text.size() < 7000; ++i)
            text += QStringLiteral("第%1段：春天来了，小草从地下探出头来，树枝上长出了嫩绿的叶子。\n").arg(i);
        std::vector<int16_t> said;
        speech::TextChunker chunks(text, 2000, 4000);
        int pieces = 0;
        std::size_t firstPieceBytes = 0;
        for (; !chunks.atEnd(); ++pieces) {
            QVERIFY(render(cn1, chunks.next(), &said));
            if (pieces == 0)
                firstPieceBytes = said.size() * 2;
        }
        QVERIFY(pieces > 2);
        QTemporaryDir dir;
        for (const int volume : {100, 50}) {
            const QString path = dir.filePath(QStringLiteral("speech.wav"));
            QVERIFY(speech::renderToFile(cn1, QStringLiteral("cn1"), 0, volume, text, path));
            const WaveFile wave = WaveFile::read(path);
            QVERIFY(wave.valid);
            QCOMPARE(wave.sampleRate, MbrolaSynthesizer::kSampleRate);
            QCOMPARE(std::size_t(wave.data.size()), said.size() * 2);
            const auto *samples = reinterpret_cast<const int16_t *>(wave.data.constData());
            const double gain = speech::volumeGain(volume);
            // mbrola scales as it makes the samples, not after: at a lower volume they may
            // round otherwise than the player's (by 2 and 1% at most).
            const auto off = [&](std::size_t i) {
                const double expected = said[i] * gain;
                return std::abs(samples[i] - expected) > (volume == 100 ? 0.0 : 2.0 + 0.01 * std::abs(expected));
            };
            std::size_t i = 0;
            while (i < said.size() && !off(i))
                ++i;
            QVERIFY2(i == said.size(), qPrintable(QStringLiteral("volume %1, sample %2: %3, said %4")
                                                      .arg(volume).arg(i).arg(samples[i]).arg(said[i])));
        }

        // Stopped after the first piece: nothing rendered ahead outlives the export (the
        // process started ahead for speaking stays).
        const QList<pid_t> before = childProcesses("mbrola", true);
        int reports = 0;
        QVERIFY(!speech::renderToFile(cn1, QStringLiteral("cn1"), 0, 100, text, dir.filePath(QStringLiteral("stopped.wav")),
                                      [&](qsizetype, qsizetype) { return ++reports < 1; }));
        QCOMPARE(reports, 1);
        QCOMPARE(childProcesses("mbrola", true), before);
        const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System);
        QVERIFY(std::none_of(descriptors.begin(), descriptors.end(), [](const QFileInfo &fd) {
            return fd.symLinkTarget().contains(QStringLiteral("memfd:"));
        }));

        // A disk too small for the first piece, and one that holds the first piece but
        // not the second (which comes from memory).
        const QString mountPoint = dir.filePath(QStringLiteral("small"));
        for (const std::size_t size : {std::size_t(256 * 1024), firstPieceBytes * 3 / 2}) {
            const SmallFileSystem small(mountPoint, QString::number(size));
            if (!small.mounted())
                QSKIP("cannot mount a small file system here");
            QVERIFY2(!speech::renderToFile(cn1, QStringLiteral("cn1"), 0, 100, text, mountPoint + QStringLiteral("/speech.wav")),
                     qPrintable(QString::number(size)));
        }
    }
};

QTEST_GUILESS_MAIN(MbrolaVoiceTest)
#include "tst_mbrola_voice.moc"
