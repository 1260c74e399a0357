// The reader window driven as a user drives it, on the real engine and sound daemon.
#include "app/AppState.h"
#include "reader/ActivityLog.h"
#include "reader/ReaderWindow.h"
#include "reader/SaveSoundDialog.h"
#include "reader/VoiceListBox.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/FeedbackEvent.h"
#include "support/ModalAnswer.h"
#include "support/SinkRecorder.h"
#include "support/WaveFile.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using reader::ReaderWindow;

namespace {
// Exact voice name that several tests switch the engine to. choosingAVoice shows the match is
// sensitive to letter case and to spaces, so this string must be used verbatim.
const QString kEnglish = QStringLiteral("English (America)");
}

// Each private slot is one Qt Test case. init and cleanup wrap every case, so each case starts
// with a new AppState and a newly shown ReaderWindow built on it. Cases that first check
// SinkRecorder::available skip themselves when that returns false. The other cases run whether or
// not it does.
class ReaderWindowTest : public QObject
{
    Q_OBJECT

    app::AppState *m_state = nullptr;
    // The test owns both objects: init creates them and cleanup deletes them. The window is
    // deleted first because it is constructed from a reference to the state.
    ReaderWindow *m_window = nullptr;

    // Finds a control among all of the window's descendants by its object name. A missing name
    // stops the whole run with qFatal rather than failing one case, because every later step would
    // use the null pointer.
    template <class T>
    T *control(const char *name)
    {
        T *widget = m_window->findChild<T *>(QString::fromUtf8(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QPushButton *button(const char *name) { return control<QPushButton>(name); }
    // The log text joins entries with CRLF, so splitting on it gives one item per entry. At the
    // start the list holds the single item 日志.
    QStringList logLines() const { return m_window->logText().split(QStringLiteral("\r\n")); }
    // Entries written since the log had `from` lines.
    QStringList entriesSince(qsizetype from) const { return logLines().mid(from); }
    // Types into the name field of Qt's widget-based file dialog, found by the object name Qt
    // gives that field. Selecting all first makes the keystrokes replace the proposed name instead
    // of being added to it.
    static void typeFileName(QFileDialog *box, const QString &name)
    {
        auto *field = box->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(field);
        field->selectAll();
        QTest::keyClicks(field, name);
    }
    // Polls while processing events until some entry anywhere in the log equals the given text.
    // This lets feedback from the engine arrive while waiting. The call returns false once the
    // timeout passes. Because the whole log is searched, a matching entry from an earlier reading
    // also satisfies it.
    bool waitForEntry(const QString &entry, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return logLines().contains(entry); }, timeoutMs);
    }

private slots:
    void init()
    {
        // create() runs before the window is built. The window takes the state by reference from
        // then on.
        m_state = new app::AppState;
        m_state->create();
        m_window = new ReaderWindow(*m_state);
        m_window->show();
        // Waiting until the window is exposed makes the geometry, focus and mouse clicks in each
        // case act on a real on-screen window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        delete m_window;
        delete m_state;
    }

    void layoutAsGiven()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Vocarim"));
        // Only the minimize button is offered, and equal minimum and maximum sizes keep the window
        // at a fixed size.
        QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
        const QList<QSize> iconSizes = m_window->windowIcon().availableSizes();
        QCOMPARE(iconSizes, QList<QSize>{QSize(108, 128)});

        // Each row gives a button's object name, exact pixel rectangle, caption and starting
        // enabled state. Only 按钮2 starts disabled.
        struct Expected { const char *name; QRect place; const char *caption; bool enabled; };
        const Expected controls[] = {
            {"按钮1", {23, 280, 80, 32}, "阅读", true},
            {"按钮2", {167, 280, 80, 32}, "暂停", false},
            {"按钮3", {311, 280, 80, 32}, "输出声音文件", true},
            {"按钮4", {24, 408, 80, 32}, "列举语音库", true},
            {"按钮5", {120, 408, 80, 32}, "设置语音库", true},
            {"按钮7", {216, 408, 80, 32}, "语音识别系统", true},
            {"按钮6", {328, 448, 72, 24}, "查看日志", true},
        };
        for (const Expected &e : controls) {
            QPushButton *b = button(e.name);
            QCOMPARE(b->geometry(), e.place);
            QCOMPARE(b->text(), QString::fromUtf8(e.caption));
            QCOMPARE(b->isEnabled(), e.enabled);
            // Each button is also checked to be neither default nor auto-default.
            QVERIFY(!b->isDefault() && !b->autoDefault());
        }
        QCOMPARE(control<QPlainTextEdit>("编辑框1")->geometry(), QRect(23, 15, 384, 248));
        // welcomeText is written with CRLF, but the box returns its text with LF line breaks. The
        // expected value therefore converts before comparing.
        QCOMPARE(control<QPlainTextEdit>("编辑框1")->toPlainText(),
                 QString(ReaderWindow::welcomeText()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        QVERIFY(ReaderWindow::welcomeText().startsWith(QStringLiteral("语音插件启动成功\r\n欢迎使用本程序\r\n")));
        // Three CRLF pairs in total. Two of them end the lines checked just above, so exactly one
        // more line break follows.
        QCOMPARE(ReaderWindow::welcomeText().count(QLatin1String("\r\n")), 3);
        auto *log = control<reader::ActivityLog>("编辑框2");
        QCOMPARE(log->geometry(), QRect(24, 448, 288, 24));
        QCOMPARE(m_window->logText(), QStringLiteral("日志"));
        QVERIFY(log->isReadOnly());
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto *label = control<QLabel>("标签1");
        QCOMPARE(label->geometry(), QRect(23, 336, 50, 64));
        // Volume on the first line and rate on the fourth, with two empty lines between them.
        QCOMPARE(label->text(), QStringLiteral("音量 100\r\n\r\n\r\n语速 0"));
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);

        // Volume slider 滑块条1 runs from 0 to 100 and starts at 100. Rate slider 滑块条2 runs from 0 to
        // 20 and starts at 10. The label shows that starting position as rate 0, because the rate
        // is the position minus 10.
        struct Slider { const char *name; QRect place; int max, pos, page; QSlider::TickPosition ticks; };
        for (const Slider &s : {Slider{"滑块条1", {71, 328, 336, 32}, 100, 100, 5, QSlider::TicksBelow},
                                Slider{"滑块条2", {71, 364, 336, 35}, 20, 10, 2, QSlider::TicksAbove}}) {
            auto *slider = control<QSlider>(s.name);
            QCOMPARE(slider->geometry(), s.place);
            QCOMPARE(slider->minimum(), 0);
            QCOMPARE(slider->maximum(), s.max);
            QCOMPARE(slider->value(), s.pos);
            QCOMPARE(slider->pageStep(), s.page);
            QCOMPARE(slider->singleStep(), 1);
            QCOMPARE(slider->tickInterval(), 1);
            QCOMPARE(slider->tickPosition(), s.ticks);
        }

        // Stacking, back to front.
        const QStringList backToFront{"按钮7", "编辑框1", "按钮1", "按钮2", "按钮3", "滑块条1",
                                      "标签1", "滑块条2", "按钮4", "按钮5", "编辑框2", "按钮6"};
        // QWidget::raise and lower reorder the parent's children list, so its order is the
        // stacking order from back to front. Filtering on the twelve names keeps other children,
        // such as the save dialog, out of the comparison.
        QStringList stacking;
        for (QObject *child : m_window->children())
            if (backToFront.contains(child->objectName()))
                stacking.append(child->objectName());
        QCOMPARE(stacking, backToFront);

        // The save dialog is a named child that is created once and reused by every export.
        // exportToNewAndExistingFiles relies on this, since the next export proposes the path
        // chosen before. Overwrite confirmation stays on.
        auto *dialog = m_window->findChild<reader::SaveSoundDialog *>(QStringLiteral("通用对话框1"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("保存语音文件"));
        QCOMPARE(dialog->fileName(), QStringLiteral("语音文件"));
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("mp4"));
        QCOMPARE(dialog->nameFilters().size(), 7);
        QCOMPARE(dialog->nameFilters().constFirst(), QStringLiteral("MP4(*.mp4)"));
        QCOMPARE(dialog->nameFilters().constLast(), QStringLiteral("自定义文件类型(*.*)"));
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
    }

    // Enter in the text box adds a line break to the text. Escape, pressed in that same box, hides
    // the whole window.
    void escClosesAndEnterStartsALine()
    {
        auto *text = control<QPlainTextEdit>("编辑框1");
        text->setFocus();
        text->setPlainText(QStringLiteral("ab"));
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(text->toPlainText(), QStringLiteral("ab\n"));
        QVERIFY(m_window->isVisible());
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
    }

    // A short text read to its end gives four entries. Two come when reading starts, and two when
    // it ends. The last of these is the one the test waits for.
    void readingToTheEndLogsFourEntries()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        control<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("你好。"));
        const qsizetype before = logLines().size();
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        // The click alone flips 按钮1 to 停止 and enables pause, before any sound is heard.
        QCOMPARE(button("按钮1")->text(), QStringLiteral("停止"));
        QVERIFY(button("按钮2")->isEnabled());
        QVERIFY(waitForEntry(QStringLiteral("停止播放,禁用暂停")));
        // The extra 200 ms lets any entry that would follow the awaited one arrive, so that the
        // exact comparison below would catch it.
        QTest::qWait(200);
        QCOMPARE(entriesSince(before), (QStringList{QStringLiteral("播放,启用暂停"), QStringLiteral("开始播放,启用暂停"),
                                                   QStringLiteral("停止,禁用暂停"), QStringLiteral("停止播放,禁用暂停")}));
        QCOMPARE(button("按钮1")->text(), QStringLiteral("阅读"));
        QCOMPARE(button("按钮2")->text(), QStringLiteral("暂停"));
        QVERIFY(!button("按钮2")->isEnabled());
    }

    void pauseThenStopLiftsThePause()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        // The English voice reads the English sentence, which lasts long enough for the pause
        // click to land while it is still speaking.
        QVERIFY(m_state->speechEngine->SetVoice(kEnglish));
        control<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("A text that takes a few seconds to say aloud, long enough to pause."));
        const qsizetype before = logLines().size();
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(waitForEntry(QStringLiteral("开始播放,启用暂停")));
        // Pausing logs the button's new caption 恢复, and the button shows that caption.
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        QCOMPARE(button("按钮2")->text(), QStringLiteral("恢复"));
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QCOMPARE(button("按钮2")->text(), QStringLiteral("暂停"));
        QVERIFY(!button("按钮2")->isEnabled());
        // Stopping while paused brings 按钮2 back to 暂停, disabled. At this point it has logged
        // 停止,禁用暂停 after the pause entry.
        QCOMPARE(entriesSince(before), (QStringList{QStringLiteral("播放,启用暂停"), QStringLiteral("开始播放,启用暂停"),
                                                   QStringLiteral("恢复"), QStringLiteral("停止,禁用暂停")}));
        // The pause was lifted: the next reading is heard and reported.
        control<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("Again."));
        const qsizetype again = logLines().size();
        // If the engine were still paused, this reading would not reach its end entry. Four
        // entries, the same count as a full reading, show that the pause was lifted.
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(waitForEntry(QStringLiteral("停止播放,禁用暂停")));
        QCOMPARE(entriesSince(again).size(), 4);
    }

    // While the text is read, the word heard is marked, in the second half of a long
    // text as well, where the box scrolls to it. The user's edits, caret, selection
    // and undo history stay theirs: an edit elsewhere moves the mark with its word,
    // one in the word marked takes the mark away until the next text. A pause keeps
    // the mark and stopping takes it away.
    void theWordHeardIsMarked()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        auto *box = control<QPlainTextEdit>("编辑框1");
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines.append(QStringLiteral("第%1行：今天天气很好，我们去公园散步。").arg(i));
        const QString text = lines.join(u'\n');
        box->setPlainText(text);
        // The user's selection covers positions 2 to 5 before reading begins. It is checked later
        // to have been moved only by the user's own edit.
        QTextCursor selection(box->document());
        selection.setPosition(2);
        selection.setPosition(5, QTextCursor::KeepAnchor);
        box->setTextCursor(selection);
        // The undo count is recorded so the test can show that marking words adds no undo steps.
        const int undoSteps = box->document()->availableUndoSteps();
        // The mark is read from the first extra selection. It is drawn as an overlay, not as a
        // selection that moves the caret.
        auto markedText = [&] {
            const QList<QTextEdit::ExtraSelection> shown = box->extraSelections();
            return shown.isEmpty() ? QString() : shown.first().cursor.selectedText();
        };
        auto markStart = [&] {
            const QList<QTextEdit::ExtraSelection> shown = box->extraSelections();
            return shown.isEmpty() ? -1 : shown.first().cursor.selectionStart();
        };

        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !markedText().isEmpty(); }, 20000));
        // Marks are the reading's words, as written.
        QVERIFY2(text.contains(markedText()), qPrintable(markedText()));
        const QList<QTextEdit::ExtraSelection> first = box->extraSelections();
        // The mark is painted in the palette's active Highlight colour.
        QCOMPARE(first.first().format.background().color(), box->palette().color(QPalette::Active, QPalette::Highlight));

        // An edit before the word heard moves the mark with its word.
        QVERIFY(QTest::qWaitFor([&] { return markStart() >= 20; }, 20000));
        QTest::mouseClick(button("按钮2"), Qt::LeftButton); // pause
        // The 300 ms settle time lets any mark update already under way arrive before the word and
        // its place are recorded.
        QTest::qWait(300);
        const QString word = markedText();
        const int at = markStart();
        QTest::qWait(700);
        QCOMPARE(markedText(), word); // the pause keeps it
        // Inserting one character at 0 shifts everything after it by one. The mark moves from at
        // to at+1, and the user's selection moves from 2–5 to 3–6.
        QTextCursor edit(box->document());
        edit.setPosition(0);
        edit.insertText(QStringLiteral("啊"));
        QCOMPARE(markStart(), at + 1);
        QCOMPARE(markedText(), word);
        QCOMPARE(box->toPlainText(), QStringLiteral("啊") + text);
        QCOMPARE(box->textCursor().selectionStart(), 3); // moved by the edit, as the user's own
        QCOMPARE(box->textCursor().selectionEnd(), 6);
        QCOMPARE(box->document()->availableUndoSteps(), undoSteps + 1); // the edit's, no more
        QTest::mouseClick(button("按钮2"), Qt::LeftButton); // resume

        // An edit in the word heard takes the mark away until the next text.
        QVERIFY(QTest::qWaitFor([&] { return markStart() > at + 1 && markedText().size() >= 2; }, 20000));
        QTextCursor inWord(box->document());
        inWord.setPosition(markStart() + 1);
        inWord.insertText(QStringLiteral("呀"));
        // The mark goes away at once and is still gone after 1.5 s, even though reading goes on.
        QVERIFY(box->extraSelections().isEmpty());
        QTest::qWait(1500);
        QVERIFY(box->extraSelections().isEmpty());

        // Read again from the start, then stopped: the mark goes with the sound.
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !markedText().isEmpty(); }, 20000));
        // Stopping removes the mark at once, and it does not come back 300 ms later.
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(box->extraSelections().isEmpty());
        QTest::qWait(300);
        QVERIFY(box->extraSelections().isEmpty());
    }

    // A long text read at the fastest rate: once the voice is in its last lines, the
    // box has scrolled so that the word heard is in view, and the caret stayed.
    void theBoxFollowsTheWordHeard()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        auto *box = control<QPlainTextEdit>("编辑框1");
        QStringList lines;
        for (int i = 1; i <= 24; ++i)
            lines.append(QStringLiteral("第%1行，好。").arg(i));
        const QString text = lines.join(u'\n');
        box->setPlainText(text);
        // Rate 10 is the top of the range the rate slider allows, which keeps the wait for the
        // last lines short.
        QVERIFY(m_state->speechEngine->SetRate(10));
        const int lastLines = int(text.indexOf(QStringLiteral("第20行")));
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        int start = -1;
        // The poll also stores the mark's start outside the lambda, for the view check that
        // follows.
        QVERIFY(QTest::qWaitFor([&] {
            const QList<QTextEdit::ExtraSelection> shown = box->extraSelections();
            start = shown.isEmpty() ? -1 : shown.first().cursor.selectionStart();
            return start >= lastLines;
        }, 30000));
        QTextCursor word(box->document());
        word.setPosition(start);
        // cursorRect is in viewport coordinates. A top at or below 0 and a bottom within the
        // viewport height mean the word is on screen.
        const QRect place = box->cursorRect(word);
        QVERIFY(box->verticalScrollBar()->value() > 0);
        QVERIFY2(place.top() >= 0 && place.bottom() <= box->viewport()->height(),
                 qPrintable(QStringLiteral("the word heard is at y %1, the box is %2 high").arg(place.top()).arg(box->viewport()->height())));
        // The view scrolled, but the caret is still at 0. Following the voice moves the view, not
        // the caret.
        QCOMPARE(box->textCursor().position(), 0);
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        // The rate goes back to 0, which is slider position 10.
        m_state->speechEngine->SetRate(0);
    }

    // Each click on 按钮2 logs the caption the button changes to: pausing logs 恢复 and resuming logs
    // 暂停. Afterwards the reading still runs to its end.
    void pausingAndResumingLogTheNewCaption()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_state->speechEngine->SetVoice(kEnglish));
        control<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("Pause me and then resume me, please."));
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QVERIFY(waitForEntry(QStringLiteral("开始播放,启用暂停")));
        const qsizetype before = logLines().size();
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        QCOMPARE(entriesSince(before), (QStringList{QStringLiteral("恢复"), QStringLiteral("暂停")}));
        QVERIFY(waitForEntry(QStringLiteral("停止播放,禁用暂停")));
    }

    void twoClicksAndAnEmptyText()
    {
        // With nothing to read, the first click still flips the buttons. The second click stops
        // the reading and disables pause.
        control<QPlainTextEdit>("编辑框1")->clear();
        const qsizetype before = logLines().size();
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QCOMPARE(button("按钮1")->text(), QStringLiteral("停止"));
        QVERIFY(button("按钮2")->isEnabled());
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        // Only the first entry is compared exactly. The stop entry is looked for anywhere, because
        // other entries from the engine may come between.
        QCOMPARE(entriesSince(before).mid(0, 1), QStringList{QStringLiteral("播放,启用暂停")});
        QVERIFY(entriesSince(before).contains(QStringLiteral("停止,禁用暂停")));
        QCOMPARE(button("按钮2")->text(), QStringLiteral("暂停"));
        QVERIFY(!button("按钮2")->isEnabled());
    }

    void feedbackOfOtherKindsAndWhileIdle()
    {
        QLabel *label = control<QLabel>("标签1");
        const qsizetype before = logLines().size();
        // Feedback events are sent straight to the label. Kinds 0, 3 and -1 add no entry.
        for (int kind : {0, 3, -1}) {
            speech::FeedbackEvent event(kind, 0);
            QCoreApplication::sendEvent(label, &event);
        }
        QCOMPARE(logLines().size(), before);
        // Kind 2 logs the end entry even though nothing is playing, and 按钮1 stays at 阅读.
        speech::FeedbackEvent end(2, 0);
        QCoreApplication::sendEvent(label, &end);
        QCOMPARE(entriesSince(before), QStringList{QStringLiteral("停止播放,禁用暂停")});
        QCOMPARE(button("按钮1")->text(), QStringLiteral("阅读"));
    }

    void slidersSetEngineLabelAndLog_data()
    {
        // In each row the label shows the volume position as it is and the rate position minus 10.
        // For example, rate position 7 shows and logs −3.
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("entry");
        QTest::newRow("volume left end") << "滑块条1" << 0 << "音量 0\r\n\r\n\r\n语速 0" << "音量改变: 0";
        QTest::newRow("rate left end") << "滑块条2" << 0 << "音量 100\r\n\r\n\r\n语速 -10" << "语速改变: -10";
        QTest::newRow("rate right end") << "滑块条2" << 20 << "音量 100\r\n\r\n\r\n语速 10" << "语速改变: 10";
        QTest::newRow("rate -3") << "滑块条2" << 7 << "音量 100\r\n\r\n\r\n语速 -3" << "语速改变: -3";
    }
    void slidersSetEngineLabelAndLog()
    {
        QFETCH(QString, slider);
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(QString, entry);
        // A value set from code, with no mouse, still updates the label, the log and the engine.
        control<QSlider>(slider.toUtf8().constData())->setValue(position);
        QCOMPARE(control<QLabel>("标签1")->text(), label);
        QCOMPARE(logLines().constLast(), entry);
        // The engine's volume equals the slider position, while its rate is the position minus 10.
        if (slider == QStringLiteral("滑块条1"))
            QCOMPARE(m_state->speechEngine->volume(), position);
        else
            QCOMPARE(m_state->speechEngine->rate(), position - 10);
    }

    void dragReportsEveryPositionAndTheReleaseAgain()
    {
        auto *rate = control<QSlider>("滑块条2");
        const qsizetype before = logLines().size();
        // While the slider is held down, each tracked position logs its rate: 11, 12 and 13 log 1,
        // 2 and 3. Releasing it logs the final rate, 3, a second time.
        rate->setSliderDown(true);
        for (int position : {11, 12, 13})
            rate->setSliderPosition(position);
        rate->setSliderDown(false);
        QCOMPARE(entriesSince(before), (QStringList{"语速改变: 1", "语速改变: 2", "语速改变: 3", "语速改变: 3"}));
        // The keyboard reports too; End moves to the right end.
        QTest::keyClick(rate, Qt::Key_End);
        QCOMPARE(logLines().constLast(), QStringLiteral("语速改变: 10"));
        QCOMPARE(control<QLabel>("标签1")->text(), QStringLiteral("音量 100\r\n\r\n\r\n语速 10"));
    }

    void listingShowsEveryNameAndHandsOverTheSecond()
    {
        // A known clipboard value shows when the copy happens. It must still be there while the
        // list box is open.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QString shown;
        // The handler is set up before the click, which returns only after the box is closed.
        whenModal<reader::VoiceListBox>([&](reader::VoiceListBox *box) {
            shown = box->text();
            QCOMPARE(box->windowTitle(), QStringLiteral("语音库"));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before")); // only after the box
            box->accept();
        });
        QTest::mouseClick(button("按钮4"), Qt::LeftButton);
        const QStringList voices = m_state->speechEngine->GetVoices();
        // Listing also stores the engine's voice names in the state's voiceList.
        QCOMPARE(m_state->voiceList, voices);
        // The box text is the names joined with CRLF, then an empty line, then the clipboard
        // notice.
        QCOMPARE(shown, voices.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n已将语音库保存到剪辑版,通过Ctrl+V粘帖"));
        // The second name, at index 1, goes to the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), voices.at(1));
        QCOMPARE(logLines().constLast(), QStringLiteral("列出语音库,英语库名置入剪辑版"));
    }

    void listingWithoutASecondNameLeavesTheClipboard()
    {
        m_state->speechEngine->Destroy(); // the engine now lists one empty name
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        QString shown;
        // Joining one empty name gives an empty string, so the box holds only the two CRLFs and
        // the notice.
        whenModal<reader::VoiceListBox>([&](reader::VoiceListBox *box) { shown = box->text(); box->accept(); });
        QTest::mouseClick(button("按钮4"), Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("\r\n\r\n已将语音库保存到剪辑版,通过Ctrl+V粘帖"));
        // With no name at index 1, the clipboard keeps its old text. The log entry is the same as
        // when a name is copied.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QCOMPARE(logLines().constLast(), QStringLiteral("列出语音库,英语库名置入剪辑版"));
    }

    void choosingAVoice_data()
    {
        // typed is what replaces the preselected example, and confirm chooses between accepting
        // and rejecting. Any case other than an exact name that is accepted logs the failure
        // entry.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("entry");
        QTest::newRow("exact") << kEnglish << true << QStringLiteral("设置语音库: ") + kEnglish;
        QTest::newRow("letter case") << QStringLiteral("english (America)") << true << QStringLiteral("设置语音库失败,必须正确匹配所有字符");
        QTest::newRow("trailing space") << kEnglish + QLatin1Char(' ') << true << QStringLiteral("设置语音库失败,必须正确匹配所有字符");
        QTest::newRow("cancel") << kEnglish << false << QStringLiteral("设置语音库失败,必须正确匹配所有字符");
        // Typing nothing and accepting submits the preselected example name unchanged. That too
        // logs the failure entry.
        QTest::newRow("unchanged initial text") << QString() << true << QStringLiteral("设置语音库失败,必须正确匹配所有字符");
    }
    void choosingAVoice()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QString, entry);
        const QString before = m_state->speechEngine->currentVoice();
        QString selected;
        whenModal<QInputDialog>([&](QInputDialog *box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("语言设置"));
            QCOMPARE(box->labelText(), QStringLiteral("请输入语音库的名称,例:\n中文: Microsoft Lili - Chinese (China)\n"
                                                      "英文: Microsoft Anna - English (United States)"));
            auto *field = box->findChild<QLineEdit *>();
            (void)QTest::qWaitFor([&] { return !field->selectedText().isEmpty(); }, 2000);
            selected = field->selectedText();
            if (!typed.isEmpty())
                QTest::keyClicks(field, typed); // typing replaces the selected text
            confirm ? box->accept() : box->reject();
        });
        QTest::mouseClick(button("按钮5"), Qt::LeftButton);
        QCOMPARE(selected, QStringLiteral("Microsoft Lili - Chinese (China)"));
        QCOMPARE(logLines().constLast(), entry);
        // The engine's voice changes only when the success entry is logged. Otherwise it stays as
        // it was before the box opened.
        QCOMPARE(m_state->speechEngine->currentVoice(), entry.startsWith(QStringLiteral("设置语音库: ")) ? kEnglish : before);
    }

    void exportToNewAndExistingFiles()
    {
        QTemporaryDir dir;
        auto *dialog = m_window->findChild<reader::SaveSoundDialog *>(QStringLiteral("通用对话框1"));
        // The trailing slash makes the folder itself the initial location, so the proposed file is
        // 语音文件.mp4 inside it.
        dialog->setInitialFolder(dir.path() + QLatin1Char('/'));
        control<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("Export me."));

        // A new file, typed without an extension: the dialog asks before creating it.
        const QString path = dir.filePath(QStringLiteral("speech.mp4"));
        bool askedToCreate = false;
        QString proposed;
        // The question box is set up inside the outer handler before accept, because accepting the
        // name is what opens it.
        whenModal<reader::SaveSoundDialog>([&](reader::SaveSoundDialog *box) {
            proposed = box->selectedFiles().value(0);
            whenModal<QMessageBox>([&](QMessageBox *question) { askedToCreate = true; question->button(QMessageBox::Yes)->click(); });
            // Typed without an extension, the name gets the default suffix mp4, which gives
            // speech.mp4.
            typeFileName(box, QStringLiteral("speech"));
            box->accept();
        });
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        QVERIFY(askedToCreate);
        QCOMPARE(proposed, dir.filePath(QStringLiteral("语音文件.mp4")));
        QCOMPARE(logLines().constLast(), QStringLiteral("输出声音文件: ") + path);
        // An .mp4 name asks for AAC in MP4 (its "ftyp" box comes first).
        const auto mp4 = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.read(8).mid(4) == "ftyp" : false;
        };
        QVERIFY(mp4(path));
        const qint64 first = QFileInfo(path).size();

        // The next export proposes that path; replacing it asks, then writes anew.
        control<QPlainTextEdit>("编辑框1")->clear();
        bool askedToReplace = false;
        whenModal<reader::SaveSoundDialog>([&](reader::SaveSoundDialog *box) {
            proposed = box->selectedFiles().value(0);
            whenModal<QMessageBox>([&](QMessageBox *question) { askedToReplace = true; question->button(QMessageBox::Yes)->click(); });
            box->accept();
        });
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        QVERIFY(askedToReplace);
        QCOMPARE(proposed, path);
        QCOMPARE(logLines().constLast(), QStringLiteral("输出声音文件: ") + path);
        QVERIFY(mp4(path));
        QVERIFY(QFileInfo(path).size() < first); // the empty text's file
    }

    void cancelledOrUnwritableExport()
    {
        QTemporaryDir dir;
        auto *dialog = m_window->findChild<reader::SaveSoundDialog *>(QStringLiteral("通用对话框1"));
        dialog->setInitialFolder(dir.path() + QLatin1Char('/'));
        const qsizetype before = logLines().size();
        // Cancelling the dialog logs nothing and creates no file. The dialog's name also returns
        // to its default, 语音文件.
        whenModal<reader::SaveSoundDialog>([](reader::SaveSoundDialog *box) { box->reject(); });
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        QCOMPARE(logLines().size(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(dialog->fileName(), QStringLiteral("语音文件"));

        // A folder nobody can write into, even root: the entry says the export failed.
        const QString path = QStringLiteral("/proc/vocarim-test.wav");
        whenModal<reader::SaveSoundDialog>([&](reader::SaveSoundDialog *box) {
            whenModal<QMessageBox>([](QMessageBox *question) { question->button(QMessageBox::Yes)->click(); });
            typeFileName(box, path);
            box->accept();
        });
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        // A failed write logs the failure entry with the typed path.
        QCOMPARE(logLines().constLast(), QStringLiteral("未能输出声音文件: ") + path);
        QVERIFY(!QFile::exists(path));
    }

    void feedbackWhileAModalBoxIsOpen()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QVERIFY(m_state->speechEngine->SetVoice(kEnglish));
        control<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("Short."));
        const qsizetype before = logLines().size();
        // The list box opens while the short text is being read. The handler waits there for the
        // end entry, so feedback is handled while the box is open.
        whenModal<reader::VoiceListBox>([&](reader::VoiceListBox *box) {
            waitForEntry(QStringLiteral("停止播放,禁用暂停"));
            box->accept();
        });
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        QTest::mouseClick(button("按钮4"), Qt::LeftButton);
        // The reading's four entries come first, in order, and the listing's entry follows only
        // after the box is closed.
        QCOMPARE(entriesSince(before),
                 (QStringList{"播放,启用暂停", "开始播放,启用暂停", "停止,禁用暂停", "停止播放,禁用暂停",
                              "列出语音库,英语库名置入剪辑版"}));
    }

    void logToggleKeepsEveryEntry()
    {
        auto *log = control<reader::ActivityLog>("编辑框2");
        // Thirty long entries, each wrapping to two or more lines in the narrow log.
        for (int i = 0; i < 30; ++i)
            m_window->log(QStringLiteral("一条相当长的日志条目，长到在日志框里要折成两行或者更多行 %1").arg(i));
        const QString text = m_window->logText();
        // How each entry is wrapped into lines, to see that the scroll bar re-flows nothing.
        auto wrapping = [log](int blocks) {
            QList<int> lines;
            for (QTextBlock b = log->document()->begin(); b.isValid() && lines.size() < blocks; b = b.next())
                lines.append(b.layout()->lineCount());
            return lines;
        };
        const int blocks = log->document()->blockCount();
        const QList<int> wrapped = wrapping(blocks);
        QVERIFY(wrapped.constLast() >= 2);
        QTest::mouseClick(button("按钮6"), Qt::LeftButton);
        QCOMPARE(button("按钮6")->text(), QStringLiteral("关闭日志"));
        // The log grows upward. The old box, y 448 with height 24, ends at 472, and so does the
        // new one, y 48 with height 424.
        QCOMPARE(log->geometry(), QRect(24, 48, 288, 424));
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(wrapping(blocks), wrapped); // no re-flow
        QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum()); // newest in view

        // Scrolled back and clicked into, an entry still lands at the end and brings the view there.
        log->verticalScrollBar()->setValue(0);
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        m_window->log(QStringLiteral("最新"));
        QCOMPARE(logLines().constLast(), QStringLiteral("最新"));
        // characterCount includes the document's final paragraph separator, so characterCount − 1
        // is the last cursor position, the end of the text.
        QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);
        QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());

        QTest::mouseClick(button("按钮6"), Qt::LeftButton);
        QCOMPARE(button("按钮6")->text(), QStringLiteral("查看日志"));
        QCOMPARE(log->geometry(), QRect(24, 448, 288, 24));
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(wrapping(blocks), wrapped);
        // Each click on 按钮6 logs the caption it had when clicked: 查看日志 on opening and 关闭日志 on
        // closing, around the 最新 entry.
        QCOMPARE(m_window->logText(), text + QStringLiteral("\r\n查看日志\r\n最新\r\n关闭日志"));
        QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    }

    void aLongExportShowsItsProgress()
    {
        QTemporaryDir dir;
        auto *dialog = m_window->findChild<reader::SaveSoundDialog *>(QStringLiteral("通用对话框1"));
        dialog->setInitialFolder(dir.path() + QLatin1Char('/'));
        QString text;
        // 800 copies of a 20-character sentence, 16,000 characters in all.
        for (int i = 0; i < 800; ++i) // some 15,000 characters: seconds of work
            text += QStringLiteral("这是一段很长的文字，用来看导出时的进度。");
        control<QPlainTextEdit>("编辑框1")->setPlainText(text);
        whenModal<reader::SaveSoundDialog>([&](reader::SaveSoundDialog *box) {
            whenModal<QMessageBox>([](QMessageBox *question) { question->button(QMessageBox::Yes)->click(); });
            typeFileName(box, QStringLiteral("long.wav"));
            box->accept();
        });
        bool progressShown = false;
        // The progress box must be application-modal, not just modal to the window.
        whenModal<QProgressDialog>([&](QProgressDialog *progress) {
            progressShown = progress->isModal() && progress->windowModality() == Qt::ApplicationModal;
        }, 60000);
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        QVERIFY(progressShown);
        const QString path = dir.filePath(QStringLiteral("long.wav"));
        QCOMPARE(logLines().constLast(), QStringLiteral("输出声音文件: ") + path);
        // WaveFile measures more than 60,000 ms of voiced sound in the written file.
        QVERIFY(WaveFile::read(path).voicedMs() > 60000);

        // The same export again, cancelled in its progress box: the entry says so,
        // and the file of the first export is left as it was.
        QFile first(path);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray before = first.readAll();
        first.close();
        whenModal<reader::SaveSoundDialog>([&](reader::SaveSoundDialog *box) {
            whenModal<QMessageBox>([](QMessageBox *question) { question->button(QMessageBox::Yes)->click(); });
            // Accepting keeps the proposed path from the first export, and the question box
            // confirms replacing it.
            box->accept();
        });
        QString cancelCaption;
        // The only push button in the progress box is its cancel button, and its caption must be
        // 取消.
        whenModal<QProgressDialog>([&](QProgressDialog *progress) {
            auto *cancel = progress->findChild<QPushButton *>();
            cancelCaption = cancel ? cancel->text() : QString();
            if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
        }, 60000);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        QCOMPARE(cancelCaption, QStringLiteral("取消"));
        // Cancelling has to end the export within 30 s of the click, long before the full export
        // would finish.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(logLines().constLast(), QStringLiteral("已取消输出声音文件: ") + path);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(first.readAll() == before);
        // Hidden files are listed too, so no leftover file of any kind may remain beside long.wav.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("long.wav")});
    }

    void draggingTheLabelMovesTheWindow()
    {
        // Without a window manager the window follows the mouse itself.
        auto *label = control<QLabel>("标签1");
        const QPoint before = m_window->pos();
        // The press at (5, 5) and the move to (45, 35) differ by (40, 30). The window must move by
        // exactly that amount.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
        // The move is sent by hand, with the left button held and a global position taken before
        // the window moves.
        QMouseEvent move(QEvent::MouseMove, QPointF(45, 35), label->mapToGlobal(QPointF(45, 35)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &move);
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(45, 35));
        QCOMPARE(m_window->pos(), before + QPoint(40, 30));
    }

    void theUserCannotTypeIntoTheLog()
    {
        auto *log = control<reader::ActivityLog>("编辑框2");
        log->setFocus();
        // The log is read-only, so the keystrokes change nothing and its text is still the initial
        // 日志.
        QTest::keyClicks(log, QStringLiteral("abc"));
        QCOMPARE(m_window->logText(), QStringLiteral("日志"));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ReaderWindowTest)
#include "tst_reader_window.moc"
