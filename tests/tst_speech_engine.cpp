// The speech engine against real espeak-ng and the test session's PulseAudio daemon.
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "speech/synthesis/FileRenderer.h"
#include "speech/synthesis/Synthesizer.h"
#include "speech/synthesis/TextChunker.h"
#include "support/ChildProcesses.h"
#include "support/FeedbackRecorder.h"
#include "support/Pitch.h"
#include "support/SinkRecorder.h"
#include "support/WaveFile.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using speech::ETextToSpeech;

namespace {
// Voice names exactly as GetVoices lists them; SetVoice accepts only exact matches.
const QString kEnglish = QStringLiteral("English (America)");
const QString kFlite = QStringLiteral("Flite RMS (English, US, male)");
// The recorded Mandarin voice. The tests that use it skip where it is not listed, and said() gives
// it Chinese texts.
const QString kCn1 = QStringLiteral("Chinese (Mandarin, cn1, female)");

// How long sound may still be heard on the monitor after Pause or Stop. It includes
// what the daemon had already mixed and the recorder's own delay: 20 to 70 ms on an
// idle machine, more on a loaded one. A pause or stop that only stopped feeding the
// output, or let the text go on, is heard for far longer. Sanitizer builds run the
// worker several times slower.
#ifdef VOCARIM_SANITIZE
constexpr qint64 kHaltBoundMs = 400;
#else
constexpr qint64 kHaltBoundMs = 250;
#endif
// Long enough that Stop and Pause land while it is still being heard, with several seconds still
// to go.
const QString kLongText = QStringLiteral(
    "This sentence is long enough to be interrupted in the middle of being spoken aloud. "
    "It goes on for a while, so that stopping and pausing have something to act upon, "
    "and it keeps going for several more seconds after that, one word after another.");
} // namespace

// init and cleanup give each test function, and each data row, an engine of its own, so voice,
// volume and rate never carry over between them.
class SpeechEngineTest : public QObject
{
    Q_OBJECT

    static void voiceColumn()
    {
        // Data shared by the tests that run once per voice. A row whose voice GetVoices does not
        // list is skipped by the test itself.
        QTest::addColumn<QString>("voice");
        QTest::newRow("espeak-ng") << kEnglish;
        QTest::newRow("flite") << kFlite;
        QTest::newRow("mbrola cn1") << kCn1; // where installed; the test set-up installs it
    }

    // The texts of the tests as the voice's language has them: the recorded Mandarin
    // voice says the Chinese, which its English voice would otherwise say.
    static QString said(const QString &voice, const QString &english)
    {
        // Every voice other than cn1 reads the English as given.
        if (voice != kCn1)
            return english;
        static const QHash<QString, QString> chinese{
            {kLongText, QStringLiteral("这个句子很长，长到可以在读的中间被打断。它会继续读上一阵子，让停止和暂停有事可做，"
                                       "然后再读好几秒钟，一个词接着一个词。")},
            {QStringLiteral("One."), QStringLiteral("一。")},
            {QStringLiteral("Two."), QStringLiteral("二。")},
            {QStringLiteral("Queued one."), QStringLiteral("排队的第一句。")},
            {QStringLiteral("Queued two."), QStringLiteral("排队的第二句。")},
            {QStringLiteral("Again."), QStringLiteral("再来一次。")},
            {QStringLiteral("Can you hear me now?"), QStringLiteral("你现在听得见我吗？")},
        };
        // A text missing from the table falls back to its English, so a new test text without a
        // translation still runs.
        return chinese.value(english, english);
    }

private slots:
    void init()
    {
        m_engine = std::make_unique<ETextToSpeech>();
        m_engine->Create();
        // Every test starts from an engine that Create has made ready.
        QVERIFY(m_engine->IsReady());
    }
    void cleanup() { m_engine.reset(); }

    void createPicksMandarinAndListsEnglishSecond()
    {
        const QStringList voices = m_engine->GetVoices();
        // The count is printed on failure, so a missing voice package shows up as a short list.
        QVERIFY2(voices.size() > 100, qPrintable(QString::number(voices.size())));
        // The best Mandarin voice first (the recorded one where installed), then the
        // clearest English voice, which a user copies from the list to switch to
        // English, then the other Mandarin voices.
        QVERIFY(voices[0].contains(QLatin1String("Mandarin")));
        if (QFile::exists(QStringLiteral("/usr/share/mbrola/cn1/cn1")))
            QCOMPARE(voices[0], kCn1);
        QCOMPARE(voices[1], kFlite);
        QVERIFY(voices[2].contains(QLatin1String("Mandarin")));
        for (const char *name : {"Flite SLT (English, US, female)", "Flite Kal16 (English, US, male)",
                                 "Flite AWB (English, Scottish, male)", "Flite Kal (English, US, male, 8 kHz)"})
            QVERIFY2(voices.contains(QString::fromUtf8(name)), name);
        QVERIFY(voices.contains(kEnglish));
        QCOMPARE(m_engine->currentVoice(), voices[0]);
        // Putting the list into a set removes duplicates, so equal sizes mean no name appears
        // twice.
        QCOMPARE(QSet<QString>(voices.begin(), voices.end()).size(), voices.size()); // unique
        QCOMPARE(m_engine->volume(), 100);
        QCOMPARE(m_engine->rate(), 0);

        // A second Create changes nothing.
        QVERIFY(m_engine->SetVoice(kEnglish));
        // The voice chosen before the second Create must survive it, together with the whole list.
        m_engine->Create();
        QCOMPARE(m_engine->currentVoice(), kEnglish);
        QCOMPARE(m_engine->GetVoices(), voices);
    }

    void setVoiceMatchesExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << kEnglish << true;
        QTest::newRow("letter case") << QStringLiteral("english (america)") << false;
        QTest::newRow("trailing space") << kEnglish + QLatin1Char(' ') << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other platform's name") << QStringLiteral("Microsoft Lili - Chinese (China)") << false;
    }
    void setVoiceMatchesExactly()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QString before = m_engine->currentVoice();
        // SetVoice's return value says whether the name was accepted. A rejected name must leave
        // currentVoice at the voice it had before the call.
        QCOMPARE(m_engine->SetVoice(name), accepted);
        QCOMPARE(m_engine->currentVoice(), accepted ? name : before);
    }

    void rangesOfVolumeAndRate_data()
    {
        QTest::addColumn<bool>("isVolume");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("accepted");
        // The rows straddle each end: volume accepts 0 to 100 and rate accepts -10 to 10, both
        // inclusive.
        QTest::newRow("volume -1") << true << -1 << false;
        QTest::newRow("volume 0") << true << 0 << true;
        QTest::newRow("volume 100") << true << 100 << true;
        QTest::newRow("volume 101") << true << 101 << false;
        QTest::newRow("rate -11") << false << -11 << false;
        QTest::newRow("rate -10") << false << -10 << true;
        QTest::newRow("rate 10") << false << 10 << true;
        QTest::newRow("rate 11") << false << 11 << false;
    }
    void rangesOfVolumeAndRate()
    {
        QFETCH(bool, isVolume);
        QFETCH(int, value);
        QFETCH(bool, accepted);
        // Known non-default values are set first, so a rejected value is seen to leave both
        // settings alone and an accepted one to change only its own. For example, "volume 101"
        // returns false with volume still 50 and rate still 3.
        m_engine->SetVolume(50);
        m_engine->SetRate(3);
        QCOMPARE(isVolume ? m_engine->SetVolume(value) : m_engine->SetRate(value), accepted);
        QCOMPARE(m_engine->volume(), isVolume && accepted ? value : 50);
        QCOMPARE(m_engine->rate(), !isVolume && accepted ? value : 3);
    }

    void rateScalesSpeakingTime_data() { voiceColumn(); }
    void rateScalesSpeakingTime()
    {
        QFETCH(QString, voice);
        if (!m_engine->GetVoices().contains(voice))
            QSKIP("the voice is not installed");
        // 0 is the voice's own rate; the ends are markedly slower and faster.
        QTemporaryDir dir;
        QVERIFY(m_engine->SetVoice(voice));
        // Exports the long text at the given rate and measures the file's data in bytes. Within
        // one voice the format is fixed, so this grows with speaking time.
        auto duration = [&](int rate) {
            m_engine->SetRate(rate);
            const QString path = dir.filePath(QStringLiteral("r%1.wav").arg(rate));
            m_engine->SpeakToFile(0, said(voice, kLongText), path);
            return WaveFile::read(path).data.size();
        };
        const qint64 slow = duration(-10), normal = duration(0), fast = duration(10);
        // With normal at 200000 bytes, slow must exceed 300000 bytes and fast must stay below
        // 100000 bytes.
        QVERIFY2(slow > normal * 3 / 2, qPrintable(QStringLiteral("%1 %2").arg(slow).arg(normal)));
        QVERIFY2(fast * 2 < normal, qPrintable(QStringLiteral("%1 %2").arg(fast).arg(normal)));
    }

    void exportIsRiffWaveInTheVoicesFormat()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("a.wav"));
        // There is no SetVoice, so the export uses the voice Create picked, with Chinese and
        // English in one text.
        QVERIFY(m_engine->SpeakToFile(0, QStringLiteral("你好，世界。Hello."), wav));
        const WaveFile wave = WaveFile::read(wav);
        QVERIFY(wave.valid);
        // Format 1 is plain PCM in the RIFF header: mono, 22050 Hz, 16 bits.
        QCOMPARE(wave.format, 1);
        QCOMPARE(wave.channels, 1);
        QCOMPARE(wave.sampleRate, 22050);
        QCOMPARE(wave.bitsPerSample, 16);
        QVERIFY(wave.voicedMs() > 500);
    }

    void exportReplacesAFileAndReportsFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.wav"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A 1 MiB file of filler, so an export that kept or appended to the old content would be
        // at least that large.
        old.write(QByteArray(1 << 20, 'x'));
        old.close();
        QVERIFY(m_engine->SpeakToFile(0, QString(), path)); // an empty text still makes a file
        const WaveFile wave = WaveFile::read(path);
        QVERIFY(wave.valid);
        QVERIFY(wave.data.size() < (1 << 20));
        // A path into a folder that does not exist must make the export fail.
        QVERIFY(!m_engine->SpeakToFile(0, QStringLiteral("x"), dir.filePath(QStringLiteral("no/such/folder.wav"))));
        // A first argument of 1 is refused even for a valid path.
        QVERIFY(!m_engine->SpeakToFile(1, QStringLiteral("x"), path)); // only plain text
    }

    void markupIsReadAsText()
    {
        // Tags and espeak-ng's phoneme brackets are words to read, not instructions:
        // a three-second break tag is spoken, not kept silent.
        QTemporaryDir dir;
        QVERIFY(m_engine->SetVoice(kEnglish));
        const QString path = dir.filePath(QStringLiteral("m.wav"));
        // The literal is split after \x01 because a C++ hex escape takes every hex digit that
        // follows it; unsplit, "20" would become part of the escape.
        m_engine->SpeakToFile(0, QStringLiteral("<break time=\"3s\"/>[[h@l'oU]]\x01" "20S"), path);
        const WaveFile wave = WaveFile::read(path);
        QVERIFY(wave.voicedMs() > 1000);
    }

    void feedbackComesInOrderToTheLatestLabel_data() { voiceColumn(); }
    void feedbackComesInOrderToTheLatestLabel()
    {
        QFETCH(QString, voice);
        if (!m_engine->GetVoices().contains(voice))
            QSKIP("the voice is not installed");
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_engine->SetVoice(voice));
        FeedbackRecorder first, latest;
        QVERIFY(m_engine->Speak(0, said(voice, QStringLiteral("One.")), &first));
        QVERIFY(m_engine->Speak(0, said(voice, QStringLiteral("Two.")), &latest));
        QVERIFY(latest.waitFor(4));
        // The extra 300 ms catches any report arriving after the fourth.
        QTest::qWait(300);
        // Every report goes to the latest label: 1 as each text starts, 2 as it ends, for both
        // texts in order.
        QCOMPARE(latest.kinds, (QList<int>{1, 2, 1, 2}));
        QVERIFY(first.kinds.isEmpty());
    }

    void feedbackToADeletedLabelIsDropped()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_engine->SetVoice(kEnglish));
        auto *label = new FeedbackRecorder;
        QVERIFY(m_engine->Speak(0, QStringLiteral("Gone."), label));
        // The label is deleted while its text is still queued or playing.
        delete label;
        FeedbackRecorder next;
        QVERIFY(m_engine->Speak(0, QStringLiteral("Here."), &next));
        // Reports for both texts arrive at the live label, and nothing reaches the deleted one.
        QVERIFY(next.waitFor(4)); // both texts report, now to the live label
    }

    void stopDropsQueuedTextsAndSilences_data() { voiceColumn(); }
    void stopDropsQueuedTextsAndSilences()
    {
        QFETCH(QString, voice);
        if (!m_engine->GetVoices().contains(voice))
            QSKIP("the voice is not installed");
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_engine->SetVoice(voice));
        SinkRecorder sink;
        QVERIFY(sink.start());
        FeedbackRecorder label;
        // Three texts are queued. Only the first is heard before Stop, which must drop the two
        // waiting behind it.
        QVERIFY(m_engine->Speak(0, said(voice, kLongText), &label));
        QVERIFY(m_engine->Speak(0, said(voice, QStringLiteral("Queued one.")), &label));
        QVERIFY(m_engine->Speak(0, said(voice, QStringLiteral("Queued two.")), &label));
        QVERIFY(label.waitFor(1));
        // Stopped once it is heard: flite's voices make a whole sentence before their
        // first sample, which takes a loaded machine far longer than an idle one.
        QVERIFY(QTest::qWaitFor([&] { return sink.voicedMs(0, sink.positionMs()) > 200; }, 10000));
        // The stop time is taken on the recorder's own clock, so the tail after it is measured in
        // the same timeline as the sound.
        const qint64 stopAt = sink.positionMs();
        QVERIFY(m_engine->Stop());
        // 1500 ms leaves time for a queued text to start, had Stop not dropped it.
        QTest::qWait(1500);
        QCOMPARE(label.kinds, QList<int>{1}); // no report for the cut text, none for the dropped ones
        // The last voiced moment after the stop, minus the stop time, must fall within
        // kHaltBoundMs.
        QVERIFY2(sink.lastVoicedMs(stopAt, sink.positionMs()) - stopAt <= kHaltBoundMs,
                 qPrintable(QString::number(sink.lastVoicedMs(stopAt, sink.positionMs()) - stopAt)));

        // Speaking again after a stop works and reports only the new text.
        QVERIFY(m_engine->Speak(0, said(voice, QStringLiteral("Again.")), &label));
        QVERIFY(label.waitFor(3));
        QTest::qWait(300);
        // The cut text's 1 stays in kinds, and the new text adds its own 1 and 2.
        QCOMPARE(label.kinds, (QList<int>{1, 1, 2}));
    }

    void pauseHaltsAtOnceAndResumeContinues_data() { voiceColumn(); }
    void pauseHaltsAtOnceAndResumeContinues()
    {
        QFETCH(QString, voice);
        if (!m_engine->GetVoices().contains(voice))
            QSKIP("the voice is not installed");
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_engine->SetVoice(voice));
        SinkRecorder sink;
        QVERIFY(sink.start());
        // A text of its own, counting, is used rather than said(), and read once in full and once
        // with a pause.
        const QString text = voice == kCn1 ? QStringLiteral("一二三四五六七八九十，十一十二十三十四十五，十六十七十八十九二十。")
                                           : QStringLiteral("One two three four five six seven eight nine ten, eleven twelve thirteen "
                                                            "fourteen fifteen, sixteen seventeen eighteen nineteen twenty.");

        // Uninterrupted, for reference.
        FeedbackRecorder plain;
        // The uninterrupted reading gives the voiced duration that the paused reading must match.
        qint64 from = sink.positionMs();
        QVERIFY(m_engine->Speak(0, text, &plain));
        QVERIFY(plain.waitFor(2));
        QTest::qWait(300);
        const qint64 reference = sink.voicedMs(from, sink.positionMs());
        QVERIFY(reference > 1000);

        // With a pause in the middle.
        FeedbackRecorder label;
        from = sink.positionMs();
        QVERIFY(m_engine->Speak(0, text, &label));
        QVERIFY(label.waitFor(1));
        // The pause lands about 900 ms after the text is first reported.
        QTest::qWait(900);
        const qint64 pauseAt = sink.positionMs();
        QVERIFY(m_engine->Pause());
        // The pause lasts 1500 ms, long enough that a text which kept going would be heard well
        // past the bound.
        QTest::qWait(1500);
        const qint64 resumeAt = sink.positionMs();
        const qint64 tail = sink.lastVoicedMs(pauseAt, resumeAt) - pauseAt;
        QVERIFY2(tail <= kHaltBoundMs, qPrintable(QStringLiteral("sound went on %1 ms after the pause").arg(tail)));
        // While paused, the text must not report its end.
        QCOMPARE(label.kinds, QList<int>{1});
        QVERIFY(m_engine->Resume());
        QVERIFY(label.waitFor(2));
        QTest::qWait(300);
        const qint64 afterResume = sink.voicedMs(resumeAt, sink.positionMs());
        QVERIFY2(afterResume > 300, qPrintable(QStringLiteral("%1 ms voiced after resuming, %2 ms in all without a pause")
                                                   .arg(afterResume).arg(reference)));
        // Nothing lost and nothing repeated: as much voiced sound as without a pause.
        const qint64 paused = sink.voicedMs(from, sink.positionMs());
        // For example, with a 3200 ms reference the paused reading must have 3050 to 3350 ms
        // voiced; words lost or repeated at the pause would move it further.
        QVERIFY2(std::abs(paused - reference) <= 150,
                 qPrintable(QStringLiteral("%1 ms voiced with a pause, %2 ms without").arg(paused).arg(reference)));
    }

    void pauseStaysInForceAfterStop()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_engine->SetVoice(kEnglish));
        FeedbackRecorder label;
        QVERIFY(m_engine->Speak(0, kLongText, &label));
        QVERIFY(label.waitFor(1));
        QVERIFY(m_engine->Pause());
        // Stop while paused ends the current text but keeps the pause.
        QVERIFY(m_engine->Stop());
        // A text queued after the stop must wait until Resume, so no new 1 appears during the
        // second that follows.
        QVERIFY(m_engine->Speak(0, QStringLiteral("Held."), &label));
        QTest::qWait(1000);
        QCOMPARE(label.kinds, QList<int>{1}); // held by the pause
        QVERIFY(m_engine->Resume());
        QVERIFY(label.waitFor(3));
        QTest::qWait(200);
        // The cut text's 1, then the held text's 1 and 2 once Resume releases it.
        QCOMPARE(label.kinds, (QList<int>{1, 1, 2}));
    }

    void volumeZeroIsSilence_data() { voiceColumn(); }
    void volumeZeroIsSilence()
    {
        QFETCH(QString, voice);
        if (!m_engine->GetVoices().contains(voice))
            QSKIP("the voice is not installed");
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_engine->SetVoice(voice));
        SinkRecorder sink;
        QVERIFY(sink.start());
        // Speak's and waitFor's results are ignored here, so a text that never played shows up as
        // a peak of 0 at full volume and fails the second check.
        auto speakAndMeasure = [&](int volume) {
            m_engine->SetVolume(volume);
            FeedbackRecorder label;
            const qint64 from = sink.positionMs();
            m_engine->Speak(0, said(voice, QStringLiteral("Can you hear me now?")), &label);
            label.waitFor(2);
            QTest::qWait(300);
            return sink.peak(from, sink.positionMs());
        };
        // At volume 0 the peak must be exactly 0, not just quiet.
        QCOMPARE(speakAndMeasure(0), 0);
        QVERIFY(speakAndMeasure(100) > 3000);
    }

    // A pitch of -10..10 moves each voice's pitch, heard in its samples (flite's
    // statistical voices take theirs from their models and have none).
    void pitchMovesTheVoice_data()
    {
        // The synthesizer is looked up by name, and voiceId is that synthesizer's own id, not a
        // name from GetVoices.
        QTest::addColumn<QString>("synthesizer");
        QTest::addColumn<QString>("voiceId");
        QTest::addColumn<QString>("text");
        QTest::newRow("espeak-ng") << "espeak-ng" << "English (America)" << "Hello there, how are you doing today?";
        QTest::newRow("espeak-ng Mandarin") << "espeak-ng" << "Chinese (Mandarin, latin as English)" << "今天天气很好。";
        QTest::newRow("flite diphone voice") << "flite" << "kal" << "Hello there, how are you doing today?";
        QTest::newRow("mbrola cn1") << "mbrola" << "cn1" << "今天天气很好，我们去公园散步。";
    }
    void pitchMovesTheVoice()
    {
        QFETCH(QString, synthesizer);
        QFETCH(QString, voiceId);
        QFETCH(QString, text);
        // The synthesizer is called directly, outside ETextToSpeech, so only its pitch handling is
        // measured.
        speech::Synthesizer *voice = speech::findSynthesizer(synthesizer);
        QVERIFY(voice);
        if (!voice->isAvailable())
            QSKIP("the voice is not installed");
        const int sampleRate = voice->sampleRate(voiceId);
        auto medianF0 = [&](int pitch) {
            std::vector<int16_t> pcm;
            voice->synthesize(voiceId, 0, pitch, text, [&](const int16_t *samples, std::size_t count) {
                // Every chunk of samples is appended, so the median is taken over the whole
                // rendering.
                pcm.insert(pcm.end(), samples, samples + count);
                return true;
            }, {});
            return medianPitchHz(pcm.data(), pcm.size(), sampleRate);
        };
        const double low = medianF0(-10), normal = medianF0(0), high = medianF0(10);
        const QString figures = QStringLiteral("%1 %2 %3 Hz").arg(low).arg(normal).arg(high);
        QVERIFY2(low > 0 && low < normal && normal < high, qPrintable(figures));
        // For example, with low at 100 Hz, high must exceed 140 Hz.
        QVERIFY2(high / low > 1.4, qPrintable(figures)); // about an octave between the ends
    }

    // espeak-ng's sound reaches the file whole and in order however it is passed on
    // (its first moment at once, the rest in larger pieces): the export of several
    // seconds of English holds exactly the samples of espeak-ng's own command line.
    void espeakExportHoldsTheSamplesOfItsCommandLine()
    {
        const QString text = QStringLiteral(
            "The morning train left the station a little after seven. Dr. Lee will see you at half past "
            "three in room 214, on the second floor. Please remember to save your work before you close "
            "the program; unsaved changes cannot be recovered.");
        QTemporaryDir dir;
        QVERIFY(m_engine->SetVoice(kEnglish));
        const QString ours = dir.filePath(QStringLiteral("ours.wav"));
        QVERIFY(m_engine->SpeakToFile(0, text, ours));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"),
                                                   dir.filePath(QStringLiteral("theirs.wav")), text});
        // The command line gets 30 seconds and must exit with code 0 before its file is read.
        QVERIFY(espeak.waitForFinished(30000) && espeak.exitCode() == 0);
        const WaveFile a = WaveFile::read(ours), b = WaveFile::read(dir.filePath(QStringLiteral("theirs.wav")));
        QVERIFY(a.valid && b.valid);
        QCOMPARE(a.sampleRate, b.sampleRate);
        // a.sampleRate * 2 * 5 bytes is five seconds of 16-bit mono, which is 220500 bytes at
        // 22050 Hz.
        QVERIFY2(a.data.size() > a.sampleRate * 2 * 5, qPrintable(QString::number(a.data.size()))); // several seconds
        // The data chunks are compared byte for byte, not just by length.
        QVERIFY2(a.data == b.data, qPrintable(QStringLiteral("%1 bytes, espeak-ng %2").arg(a.data.size()).arg(b.data.size())));
    }

    // A text of several pieces: the first is said by the export's own copy of the
    // library, those after it meanwhile by two others, in turns. The file is the same
    // at every export and holds every piece (as long as espeak-ng's own file, within a
    // few ms a piece); a stopped export leaves none of the other copies running.
    void espeakExportOfSeveralPieces()
    {
        speech::EspeakSynthesizer &espeak = speech::EspeakSynthesizer::instance();
        // The voice id is found by scanning for the en-us language; if several match, the last one
        // found is used.
        QString voice;
        for (const speech::VoiceInfo &info : espeak.voices())
            if (info.language == u"en-us")
                voice = info.id;
        QVERIFY(!voice.isEmpty());
        QString text;
        // Numbered paragraphs are added until the text reaches at least 9000 characters.
        for (int i = 1; text.size() < 9000; ++i)
            text += QStringLiteral("Paragraph %1. The morning train left the station a little after seven, "
                                   "and the passengers read their papers. ").arg(i);
        const int pieces = [&] {
            // Counts the pieces TextChunker cuts with bounds 2000 and 4000. The count serves only
            // to require more than two pieces and to scale the duration tolerance.
            speech::TextChunker chunks(text, 2000, 4000);
            int n = 0;
            for (; !chunks.atEnd(); ++n)
                chunks.next();
            return n;
        }();
        QVERIFY(pieces > 2);

        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.wav")), again = dir.filePath(QStringLiteral("again.wav"));
        QVERIFY(m_engine->SetVoice(kEnglish));
        QVERIFY(m_engine->SpeakToFile(0, text, first));
        QVERIFY(m_engine->SpeakToFile(0, text, again));
        const WaveFile ours = WaveFile::read(first);
        QVERIFY(ours.valid);
        // Two exports of the same text must give identical samples, whichever copy of the library
        // read each piece.
        QVERIFY(ours.data == WaveFile::read(again).data);

        QFile textFile(dir.filePath(QStringLiteral("text.txt")));
        // The text goes to espeak-ng through a file with -f.
        QVERIFY(textFile.open(QIODevice::WriteOnly) && textFile.write(text.toUtf8()) > 0);
        textFile.close();
        const QString theirsPath = dir.filePath(QStringLiteral("theirs.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"),
                                                                 QStringLiteral("-f"), textFile.fileName(),
                                                                 QStringLiteral("-w"), theirsPath}),
                 0);
        const WaveFile theirs = WaveFile::read(theirsPath);
        // Seconds are data bytes divided by 2 bytes a sample and by the sample rate.
        const double seconds = double(ours.data.size()) / 2 / ours.sampleRate;
        const double theirSeconds = double(theirs.data.size()) / 2 / theirs.sampleRate;
        // The tolerance is 0.05 s per piece; for example, four pieces allow 0.2 s of difference.
        QVERIFY2(std::abs(seconds - theirSeconds) < 0.05 * pieces,
                 qPrintable(QStringLiteral("%1 s, espeak-ng %2 s").arg(seconds).arg(theirSeconds)));

        // Child processes named vocarim-espeak are recorded before the stopped export and compared
        // afterwards.
        const QList<pid_t> before = childProcesses("vocarim-espeak", true);
        // The progress callback returns false, so renderToFile stops the export and returns false.
        QVERIFY(!speech::renderToFile(espeak, voice, 0, 100, text, dir.filePath(QStringLiteral("stopped.wav")),
                                      [](qsizetype, qsizetype) { return false; }));
        QCOMPARE(childProcesses("vocarim-espeak", true), before);
    }

    void fliteExportsInItsOwnFormat_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("rate");
        // Each flite voice exports at its own rate, 16000 or 8000 Hz, not at espeak-ng's 22050.
        QTest::newRow("rms") << kFlite << 16000;
        QTest::newRow("kal") << QStringLiteral("Flite Kal (English, US, male, 8 kHz)") << 8000;
        QTest::newRow("slt") << QStringLiteral("Flite SLT (English, US, female)") << 16000;
    }
    void fliteExportsInItsOwnFormat()
    {
        QFETCH(QString, voice);
        if (!m_engine->GetVoices().contains(voice))
            QSKIP("the voice is not installed");
        QFETCH(int, rate);
        QTemporaryDir dir;
        QVERIFY(m_engine->SetVoice(voice));
        const QString path = dir.filePath(QStringLiteral("f.wav"));
        QVERIFY(m_engine->SpeakToFile(0, QStringLiteral("Hello from flite."), path));
        const WaveFile wave = WaveFile::read(path);
        QVERIFY(wave.valid);
        QCOMPARE(wave.sampleRate, rate);
        QVERIFY(wave.voicedMs() > 500);
        // The text's first word is heard at once: flite's opening pause of about
        // 200 ms is not kept.
        const qint64 lead = wave.silentLeadMs(300);
        QVERIFY2(lead >= 0 && lead < 60, qPrintable(QString::number(lead)));
        // Chinese characters are nothing flite can say: skipped, never a crash.
        QVERIFY(m_engine->SpeakToFile(0, QStringLiteral("你好，世界"), path));
        QVERIFY(WaveFile::read(path).valid);
        // The Chinese export still gives a valid file, but with no voiced sound at all.
        QCOMPARE(WaveFile::read(path).voicedMs(), 0);
    }

    void eachTextKeepsTheVoiceItWasQueuedWith()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        SinkRecorder sink;
        QVERIFY(sink.start());
        FeedbackRecorder label;
        QVERIFY(m_engine->SetVoice(kEnglish));
        // The voice is switched between queuing the texts; each text must keep the voice set when
        // it was queued.
        QVERIFY(m_engine->Speak(0, QStringLiteral("First, from espeak."), &label));
        QVERIFY(m_engine->SetVoice(kFlite));
        QVERIFY(m_engine->Speak(0, QStringLiteral("Second, from flite."), &label));
        QVERIFY(m_engine->Speak(0, QStringLiteral("你好"), &label)); // flite skips it, reports all the same
        QVERIFY(label.waitFor(6));
        QTest::qWait(300);
        // Three texts, each reporting 1 then 2; the one flite cannot say reports too.
        QCOMPARE(label.kinds, (QList<int>{1, 2, 1, 2, 1, 2}));
        // Both texts were heard: each voice's sound, one after the other.
        QVERIFY(sink.voicedMs(0, sink.positionMs()) > 1200);
    }

    void destroyEndsSpeakingAndEveryOperationFails()
    {
        FeedbackRecorder label;
        // Speak's result is ignored; the text only needs to be under way when Destroy comes.
        m_engine->Speak(0, kLongText, &label);
        QTest::qWait(200);
        m_engine->Destroy();
        QVERIFY(!m_engine->IsReady());
        QVERIFY(!m_engine->Speak(0, QStringLiteral("x"), &label));
        QVERIFY(!m_engine->Stop());
        QVERIFY(!m_engine->SetVoice(kEnglish));
        // After Destroy, GetVoices returns a list holding one empty string.
        QCOMPARE(m_engine->GetVoices(), QStringList{QString()});
        const qsizetype reports = label.kinds.size();
        QTest::qWait(500);
        // No report may arrive in the 500 ms after Destroy.
        QCOMPARE(label.kinds.size(), reports);
    }

private:
    // Made fresh in init and released in cleanup, including after a Destroy.
    std::unique_ptr<ETextToSpeech> m_engine;
};

QTEST_GUILESS_MAIN(SpeechEngineTest)
#include "tst_speech_engine.moc"
