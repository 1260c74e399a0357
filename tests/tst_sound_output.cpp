// What the sound output plays, sample for sample: a PulseAudio daemon of the test's
// own plays, in real time, into a pipe sink of the voice's format (16 kHz, 16-bit, mono),
// so that its pipe gives back exactly the samples the engine handed over, with
// silence where nothing was played. (A null sink's monitor is not exact: it has
// already passed on what the sink renders again after a rewind.) The same text exported to a file is what should be heard: a
// pause in the middle, or a machine whose cores are both busy, may add silence but
// must neither lose nor repeat a sample.
#include "speech/synthesis/ETextToSpeech.h"
#include "support/FeedbackRecorder.h"
#include "support/SinkRecorder.h"
#include "support/SoundServer.h"
#include "support/WaveFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using speech::ETextToSpeech;

namespace {

// A diphone voice says a text with the same samples every time; the statistical
// voices (RMS, SLT) vary a little from one process to the next.
const QString kVoice = QStringLiteral("Flite Kal16 (English, US, male)");

SoundServer *g_server = nullptr;
QString g_pipe;

// The samples of a recording or a file with every zero sample left out: played
// audio with silence added anywhere gives the same sequence as the file.
std::vector<int16_t> soundOnly(const QByteArray &pcm)
{
    std::vector<int16_t> samples;
    const auto *s = reinterpret_cast<const int16_t *>(pcm.constData());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        if (s[i] != 0)
            samples.push_back(s[i]);
    return samples;
}

// The longest run of zero samples between the first and the last sound, in ms.
qint64 longestSilenceMs(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const int16_t *>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    qsizetype first = 0, last = n - 1;
    while (first < n && s[first] == 0)
        ++first;
    while (last > first && s[last] == 0)
        --last;
    qsizetype longest = 0, run = 0;
    for (qsizetype i = first; i <= last; ++i) {
        run = s[i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest * 1000 / SinkRecorder::kRate;
}

// Where the recording first differs from the file, for a failure message.
QString firstDifference(const std::vector<int16_t> &heard, const std::vector<int16_t> &file)
{
    std::size_t i = 0;
    while (i < heard.size() && i < file.size() && heard[i] == file[i])
        ++i;
    QString around;
    for (std::size_t j = i; j < i + 8 && j < heard.size() && j < file.size(); ++j)
        around += QStringLiteral(" %1/%2").arg(heard[j]).arg(file[j]);
    return QStringLiteral("%1 samples heard, %2 in the file, the same up to sample %3, then (heard/file)%4")
        .arg(heard.size()).arg(file.size()).arg(i).arg(around);
}

// Keeps both cores busy while it lives.
class BusyCores
{
public:
    BusyCores()
    {
        for (auto &hog : m_hogs)
            hog.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    }
    ~BusyCores()
    {
        for (auto &hog : m_hogs) {
            hog.kill();
            hog.waitForFinished(2000);
        }
    }

private:
    QProcess m_hogs[2];
};

} // namespace

class SoundOutputTest : public QObject
{
    Q_OBJECT

    // Speaks `text`, calling `during` once it is heard, and returns the recording of
    // the whole reading.
    QByteArray speakAndRecord(const QString &text, const std::function<void()> &during = {})
    {
        SinkRecorder sink;
        if (!sink.listen(g_pipe))
            return {};
        FeedbackRecorder label;
        m_engine->Speak(0, text, &label);
        if (!label.waitFor(1))
            return {};
        if (during)
            during();
        if (!label.waitFor(2, 60000))
            return {};
        QTest::qWait(300);
        return sink.audio(0, sink.positionMs());
    }

    QByteArray exported(const QString &text)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.wav"));
        if (!m_engine->SpeakToFile(0, text, path))
            return {};
        const WaveFile wave = WaveFile::read(path);
        return wave.sampleRate == SinkRecorder::kRate ? wave.data : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(g_server);
        m_engine = std::make_unique<ETextToSpeech>();
        m_engine->Create();
        QVERIFY(m_engine->SetVoice(kVoice));
    }
    void cleanupTestCase() { m_engine.reset(); }

    // Paused in the middle of a word for a second, then resumed: the sound goes on
    // from the first sample not yet heard.
    void resumeContinuesFromTheFirstSampleNotHeard()
    {
        const QString text = QStringLiteral("One two three four five six seven eight nine ten, eleven twelve "
                                            "thirteen fourteen fifteen.");
        const std::vector<int16_t> file = soundOnly(exported(text));
        QVERIFY(file.size() > 16000);
        const QByteArray recording = speakAndRecord(text, [&] {
            QTest::qWait(900);
            m_engine->Pause();
            QTest::qWait(1000);
            m_engine->Resume();
        });
        QVERIFY(!recording.isEmpty());
        QVERIFY2(longestSilenceMs(recording) >= 900, "no pause was heard");
        const std::vector<int16_t> heard = soundOnly(recording);
        QVERIFY2(heard == file, qPrintable(firstDifference(heard, file)));
    }

    // Both cores busy with other work: every sample is played, and no silence is
    // longer than the longest one the text has.
    void aBusyMachinePlaysWithoutGaps()
    {
        const QString text = QStringLiteral(
            "The quick brown fox jumps over the lazy dog, and the dog does not mind at all. "
            "Every morning the fox comes back, and every morning it jumps again, a little higher "
            "than the day before, while the dog watches from the warm doorstep of the old farm house "
            "and wonders why anyone would want to work so hard so early in the day.");
        const QByteArray file = exported(text);
        QVERIFY(!file.isEmpty());
        QByteArray recording;
        {
            BusyCores busy;
            recording = speakAndRecord(text);
        }
        QVERIFY(!recording.isEmpty());
        const std::vector<int16_t> heard = soundOnly(recording);
        const std::vector<int16_t> expected = soundOnly(file);
        QVERIFY2(heard == expected, qPrintable(firstDifference(heard, expected)));
        const qint64 gap = longestSilenceMs(recording), pause = longestSilenceMs(file);
        QVERIFY2(gap <= pause + 10, qPrintable(QStringLiteral("a silence of %1 ms heard, the longest in the file %2 ms")
                                                   .arg(gap).arg(pause)));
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
                       QStringLiteral("file=%1 format=s16le rate=16000 channels=1 use_system_clock_for_timing=yes").arg(g_pipe),
                       QStringLiteral("module-pipe-sink"));
    g_server = &server;
    qputenv("PULSE_SERVER", server.address().toUtf8());
    QCoreApplication application(argc, argv);
    if (!server.start()) {
        std::fprintf(stderr, "the test's own sound server did not start\n");
        return 1;
    }
    SoundOutputTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sound_output.moc"
