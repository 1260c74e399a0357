// Following the reading: the words each voice says, told where they are written in
// the text; and the engine telling each word when its sound comes out of the
// speaker. A PulseAudio daemon of the test's own plays, in real time, into a pipe
// sink of espeak-ng's format (22.05 kHz, 16-bit, mono), so that the pipe gives back
// the very samples the engine handed over: where each word's first sample was heard
// is read off the recording and set beside the moment its word was told.
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "speech/synthesis/FliteSynthesizer.h"
#include "support/FeedbackRecorder.h"
#include "support/SinkRecorder.h"
#include "support/SoundServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using speech::ETextToSpeech;
using speech::Synthesizer;

namespace {

const QString kMandarin = QStringLiteral("Chinese (Mandarin, latin as English)");
const QString kEnglish = QStringLiteral("English (America)");
constexpr int kEspeakRate = 22050;

QString g_pipe;

// What a synthesizer says of a text, all at once: its samples, and each word told
// with the number of samples handed over before it.
struct Said {
    std::vector<int16_t> samples;
    QStringList words;
    QList<QPair<qsizetype, qsizetype>> places;
    QList<qsizetype> before;
};

Said say(Synthesizer &synthesizer, const QString &voice, const QString &text)
{
    Said said;
    synthesizer.synthesize(
        voice, 0, text,
        [&](const int16_t *samples, std::size_t count) {
            said.samples.insert(said.samples.end(), samples, samples + count);
            return true;
        },
        [&](qsizetype start, qsizetype length) {
            said.words.append(text.mid(start, length));
            said.places.append({start, length});
            said.before.append(qsizetype(said.samples.size()));
        });
    return said;
}

Synthesizer *synthesizerOf(const QString &name)
{
    return name == QLatin1String("flite") ? static_cast<Synthesizer *>(&speech::FliteSynthesizer::instance())
                                          : &speech::EspeakSynthesizer::instance();
}

// The first and the last sample of a sound louder than a breath, or -1.
qsizetype firstLoud(const void *pcm, qsizetype n)
{
    const auto *s = static_cast<const int16_t *>(pcm);
    for (qsizetype i = 0; i < n; ++i)
        if (std::abs(int(s[i])) > 300)
            return i;
    return -1;
}

qsizetype lastLoud(const void *pcm, qsizetype n)
{
    const auto *s = static_cast<const int16_t *>(pcm);
    for (qsizetype i = n - 1; i >= 0; --i)
        if (std::abs(int(s[i])) > 300)
            return i;
    return -1;
}

// Records the engine's words as they come, with the moment each came.
struct HeardWords {
    QList<QPair<int, int>> words; // (-1, 0): no word heard any more
    QList<qint64> atNs;
    void connectTo(ETextToSpeech &engine, QObject *context)
    {
        QObject::connect(&engine, &ETextToSpeech::wordHeard, context, [this](int start, int length) {
            words.append({start, length});
            atNs.append(SinkRecorder::nowNs());
        });
    }
};

} // namespace

class FollowAlongTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<ETextToSpeech>();
        m_engine->Create();
        QVERIFY(m_engine->IsReady());
    }
    void cleanupTestCase() { m_engine.reset(); }

    // Every voice tells the words it says in their order, each as written (a number
    // or a word of several characters as one, in the reading's words for Chinese),
    // and each before its first sample.
    void eachVoiceTellsTheWordsItSays_data()
    {
        QTest::addColumn<QString>("synthesizer");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        const auto list = [](const char *words) { return QString::fromUtf8(words).split(u' '); };
        QTest::newRow("espeak-ng English") << "espeak-ng" << kEnglish
            << QStringLiteral("Hello wörld, this is 3.14 today. Second sentence.")
            << list("Hello wörld this is 3.14 today Second sentence");
        QTest::newRow("Mandarin with numbers and a Latin word") << "espeak-ng" << kMandarin
            << QStringLiteral("今天是2024年12月12日，气温-5℃，我用iPhone打电话给138-0000-1234。")
            << list("今天 是 2024年 12 月 12 日 气温 -5℃ 我 用 iPhone 打电话 给 138-0000-1234");
        QTest::newRow("Mandarin, traditional and full-width") << "espeak-ng" << kMandarin
            << QStringLiteral("銀行的同事說：３點半開會。")
            << list("銀行 的 同事 說 ３ 點 半 開會");
        QTest::newRow("mixed") << "espeak-ng" << kMandarin
            << QStringLiteral("我喜欢 Python programming 和 3.14。")
            << list("我 喜欢 Python programming 和 3.14");
        QTest::newRow("flite") << "flite" << QStringLiteral("kal16")
            << QStringLiteral("Hello world.\n\nIt is 3.14 today!  Don't \"quote\" me, (please) end")
            << list("Hello world It is 3.14 today Don't quote me please end");
    }
    void eachVoiceTellsTheWordsItSays()
    {
        QFETCH(QString, synthesizer);
        QFETCH(QString, voice);
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        const Said said = say(*synthesizerOf(synthesizer), voice, text);
        QCOMPARE(said.words.join(u' '), words.join(u' '));
        for (qsizetype i = 0; i < said.before.size(); ++i) {
            QVERIFY2(said.before[i] < qsizetype(said.samples.size()), "a word was told after the sound ended");
            QVERIFY(i == 0 || said.before[i] >= said.before[i - 1]);
        }
    }

    // Spoken aloud, each word is told once its first sample comes out of the
    // speaker, within 100 ms, in the order of the text; the end of the text then
    // says that no word is heard any more.
    void wordsAreToldWhenTheyAreHeard_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << kEnglish
            << QStringLiteral("The station opens at nine, and the first train leaves at 9:15 for the coast.");
        QTest::newRow("Chinese with numbers and a Latin word") << kMandarin
            << QStringLiteral("今天气温-5℃，我用iPhone给138-0000-1234打电话，说3.14元。");
        QTest::newRow("mixed") << kMandarin
            << QStringLiteral("下午三点，Maria 在 Google 开会，room 12 在二楼。");
    }
    void wordsAreToldWhenTheyAreHeard()
    {
        QFETCH(QString, voice);
        QFETCH(QString, text);
        QVERIFY(m_engine->SetVoice(voice));
        // espeak-ng's voices go by their names.
        const Said reference = say(speech::EspeakSynthesizer::instance(), voice, text);
        QVERIFY(!reference.words.isEmpty());

        SinkRecorder sink;
        sink.setRate(kEspeakRate);
        QVERIFY(sink.listen(g_pipe));
        FeedbackRecorder label;
        HeardWords heard;
        heard.connectTo(*m_engine, &label);
        m_engine->Speak(0, text, &label);
        QVERIFY(label.waitFor(2, 60000));
        QTest::qWait(200);
        const QByteArray recording = sink.audio(0, sink.positionMs());

        // espeak-ng's samples vary a little from one call to the next, and so, by a
        // few tens of ms, do its pauses: the synthesizer's own words are placed on
        // the recording from where the sound starts and from where it ends, and the
        // word is heard between the two places.
        const qsizetype recordingStart = firstLoud(recording.constData(), recording.size() / 2);
        const qsizetype referenceStart = firstLoud(reference.samples.data(), qsizetype(reference.samples.size()));
        const qsizetype recordingEnd = lastLoud(recording.constData(), recording.size() / 2);
        const qsizetype referenceEnd = lastLoud(reference.samples.data(), qsizetype(reference.samples.size()));
        QVERIFY(recordingStart >= 0 && referenceStart >= 0);
        const qsizetype fromStart = recordingStart - referenceStart;
        const qsizetype fromEnd = recordingEnd - referenceEnd;
        QVERIFY2(std::abs(fromEnd - fromStart) * 1000 / kEspeakRate <= 100,
                 qPrintable(QStringLiteral("the recording is %1 ms longer than the synthesizer's sound")
                                .arg((fromEnd - fromStart) * 1000 / kEspeakRate)));

        QVERIFY(!heard.words.isEmpty());
        QCOMPARE(heard.words.last(), qMakePair(-1, 0));
        QCOMPARE(heard.words.size() - 1, reference.places.size());
        QString late;
        for (qsizetype i = 0; i < reference.places.size(); ++i) {
            QCOMPARE(heard.words[i], qMakePair(int(reference.places[i].first), int(reference.places[i].second)));
            const qint64 earliestMs = (reference.before[i] + std::min(fromStart, fromEnd)) * 1000 / kEspeakRate;
            const qint64 latestMs = (reference.before[i] + std::max(fromStart, fromEnd)) * 1000 / kEspeakRate;
            const qint64 toldMs = sink.msAt(heard.atNs[i]);
            qInfo("%s: heard at %lld to %lld ms, told at %lld ms", qPrintable(reference.words[i]), earliestMs,
                  latestMs, toldMs);
            if (toldMs < earliestMs - 100 || toldMs > latestMs + 100)
                late += QStringLiteral(" %1 (told at %2 ms, heard at %3 ms)").arg(reference.words[i]).arg(toldMs).arg(earliestMs);
        }
        QVERIFY2(late.isEmpty(), qPrintable(QStringLiteral("told more than 100 ms from its sound:") + late));
    }

    // A pause keeps the word heard; stopping says none is any more, and nothing of
    // the stopped text is told after it.
    void pauseKeepsTheWordAndStopEndsIt()
    {
        QVERIFY(m_engine->SetVoice(kMandarin));
        SinkRecorder sink;
        sink.setRate(kEspeakRate);
        QVERIFY(sink.listen(g_pipe));
        FeedbackRecorder label;
        HeardWords heard;
        heard.connectTo(*m_engine, &label);
        const QString text = QStringLiteral("第一句话很长，我们慢慢地读下去。第二句话也很长，我们还是慢慢地读。"
                                            "第三句话同样很长，一直读到最后。");
        m_engine->Speak(0, text, &label);
        QVERIFY(QTest::qWaitFor([&] { return heard.words.size() >= 3; }, 20000));
        m_engine->Pause();
        QTest::qWait(300); // a word already in the speaker may still be told
        const qsizetype told = heard.words.size();
        QTest::qWait(1000);
        QCOMPARE(heard.words.size(), told);
        QVERIFY(heard.words.last().second > 0);
        m_engine->Resume();
        QVERIFY(QTest::qWaitFor([&] { return heard.words.size() > told; }, 5000));
        m_engine->Stop();
        QCOMPARE(heard.words.last(), qMakePair(-1, 0));
        const qsizetype atStop = heard.words.size();
        QTest::qWait(500);
        QCOMPARE(heard.words.size(), atStop);
    }

private:
    std::unique_ptr<ETextToSpeech> m_engine;
};

int main(int argc, char *argv[])
{
    // The server starts before the program connects to any: the output reads
    // PULSE_SERVER when it connects.
    QTemporaryDir folder;
    g_pipe = folder.filePath(QStringLiteral("speakers.pcm"));
    SoundServer server(folder.path(),
                       QStringLiteral("file=%1 format=s16le rate=%2 channels=1 use_system_clock_for_timing=yes")
                           .arg(g_pipe).arg(kEspeakRate),
                       QStringLiteral("module-pipe-sink"));
    qputenv("PULSE_SERVER", server.address().toUtf8());
    QCoreApplication application(argc, argv);
    if (!server.start()) {
        std::fprintf(stderr, "the test's own sound server did not start\n");
        return 1;
    }
    FollowAlongTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_follow_along.moc"
