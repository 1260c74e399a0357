// The engine and the program when no voice can be made (espeak-ng's data missing, and
// flite left out: its voices are built into its libraries) or no sound output can be
// opened. CTest runs this twice, once for each situation.
#include "app/AppState.h"
#include "reader/ReaderWindow.h"
#include "speech/dictation/ESpeechReco.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "speech/training/TrainingWizard.h"
#include "support/FeedbackRecorder.h"
#include "support/ModalAnswer.h"
#include "support/WaveFile.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using speech::ETextToSpeech;

class SpeechUnavailableTest : public QObject
{
    Q_OBJECT

    bool noVoice() const { return qEnvironmentVariable("VOCARIM_TEST_CASE") == QLatin1String("no-voice"); }

private slots:
    void everyOperationFailsWithoutAVoice()
    {
        if (!noVoice())
            QSKIP("for the run without espeak-ng data");
        ETextToSpeech engine({&speech::EspeakSynthesizer::instance()});
        engine.Create();
        QVERIFY(!engine.IsReady());
        FeedbackRecorder label;
        QVERIFY(!engine.Speak(0, QStringLiteral("x"), &label));
        QVERIFY(!engine.Stop());
        QVERIFY(!engine.Pause());
        QVERIFY(!engine.Resume());
        QVERIFY(!engine.SetVolume(50));
        QVERIFY(!engine.SetRate(0));
        QVERIFY(!engine.SetVoice(QString()));
        QCOMPARE(engine.GetVoices(), QStringList{QString()});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.wav"));
        QVERIFY(!engine.SpeakToFile(0, QStringLiteral("x"), path));
        QVERIFY(!QFile::exists(path));
        QTest::qWait(300);
        QVERIFY(label.kinds.isEmpty());
    }

    void theReaderWindowShowsTheFailureText()
    {
        if (!noVoice())
            QSKIP("for the run without espeak-ng data");
        app::AppState state;
        state.create({&speech::EspeakSynthesizer::instance()});
        reader::ReaderWindow window(state);
        const auto *text = window.findChild<QPlainTextEdit *>(QStringLiteral("编辑框1"));
        QVERIFY(text);
        QCOMPARE(text->toPlainText(),
                 QStringLiteral("语音功能启动失败,您的系统没有安装语音识别引擎 MS Speech SDK"));
        QVERIFY(state.voiceList.isEmpty());
        QCOMPARE(state.phraseList, QStringList{QString()});
    }

    // Without a sound output the text is not lost silently: after looking for an
    // output for a few seconds the engine says none was found and ends the text, so
    // that the window's buttons come back. Exports do not need an output.
    void speakEndsWithoutSoundOutputButExportWorks()
    {
        if (noVoice())
            QSKIP("for the run without a sound daemon");
        ETextToSpeech engine;
        engine.Create();
        QVERIFY(engine.IsReady());
        FeedbackRecorder label;
        QSignalSpy noOutput(&engine, &ETextToSpeech::noSoundOutput);
        QVERIFY(engine.Speak(0, QStringLiteral("Nobody hears this."), &label));
        QVERIFY2(label.waitFor(1, 30000), "the text never ended");
        QCOMPARE(label.kinds, QList<int>{2});
        QCOMPARE(noOutput.count(), 1);
        QVERIFY(engine.Pause());
        QVERIFY(engine.Resume());
        QVERIFY(engine.Stop());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.wav"));
        QVERIFY(engine.SpeakToFile(0, QStringLiteral("Still written."), path));
        QVERIFY(WaveFile::read(path).voicedMs() > 300);
    }

    void dictationStartsWithoutAMicrophone()
    {
        if (noVoice())
            QSKIP("for the run without a sound daemon");
        speech::ESpeechReco reco;
        reco.setTrainingDialog(speech::TrainingWizard::run);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(reco.StartRecognition(1, 0)); // the missing input is no failure
        QVERIFY(reco.AddPhrases({QStringLiteral("hello")}));
        QVERIFY(!reco.hasInput());

        // The training wizard opens, says why it cannot train, and goes no further.
        QString problem;
        bool canGoOn = true;
        whenModal<speech::TrainingWizard>([&](speech::TrainingWizard *wizard) {
            problem = wizard->currentPage()->findChild<QLabel *>(QStringLiteral("problem"))->text();
            canGoOn = wizard->button(QWizard::NextButton)->isEnabled();
            wizard->reject();
        });
        QVERIFY(reco.ShowTraining());
        QVERIFY2(problem.contains(QStringLiteral("没有找到麦克风")), qPrintable(problem));
        QVERIFY(!canGoOn);

        QVERIFY(reco.ReleaseRecognition());
        QVERIFY(clock.elapsed() < 20000);
    }
};

QTEST_MAIN(SpeechUnavailableTest)
#include "tst_speech_unavailable.moc"
