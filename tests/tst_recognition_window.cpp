// The recognition window opened from the reader window, with dictation from the test
// session's pipe source (the default input) on real PocketSphinx.
#include "app/AppState.h"
#include "reader/ReaderWindow.h"
#include "recognition/RecognitionWindow.h"
#include "speech/dictation/ESpeechReco.h"
#include "speech/models/SpeakerProfile.h"
#include "speech/training/TrainingWizard.h"
#include "speech/training/VoiceRecorder.h"
#include "support/ModalAnswer.h"
#include "support/Recordings.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using recognition::RecognitionWindow;

// Each test opens the recognition window by pressing the reader's 按钮7 and answering the modal
// question, then drives the window through its buttons, its log editor and its recogniser; init
// builds a fresh AppState and reader for every test, and cleanup deletes whatever window is open.
class RecognitionWindowTest : public QObject
{
    Q_OBJECT

    app::AppState *m_state = nullptr;
    // Created and shown in init for each test; open() presses its 按钮7, and the reader appends its
    // own entry once the question is answered.
    reader::ReaderWindow *m_reader = nullptr;

    // Splits the reader's log into entries at each "\r\n"; a log ending in a separator would leave
    // an empty last element.
    QStringList readerLog() const { return m_reader->logText().split(QStringLiteral("\r\n")); }
    // Returns null when no window is open, which escClosesAndReopeningStartsAfresh relies on after
    // Esc.
    static RecognitionWindow *window() { return RecognitionWindow::instance(); }
    static QPushButton *button(const char *name)
    {
        // The search is inside the current window, so this must only be called after open() has
        // created one.
        return window()->findChild<QPushButton *>(QString::fromUtf8(name));
    }

    // Presses 按钮7 and answers the language question with `answer`.
    void open(QMessageBox::StandardButton answer)
    {
        // Registered before the click because the question is modal: the click at the end of
        // open() does not return until this handler has answered it.
        whenModal<QMessageBox>([this, answer](QMessageBox *question) {
            // The reader's entry comes only after the answer.
            m_logAtQuestion = readerLog();
            // Text and title are joined with '|' so that one comparison checks both.
            m_questionText = question->text() + QLatin1Char('|') + question->windowTitle();
            // Escape is not one of the box's buttons, so the key press is sent instead of a click.
            if (answer == QMessageBox::Escape)
                QTest::keyClick(question, Qt::Key_Escape);
            else
                question->button(answer)->click();
        });
        QTest::mouseClick(m_reader->findChild<QPushButton *>(QStringLiteral("按钮7")), Qt::LeftButton);
    }
    // Captured inside the handler, so it holds the reader's log as it stood before the answer was
    // given.
    QStringList m_logAtQuestion;
    // Also reused by tooLittleSpeechKeepsWhatWasRecorded for the text of the wizard's closing
    // question.
    QString m_questionText;

    // Answers the phrase input box: types `text` (or cancels when `confirm` is false).
    static void answerPhrase(const QString &text, bool confirm)
    {
        // The lambda takes `text` and `confirm` by value, because it runs later, inside the
        // dialog's own event loop.
        whenModal<QInputDialog>([=](QInputDialog *box) {
            // The dialog's only line edit; its prefilled text starts out selected.
            auto *field = box->findChild<QLineEdit *>();
            (void)QTest::qWaitFor([&] { return !field->selectedText().isEmpty(); }, 2000);
            // Typing happens only when the default text is selected and the title matches, so the
            // keys replace the selection; for an empty `text` nothing is typed.
            if (field->selectedText() == QStringLiteral("Tavrelin") && box->windowTitle() == QStringLiteral("加入容易识别的文本"))
                QTest::keyClicks(field, text.isEmpty() ? QString() : text);
            // An empty `text` leaves the field empty, so answerPhrase(QString(), true) confirms an
            // empty phrase.
            if (text.isEmpty())
                field->clear();
            confirm ? box->accept() : box->reject();
        });
    }

    // Writes PCM into the session's pipe source, which is the default input.
    static void speakIntoTheMicrophone(const QByteArray &pcm)
    {
        // Written from a separate thread because opening a FIFO for writing and writing into it
        // can block until the source reads; `pcm` is copied into the thread, so it stays valid
        // after this function returns.
        std::thread writer([pcm] {
            QFile pipe(qEnvironmentVariable("VOCARIM_MIC_FIFO"));
            if (pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                pipe.write(pcm);
        });
        writer.detach(); // it ends once the source has read everything
    }

    // Lives as long as the test object, so every test shares this data folder, and profiles made
    // in one test are still there in the next unless they are reset.
    QTemporaryDir m_home;

private slots:
    // Runs before any test, so every speech profile path is computed under m_home.
    void initTestCase()
    {
        // Speech profiles go to a data folder of this test's own.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    // create() is called before the reader is built on the state.
    void init()
    {
        m_state = new app::AppState;
        m_state->create();
        m_reader = new reader::ReaderWindow(*m_state);
        m_reader->show();
    }
    // Deletes in the reverse order of creation: the window before the reader, and the reader
    // before the state it was built on.
    void cleanup()
    {
        delete window();
        delete m_reader;
        delete m_state;
    }

    // Buttons are stored as int; OK maps to language 0, while Cancel and Esc both map to language
    // 1.
    void theQuestionPicksTheLanguage_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("language");
        QTest::newRow("OK: Chinese") << int(QMessageBox::Ok) << 0;
        QTest::newRow("Cancel: English") << int(QMessageBox::Cancel) << 1;
        QTest::newRow("Esc: English") << int(QMessageBox::Escape) << 1;
    }
    void theQuestionPicksTheLanguage()
    {
        QFETCH(int, answer);
        QFETCH(int, language);
        open(QMessageBox::StandardButton(answer));
        QVERIFY(window());
        QCOMPARE(m_questionText, QStringLiteral("确定启动中文引擎,取消启动英文引擎|语言引擎选择"));
        QVERIFY(!m_logAtQuestion.contains(QStringLiteral("启动语音识别")));
        QCOMPARE(readerLog().constLast(), QStringLiteral("启动语音识别"));
        QCOMPARE(window()->recognizer()->language(), language);
        QVERIFY(window()->recognizer()->isRunning());
        QCOMPARE(window()->windowTitle(), QStringLiteral("语音识别"));
        QCOMPARE(window()->findChild<QPlainTextEdit *>(QStringLiteral("编辑框1"))->geometry(), QRect(12, 8, 288, 152));
        QVERIFY(!window()->recognizer()->isVisible());
        QVERIFY(!(window()->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    // A second press while the window is open must reuse it without asking the question again.
    void aSecondPressAsksNothing()
    {
        open(QMessageBox::Cancel);
        RecognitionWindow *first = window();
        bool asked = false;
        // The handler waits 1500 ms for any message box, and the 1600 ms wait below outlasts it,
        // so `asked` stays false only if no box appeared.
        whenModal<QMessageBox>([&](QMessageBox *box) { asked = true; box->reject(); }, 1500);
        QTest::mouseClick(m_reader->findChild<QPushButton *>(QStringLiteral("按钮7")), Qt::LeftButton);
        QTest::qWait(1600);
        QVERIFY(!asked);
        QCOMPARE(window(), first);
        // The reader still logs its entry on the second press, so the entry appears twice.
        QCOMPARE(readerLog().count(QStringLiteral("启动语音识别")), 2);
    }

    // Feeds real speech through the pipe source into the running recogniser and reads the phrases
    // back from the window's log.
    void dictationFromTheDefaultInput()
    {
        const QString fifo = qEnvironmentVariable("VOCARIM_MIC_FIFO");
        if (fifo.isEmpty())
            QSKIP("needs the test session's pipe source");
        open(QMessageBox::Cancel);
        // Silence before, between and after the two recordings separates the two phrases.
        const QByteArray speech = recordings::silence(500)
                                  + recordings::pcm(recordings::kData + QStringLiteral("/goforward.raw"))
                                  + recordings::silence(1500)
                                  + recordings::pcm(recordings::kData + QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0880.wav"))
                                  + recordings::silence(2000);
        // Captures by reference, so the join below must come before `speech` and `fifo` go out of
        // scope.
        std::thread writer([&] {
            QFile pipe(fifo);
            if (pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                pipe.write(speech);
        });
        auto *log = window()->findChild<QPlainTextEdit *>(QStringLiteral("编辑框1"));
        // Two line breaks mean two phrases have been logged; the wait is allowed up to 60 s.
        const bool heard = QTest::qWaitFor([&] { return window()->logText().count(QStringLiteral("\r\n")) >= 2; }, 60000);
        writer.join();
        QVERIFY2(heard, qPrintable(window()->logText()));
        // Each phrase on a line of its own, in order. (The decoder hears the second one
        // as "he was not an illness those young man", as pocketsphinx_continuous does.)
        const QStringList lines = window()->logText().split(QStringLiteral("\r\n"));
        // Three elements: the two phrases, plus the empty one after the final "\r\n".
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("go forward ten meters"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("he was not")) && lines[1].endsWith(QStringLiteral("young man")),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QString());
        // characterCount() includes the final paragraph separator, so count - 1 is the end of the
        // text.
        QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);
    }

    // Every press of 按钮1 logs the prefix followed by the phrase in effect, whether the box was
    // confirmed or cancelled.
    void phrasesFromTheInputBox()
    {
        open(QMessageBox::Cancel);
        speech::ESpeechReco *reco = window()->recognizer();
        const QString prefix = QStringLiteral("加入更容易识别的文本: ");

        // On a cancelled first press an empty string is stored in phraseList, and the recogniser
        // gets no phrase.
        answerPhrase(QString(), false); // the first press, cancelled
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QCOMPARE(window()->logText(), prefix + QStringLiteral("\r\n"));
        QCOMPARE(m_state->phraseList, QStringList{QString()});
        QVERIFY(reco->phrases().isEmpty());

        answerPhrase(QStringLiteral("hello world"), true);
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QCOMPARE(m_state->phraseList, QStringList{QStringLiteral("hello world")});
        QCOMPARE(reco->phrases(), QStringList{QStringLiteral("hello world")});

        // A cancel keeps the previous phrase, so the log shows "hello world" a second time.
        answerPhrase(QStringLiteral("ignored"), false); // cancelled: the same phrase again
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QCOMPARE(reco->phrases(), QStringList{QStringLiteral("hello world")});

        answerPhrase(QString(), true); // an empty phrase confirmed: none in effect
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(reco->phrases().isEmpty());
        // Five elements: four entries and the empty one after the trailing "\r\n".
        QCOMPARE(window()->logText().split(QStringLiteral("\r\n")),
                 (QStringList{prefix, prefix + "hello world", prefix + "hello world", prefix, QString()}));
    }

    // The first release succeeds and the second fails, as the log shows; the phrase given
    // afterwards is stored in the state but not applied to the stopped recogniser.
    void releaseTrainingAndPhrasesAfterARelease()
    {
        open(QMessageBox::Cancel);
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        answerPhrase(QStringLiteral("after"), true);
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(!window()->recognizer()->isRunning());
        QVERIFY(window()->recognizer()->phrases().isEmpty());
        QCOMPARE(m_state->phraseList, QStringList{QStringLiteral("after")});
        QCOMPARE(window()->logText(), QStringLiteral("语音插件释放成功\r\n语音插件释放失败\r\n"
                                                     "启动训练,通过训练可以提高系统语音识别引擎的识别精确度\r\n"
                                                     "加入更容易识别的文本: after\r\n"));
    }

    // Trains on four recorded prompts, then checks that the running recogniser and the next start
    // both use the adapted profile, and that a reset removes it.
    void trainingAdaptsTheRecogniserToTheSpeaker()
    {
        if (qEnvironmentVariable("VOCARIM_MIC_FIFO").isEmpty())
            QSKIP("needs the test session's pipe source");
        open(QMessageBox::Cancel);
        speech::ESpeechReco *reco = window()->recognizer();
        QCOMPARE(reco->profileInUse(), speech::SphinxDecoder::Profile::None);
        // Only the first kRecorded prompts are recorded; the rest are skipped with the Next
        // button.
        constexpr int kRecorded = 4;
        QString failure;
        QString finalStatus;
        double loudest = 0;
        // Runs inside the wizard's modal loop, which the click on 按钮2 opens; failures are kept in
        // `failure` (the first one only) and verified once the click returns.
        whenModal<speech::TrainingWizard>([&](speech::TrainingWizard *wizard) {
            auto check = [&](bool ok, const QString &what) {
                if (!ok && failure.isEmpty())
                    failure = what;
                return ok;
            };
            check(wizard->parentWidget() == window() && wizard->windowModality() == Qt::WindowModal, "owner");
            check(wizard->currentPage()->findChild<QLabel *>(QStringLiteral("problem"))->text().isEmpty(), "intro problem");
            check(!wizard->currentPage()->findChild<QPushButton *>(QStringLiteral("reset"))->isEnabled(), "reset enabled");
            // The wizard is the connection's context, so the connection ends with the wizard;
            // `loudest` keeps the highest input level seen.
            connect(wizard->recorder(), &speech::VoiceRecorder::levelChanged, wizard,
                    [&](double level) { loudest = std::max(loudest, level); });
            // Leaves the intro page for the first prompt.
            wizard->next();
            for (int i = 0; i < wizard->prompts().size(); ++i) {
                auto *page = qobject_cast<speech::PromptPage *>(wizard->currentPage());
                if (!check(page && page->index() == i, QStringLiteral("page %1").arg(i)))
                    break;
                if (i < kRecorded) {
                    check(wizard->button(QWizard::NextButton)->text() == QStringLiteral("跳过 >"), "skip button");
                    page->findChild<QPushButton *>(QStringLiteral("record"))->click();
                    // The prompt's own sentence, surrounded by silence, is written into the pipe;
                    // the recorder is expected to stop by itself after the trailing silence.
                    speakIntoTheMicrophone(recordings::silence(300) + recordings::spoken(wizard->prompts().at(i))
                                           + recordings::silence(1500));
                    // The recording ends by itself after the sentence.
                    const bool recorded = QTest::qWaitFor([&] { return page->hasRecording() && !wizard->recorder()->isRecording(); }, 30000);
                    if (!check(recorded, QStringLiteral("recording %1: %2").arg(i).arg(page->findChild<QLabel *>(QStringLiteral("status"))->text())))
                        break;
                    check(wizard->button(QWizard::NextButton)->text() == QStringLiteral("下一句 >"), "next button");
                    check(page->findChild<QPushButton *>(QStringLiteral("record"))->text() == QStringLiteral("重新录音"), "re-record");
                    // Only the first recorded page checks play-back, starting and stopping it with
                    // the same button.
                    if (i == 0) { // play-back, stopped by its own button
                        auto *play = page->findChild<QPushButton *>(QStringLiteral("play"));
                        play->click();
                        check(wizard->recorder()->isPlaying() && play->text() == QStringLiteral("停止回放"), "playing");
                        play->click();
                        check(!wizard->recorder()->isPlaying() && play->text() == QStringLiteral("回放"), "stopped playing");
                    }
                }
                // Advances: a skip on unrecorded pages, the next sentence on recorded ones.
                wizard->next();
            }
            auto *last = qobject_cast<speech::AdaptationPage *>(wizard->currentPage());
            if (check(last != nullptr, "adaptation page")) {
                // Adaptation is given up to 180 s to finish.
                check(QTest::qWaitFor([&] { return last->isComplete(); }, 180000), "adaptation ends");
                finalStatus = last->findChild<QLabel *>(QStringLiteral("status"))->text();
                check(last->succeeded(), finalStatus);
            }
            wizard->accept();
        }, 30000);
        // Returns only after the handler has accepted the wizard.
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(finalStatus.startsWith(QStringLiteral("训练完成：使用了 %1 句").arg(kRecorded)), qPrintable(finalStatus));
        // Shows that the recorder heard the pipe's speech at a real level.
        QVERIFY(loudest > 0.5);
        // The entry comes when the call returns; the sentences read for training were
        // not dictated into the log.
        QCOMPARE(window()->logText(), QStringLiteral("启动训练,通过训练可以提高系统语音识别引擎的识别精确度\r\n"));

        // The running recogniser uses the new profile, and listens again.
        QCOMPARE(reco->profileInUse(), speech::SphinxDecoder::Profile::AdaptedModel);
        // Dictation after training adds one phrase line after the training entry, giving two line
        // breaks.
        speakIntoTheMicrophone(recordings::silence(300) + recordings::pcm(recordings::kData + QStringLiteral("/goforward.raw"))
                               + recordings::silence(1500));
        QTRY_VERIFY_WITH_TIMEOUT(window()->logText().count(QStringLiteral("\r\n")) == 2, 30000);

        // So does the next start.
        QVERIFY(reco->ReleaseRecognition());
        // 1 is passed as the language, the value the data rows give for English.
        QVERIFY(reco->StartRecognition(1, 0));
        QCOMPARE(reco->profileInUse(), speech::SphinxDecoder::Profile::AdaptedModel);

        // The wizard shows the profile and resets it on request.
        QString shown;
        // The nested handler is registered before the reset click because that click opens a
        // confirmation box; Yes lets the reset go ahead.
        whenModal<speech::TrainingWizard>([&](speech::TrainingWizard *wizard) {
            shown = wizard->currentPage()->findChild<QLabel *>(QStringLiteral("profile"))->text();
            whenModal<QMessageBox>([](QMessageBox *question) { question->button(QMessageBox::Yes)->click(); });
            wizard->currentPage()->findChild<QPushButton *>(QStringLiteral("reset"))->click();
            wizard->reject();
        });
        // ShowTraining opens the wizard; it returns once the handler has rejected it.
        QVERIFY(reco->ShowTraining());
        QVERIFY2(shown.startsWith(QStringLiteral("当前语音档案：%1 句").arg(kRecorded)), qPrintable(shown));
        // The reset removes the profile folder and puts the recogniser back on no profile.
        QVERIFY(!QFileInfo::exists(speech::SpeakerProfile::folderFor(reco->engine())));
        QCOMPARE(reco->profileInUse(), speech::SphinxDecoder::Profile::None);
    }

    // With one recording only, adaptation is refused, but the recording is kept: the wizard goes
    // back for more and asks before closing.
    void tooLittleSpeechKeepsWhatWasRecorded()
    {
        if (qEnvironmentVariable("VOCARIM_MIC_FIFO").isEmpty())
            QSKIP("needs the test session's pipe source");
        open(QMessageBox::Cancel);
        QString error;
        // Removes any profile left in the shared data folder, so the check at the end depends on
        // this test alone.
        QVERIFY(speech::SpeakerProfile::reset(window()->recognizer()->engine(), &error));
        QString failure;
        QString finalStatus;
        whenModal<speech::TrainingWizard>([&](speech::TrainingWizard *wizard) {
            wizard->next();
            auto *first = qobject_cast<speech::PromptPage *>(wizard->currentPage());
            first->findChild<QPushButton *>(QStringLiteral("record"))->click();
            speakIntoTheMicrophone(recordings::silence(300) + recordings::spoken(wizard->prompts().at(0)) + recordings::silence(1500));
            if (!QTest::qWaitFor([&] { return first->hasRecording() && !wizard->recorder()->isRecording(); }, 30000))
                failure = QStringLiteral("not recorded");
            // Skips the remaining prompts to reach the adaptation page.
            while (!qobject_cast<speech::AdaptationPage *>(wizard->currentPage()))
                wizard->next();
            finalStatus = wizard->currentPage()->findChild<QLabel *>(QStringLiteral("status"))->text();
            // Even when training is refused, the last page must allow leaving it.
            if (!wizard->currentPage()->isComplete())
                failure = QStringLiteral("the last page cannot be left");
            // Back to the first sentence not yet recorded, the first one kept.
            wizard->currentPage()->findChild<QPushButton *>(QStringLiteral("more"))->click();
            auto *page = qobject_cast<speech::PromptPage *>(wizard->currentPage());
            if (!page || page->index() != 1 || !first->hasRecording())
                failure = QStringLiteral("not back at the second sentence");
            // Closing the wizard would drop the recording: it asks first.
            whenModal<QMessageBox>([&](QMessageBox *question) {
                m_questionText = question->text();
                question->button(QMessageBox::No)->click();
            });
            wizard->reject();
            if (!wizard->isVisible())
                failure = QStringLiteral("closed although the user said no");
            whenModal<QMessageBox>([](QMessageBox *question) { question->button(QMessageBox::Yes)->click(); });
            wizard->reject();
        });
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(finalStatus.startsWith(QStringLiteral("录音太少")), qPrintable(finalStatus));
        QVERIFY2(m_questionText.startsWith(QStringLiteral("已经录了 1 句")), qPrintable(m_questionText));
        // No adaptation took place, so no profile folder exists.
        QVERIFY(!QFileInfo::exists(speech::SpeakerProfile::folderFor(window()->recognizer()->engine())));
        QCOMPARE(window()->logText(), QStringLiteral("启动训练,通过训练可以提高系统语音识别引擎的识别精确度\r\n"));
    }

    // appendEntry writes "abc" with a trailing "\r\n"; with the caret at 1, typing X gives "axbc",
    // and then the caret moves to the end.
    void typingMovesTheCaretToTheEnd()
    {
        open(QMessageBox::Cancel);
        auto *log = window()->findChild<QPlainTextEdit *>(QStringLiteral("编辑框1"));
        window()->appendEntry(QStringLiteral("abc"));
        QTextCursor cursor = log->textCursor();
        cursor.setPosition(1);
        log->setTextCursor(cursor);
        QTest::keyClick(log, Qt::Key_X);
        QCOMPARE(window()->logText(), QStringLiteral("axbc\r\n"));
        QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);
    }

    void escClosesAndReopeningStartsAfresh()
    {
        open(QMessageBox::Cancel);
        window()->appendEntry(QStringLiteral("old"));
        // A QPointer becomes null once the window is deleted, which the check below waits for.
        QPointer<RecognitionWindow> first = window();
        auto *log = window()->findChild<QPlainTextEdit *>(QStringLiteral("编辑框1"));
        // The window is activated and the editor focused so that the Esc key reaches the log.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        log->setFocus();
        QTest::keyClick(log, Qt::Key_Escape);
        QTRY_VERIFY(first.isNull()); // closed and destroyed, recognition released
        QVERIFY(!window());
        // The reopened window starts with an empty log and a running recogniser, and the reader
        // stays visible.
        open(QMessageBox::Ok);
        QVERIFY(window());
        QCOMPARE(window()->logText(), QString());
        QVERIFY(window()->recognizer()->isRunning());
        QVERIFY(m_reader->isVisible());
    }

    // With the reader closed, the window stays open and keeps recognising audio fed directly to
    // the recogniser, bypassing the pipe.
    void closingTheReaderFirstLeavesRecognitionWorking()
    {
        open(QMessageBox::Cancel);
        m_reader->close();
        QVERIFY(window()->isVisible());
        QVERIFY(window()->recognizer()->isRunning());
        QSignalSpy spy(window()->recognizer(), &speech::ESpeechReco::Recognized);
        window()->recognizer()->feed(recordings::silence(300) + recordings::pcm(recordings::kData + QStringLiteral("/goforward.raw"))
                                     + recordings::silence(1000));
        // The phrase is given up to 20 s to reach the log.
        QTRY_COMPARE_WITH_TIMEOUT(window()->logText(), QStringLiteral("go forward ten meters\r\n"), 20000);
    }
};

// Builds the program's main, which creates the application object and runs each private slot as a
// test, with init and cleanup around each one.
QTEST_MAIN(RecognitionWindowTest)
#include "tst_recognition_window.moc"
