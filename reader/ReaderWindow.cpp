/*
 * The main reading window builds a fixed layout of text box, buttons, sliders and log, connects
 * each control to one handler, and drives the speech engine held in the shared AppState. Button
 * captions carry toggle state: the read, pause and log handlers compare a button's text with a
 * caption constant to decide what to do. Events of FeedbackEvent's type that reach m_label, which
 * is handed to Speak, are caught in eventFilter and passed to feedback, which ends a reading
 * through readClicked. Every handler records its action through log, and the log's textChanged
 * keeps its end in view.
 */
#include "ReaderWindow.h"

#include "ActivityLog.h"
#include "ReadingMark.h"
#include "SaveSoundDialog.h"
#include "VoiceListBox.h"

#include "app/AppState.h"
#include "app/InputBox.h"
#include "app/WindowIcon.h"
#include "app/WindowLayout.h"
#include "recognition/RecognitionWindow.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/FeedbackEvent.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

namespace reader {

namespace {

// The captions are also the state: readClicked tells idle from reading by comparing the read
// button's text with kRead, so changing a caption string changes behaviour.
const QString kRead = QStringLiteral("阅读");

// While it exists, the user's input reaches only `allowed` (and what it contains):
// the window goes on repainting and taking reports, but takes no click or key.
class InputOnlyFor : public QObject
{
public:
    // The filter sits on the application object, so it sees every event for every object before
    // its target does; the destructor removes it, so the blocking lasts exactly as long as this
    // object's scope.
    explicit InputOnlyFor(QWidget *allowed) : m_allowed(allowed) { qApp->installEventFilter(this); }
    ~InputOnlyFor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only user input is filtered. Paint, timer and custom events fall through to default, so
        // the window keeps repainting and receiving reports.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        // Close is blocked as well, so no window other than the allowed one can be closed while
        // the filter lives.
        case QEvent::Close: {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Returning true swallows the event. A target that is not a widget makes widget null,
            // and the event is swallowed too.
            return !(widget && (widget == m_allowed || m_allowed->isAncestorOf(widget)));
        }
        default:
            return false;
        }
    }

private:
    QWidget *m_allowed;
};
const QString kStop = QStringLiteral("停止");
const QString kPause = QStringLiteral("暂停");
const QString kResume = QStringLiteral("恢复");
const QString kShowLog = QStringLiteral("查看日志");
const QString kHideLog = QStringLiteral("关闭日志");
// The number of pixels the log grows upward when shown: the 24-pixel box at y 448 becomes 424
// pixels tall starting at y 48.
constexpr int kLogGrowth = 400;

// Range 0..maximum, with a tick and a single step of 1; pageStep is the jump for Page Up/Down or a
// click on the groove.
QSlider *makeSlider(QWidget *parent, const char *name, QRect place, int maximum, int position,
                    QSlider::TickPosition ticks, int pageStep)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromUtf8(name));
    slider->setGeometry(place);
    slider->setRange(0, maximum);
    slider->setValue(position);
    slider->setTickPosition(ticks);
    slider->setTickInterval(1);
    slider->setSingleStep(1);
    slider->setPageStep(pageStep);
    return slider;
}

// The desktop folder with a trailing separator, or the empty text when there is none.
QString desktopFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        return QString();
    // A path that already ends in '/' gets no native separator as well.
    if (!folder.endsWith(QDir::separator()) && !folder.endsWith(QLatin1Char('/')))
        folder += QDir::separator();
    return folder;
}

} // namespace

QString ReaderWindow::welcomeText()
{
    return QStringLiteral("语音插件启动成功\r\n欢迎使用本程序\r\n"
                          "作者: Vocarim 开发组\r\n"
                          "网站: https://vocarim.example.org");
}

QString ReaderWindow::failureText()
{
    return QStringLiteral("语音功能启动失败,您的系统没有安装语音识别引擎 MS Speech SDK");
}

ReaderWindow::ReaderWindow(app::AppState &state, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_state(state)
{
    setObjectName(QStringLiteral("阅读窗口"));
    setWindowTitle(QStringLiteral("Vocarim"));
    setWindowIcon(app::windowIcon());
    // The client area is first given the outer size; showEvent later hands kOuterSize to
    // app::fitOuterSizeAndCentre once the window is on screen.
    setFixedSize(kOuterSize);

    // Created back to front: a later sibling stands in front of an earlier one.
    m_recognition = app::placeButton(this, "按钮7", QStringLiteral("语音识别系统"), {216, 408, 80, 32});

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("编辑框1"));
    m_text->setAccessibleName(QStringLiteral("要朗读的文本"));
    m_text->setGeometry(23, 15, 384, 248);
    m_text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_text->setLineWidth(2);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars. Lines wrap at the box width and may break inside a long unbroken run.
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    {
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        // The selection is not shown while the box does not have the focus.
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        m_text->setPalette(palette);
    }
    // The mark is parented to the text box, so it lives exactly as long as the box.
    m_mark = new ReadingMark(m_text);

    m_read = app::placeButton(this, "按钮1", kRead, {23, 280, 80, 32});
    m_pause = app::placeButton(this, "按钮2", kPause, {167, 280, 80, 32});
    // Pausing is possible only while reading, so the button starts disabled and readClicked
    // enables it.
    m_pause->setEnabled(false);
    m_export = app::placeButton(this, "按钮3", QStringLiteral("输出声音文件"), {311, 280, 80, 32});

    m_volume = makeSlider(this, "滑块条1", {71, 328, 336, 32}, 100, 100, QSlider::TicksBelow, 5);
    m_volume->setAccessibleName(QStringLiteral("音量"));

    // This must match labelText() for the sliders' starting values: volume 100, and rate 10 − 10 =
    // 0.
    m_label = new QLabel(QStringLiteral("音量 100\r\n\r\n\r\n语速 0"), this);
    m_label->setObjectName(QStringLiteral("标签1"));
    m_label->setGeometry(23, 336, 50, 64);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setWordWrap(true);
    m_label->setFocusPolicy(Qt::NoFocus);
    // The label receives the engine's reports and forwards drags, both handled in eventFilter.
    m_label->installEventFilter(this);

    // The engine rate is the slider value minus 10, so 0..20 maps to -10..10 with 0 in the middle;
    // a value of 14 gives rate 4.
    m_rate = makeSlider(this, "滑块条2", {71, 364, 336, 35}, 20, 10, QSlider::TicksAbove, 2);
    m_rate->setAccessibleName(QStringLiteral("语速"));

    m_listVoices = app::placeButton(this, "按钮4", QStringLiteral("列举语音库"), {24, 408, 80, 32});
    m_chooseVoice = app::placeButton(this, "按钮5", QStringLiteral("设置语音库"), {120, 408, 80, 32});

    m_log = new ActivityLog(this);
    m_log->setObjectName(QStringLiteral("编辑框2"));
    m_log->setAccessibleName(QStringLiteral("日志"));
    // A single line high; ActivityLog shows one centred line when the box is too low for two.
    m_log->setGeometry(24, 448, 288, 24);
    {
        QPalette palette = m_log->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        palette.setColor(QPalette::Text, Qt::black);
        m_log->setPalette(palette);
    }
    // appendEntry adds a line break before each message, so this text stays as the first line.
    m_log->setPlainText(QStringLiteral("日志"));

    m_logToggle = app::placeButton(this, "按钮6", kShowLog, {328, 448, 72, 24});

    m_saveDialog = new SaveSoundDialog(this);

    // The tab order follows the layout, not creation order: the recognition button was created
    // first so that it sits at the back.
    setTabOrder(m_text, m_read);
    setTabOrder(m_read, m_pause);
    setTabOrder(m_pause, m_export);
    setTabOrder(m_export, m_volume);
    setTabOrder(m_volume, m_rate);
    setTabOrder(m_rate, m_listVoices);
    setTabOrder(m_listVoices, m_chooseVoice);
    setTabOrder(m_chooseVoice, m_recognition);
    setTabOrder(m_recognition, m_log);
    setTabOrder(m_log, m_logToggle);

    // Esc closes the window whichever control has the focus.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(m_read, &QPushButton::clicked, this, &ReaderWindow::readClicked);
    connect(m_pause, &QPushButton::clicked, this, &ReaderWindow::pauseClicked);
    connect(m_export, &QPushButton::clicked, this, &ReaderWindow::exportClicked);
    // Without an engine, nothing is connected to its reports.
    if (m_state.speechEngine) {
        connect(m_state.speechEngine.get(), &speech::ETextToSpeech::noSoundOutput, this,
                [this] { log(QStringLiteral("没有找到声音输出设备,无法朗读")); });
        connect(m_state.speechEngine.get(), &speech::ETextToSpeech::wordHeard, m_mark, &ReadingMark::show);
    }
    // Every reported position runs the handler, and the release reports the final
    // position once more.
    connect(m_volume, &QSlider::valueChanged, this, &ReaderWindow::volumeChanged);
    connect(m_volume, &QSlider::sliderReleased, this, &ReaderWindow::volumeChanged);
    connect(m_rate, &QSlider::valueChanged, this, &ReaderWindow::rateChanged);
    connect(m_rate, &QSlider::sliderReleased, this, &ReaderWindow::rateChanged);
    connect(m_listVoices, &QPushButton::clicked, this, &ReaderWindow::listVoicesClicked);
    connect(m_chooseVoice, &QPushButton::clicked, this, &ReaderWindow::chooseVoiceClicked);
    // Each entry fires textChanged, and logTextChanged scrolls to the newest line.
    connect(m_log, &QTextEdit::textChanged, this, &ReaderWindow::logTextChanged);
    connect(m_logToggle, &QPushButton::clicked, this, &ReaderWindow::logToggleClicked);
    connect(m_recognition, &QPushButton::clicked, this, &ReaderWindow::recognitionClicked);

    // created runs last, because it needs m_saveDialog and m_text to exist.
    created();
}

void ReaderWindow::created()
{
    m_saveDialog->setInitialFolder(desktopFolder());
    m_text->setPlainText(m_state.speechEngine && m_state.speechEngine->IsReady() ? welcomeText()
                                                                                  : failureText());
}

QString ReaderWindow::logText() const
{
    return m_log->text();
}

void ReaderWindow::log(const QString &message)
{
    m_log->appendEntry(message);
}

// --- Reading, stopping and pausing ---------------------------------------------------

void ReaderWindow::readClicked()
{
    // Starting a reading: startText resets the mark first, so word positions reported from now on
    // count in the text as it is now.
    if (m_read->text() == kRead) {
        m_read->setText(kStop);
        m_mark->startText();
        m_state.speechEngine->Speak(0, m_text->toPlainText(), m_label);
        m_pause->setEnabled(true);
        log(QStringLiteral("播放,启用暂停"));
    } else {
        m_read->setText(kRead);
        m_state.speechEngine->Stop();
        // A paused engine is resumed after Stop and the pause caption is reset, so the next
        // reading does not start paused.
        if (m_pause->text() == kResume) {
            m_state.speechEngine->Resume();
            m_pause->setText(kPause);
        }
        m_pause->setEnabled(false);
        log(QStringLiteral("停止,禁用暂停"));
    }
}

void ReaderWindow::pauseClicked()
{
    if (m_pause->text() == kResume) {
        m_state.speechEngine->Resume();
        m_pause->setText(kPause);
        log(kPause);
    } else {
        m_state.speechEngine->Pause();
        m_pause->setText(kResume);
        log(kResume);
    }
}

// Kind 1 is reported when playback starts and kind 2 when it ends; other kinds and the value are
// ignored.
void ReaderWindow::feedback(int kind, int)
{
    if (kind == 1) {
        log(QStringLiteral("开始播放,启用暂停"));
    } else if (kind == 2) {
        // The caption is still kStop only if the user has not stopped already; then readClicked
        // takes its stop path and resets both buttons.
        if (m_read->text() == kStop)
            readClicked();
        log(QStringLiteral("停止播放,禁用暂停"));
    }
}

// --- Volume and rate ------------------------------------------------------------------

QString ReaderWindow::labelText() const
{
    // The three line breaks set the rate line well below the volume line, level with the lower
    // slider, which sits 36 pixels under the first.
    return QStringLiteral("音量 ") + QString::number(m_volume->value()) + QStringLiteral("\r\n\r\n\r\n语速 ")
           + QString::number(m_rate->value() - 10);
}

void ReaderWindow::volumeChanged()
{
    // The value is read from the slider, not taken from a signal argument, because sliderReleased
    // carries none and both signals reach this handler.
    m_state.speechEngine->SetVolume(m_volume->value());
    m_label->setText(labelText());
    log(QStringLiteral("音量改变: ") + QString::number(m_volume->value()));
}

void ReaderWindow::rateChanged()
{
    m_state.speechEngine->SetRate(m_rate->value() - 10);
    m_label->setText(labelText());
    log(QStringLiteral("语速改变: ") + QString::number(m_rate->value() - 10));
}

// --- Voices ---------------------------------------------------------------------------

void ReaderWindow::listVoicesClicked()
{
    // The voice list is kept in the shared state, where other code can reach it.
    m_state.voiceList = m_state.speechEngine->GetVoices();
    QString listing;
    for (const QString &name : std::as_const(m_state.voiceList))
        listing += name + QStringLiteral("\r\n");
    listing += QStringLiteral("\r\n已将语音库保存到剪辑版,通过Ctrl+V粘帖");
    VoiceListBox box(listing, QStringLiteral("语音库"), this);
    // The box is modal; the clipboard is set only after it closes.
    box.exec();
    // With fewer than two names there is no second one: the clipboard keeps its content.
    if (m_state.voiceList.size() >= 2)
        QGuiApplication::clipboard()->setText(m_state.voiceList.at(1));
    log(QStringLiteral("列出语音库,英语库名置入剪辑版"));
}

void ReaderWindow::chooseVoiceClicked()
{
    QString name;
    // askText writes the user's answer into name, offering the Lili voice as the default;
    // SetVoice's result decides which entry is logged.
    app::askText(this, QStringLiteral("语言设置"),
                 QStringLiteral("请输入语音库的名称,例:\r\n中文: Microsoft Lili - Chinese (China)\r\n"
                                "英文: Microsoft Anna - English (United States)"),
                 QStringLiteral("Microsoft Lili - Chinese (China)"), name);
    if (m_state.speechEngine->SetVoice(name))
        log(QStringLiteral("设置语音库: ") + name);
    else
        log(QStringLiteral("设置语音库失败,必须正确匹配所有字符"));
}

// --- Export to a sound file ------------------------------------------------------------

void ReaderWindow::exportClicked()
{
    // A cancelled dialog or one with no chosen file does nothing.
    if (!m_saveDialog->openDialog())
        return;
    const QString text = m_text->toPlainText();
    const QString fileName = m_saveDialog->fileName();

    // The handler returns only when the export has ended. The window keeps serving
    // events meanwhile but takes no input: a long export shows its progress in a box
    // that is modal for the whole program, whose 取消 ends it.
    QProgressDialog progress(QStringLiteral("正在输出声音文件…"), QStringLiteral("取消"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("exportProgress"));
    progress.setWindowTitle(QStringLiteral("输出声音文件"));
    // Application-modal, so every other window ignores input while the box is shown.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Without auto close and auto reset, reaching the maximum neither hides nor resets the box,
    // and wasCanceled stays readable after the export.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Hidden at first: the callback shows it only once 300 ms have passed, so short exports never
    // flash a box.
    progress.hide();
    // Only the progress box and its 取消 button take input until this handler returns.
    const InputOnlyFor input(&progress);
    QElapsedTimer elapsed;
    elapsed.start();
    // The callback scales progress to 0..1000 (done 250 of total 1000 gives 250; a total of 0 is
    // divided as 1) and returns false once the user cancels, which stops the export.
    const bool complete = m_state.speechEngine->SpeakToFile(0, text, fileName, [&](qsizetype done, qsizetype total) {
        if (!progress.isVisible() && elapsed.elapsed() > 300)
            progress.show();
        if (progress.isVisible())
            progress.setValue(int(done * 1000 / std::max<qsizetype>(total, 1)));
        return !progress.wasCanceled();
    });
    // Read before hiding, to tell a cancelled export from a failed one when complete is false.
    const bool cancelled = progress.wasCanceled();
    progress.hide();
    if (complete)
        log(QStringLiteral("输出声音文件: ") + fileName);
    else if (cancelled)
        log(QStringLiteral("已取消输出声音文件: ") + fileName);
    else
        log(QStringLiteral("未能输出声音文件: ") + fileName);
}

// --- Activity log -----------------------------------------------------------------------

void ReaderWindow::logTextChanged()
{
    m_log->followEnd();
}

void ReaderWindow::logToggleClicked()
{
    const QRect place = m_log->geometry();
    if (m_logToggle->text() == kShowLog) {
        m_logToggle->setText(kHideLog);
        // Grows upward, keeping the bottom edge: y 448 → 48 and height 24 → 424. The entry is
        // logged after resizing, so it lands in the tall box.
        m_log->setGeometry(place.x(), place.y() - kLogGrowth, place.width(), place.height() + kLogGrowth);
        log(kShowLog);
        m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        m_logToggle->setText(kShowLog);
        // Undoes the growth exactly: y 48 → 448 and height 424 → 24.
        m_log->setGeometry(place.x(), place.y() + kLogGrowth, place.width(), place.height() - kLogGrowth);
        log(kHideLog);
        m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Scrolls to the end after the geometry and the scroll bar have changed.
    m_log->followEnd();
}

// --- Recognition window -----------------------------------------------------------------

void ReaderWindow::recognitionClicked()
{
    // Opens the recognition window with the same shared state.
    recognition::RecognitionWindow::open(m_state);
    log(QStringLiteral("启动语音识别"));
}

// --- The window itself ---------------------------------------------------------------------

bool ReaderWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label) {
        // An engine report: routed to feedback and consumed.
        if (event->type() == speech::FeedbackEvent::eventType()) {
            const auto *report = static_cast<speech::FeedbackEvent *>(event);
            feedback(report->kind(), report->value());
            return true;
        }
        // The label moves the window like the background does.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Presses, moves and releases on the label are handled as the window's own and
            // consumed, so dragging the label moves the window.
            mousePressEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReaderWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The window manager moves the window where it can; otherwise it follows the mouse.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // The grab point relative to the frame's top-left: a cursor at (500,300) with the frame at
    // (400,250) gives (100,50), so moving the cursor to (520,310) moves the frame to (420,260).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void ReaderWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Moves only while a drag begun here is under way and the left button is still held.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void ReaderWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void ReaderWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Fitted only on the first show. The zero-delay timer runs after the show has been processed,
    // when the frame exists.
    if (!m_fitted) {
        m_fitted = true;
        QTimer::singleShot(0, this, [this] { app::fitOuterSizeAndCentre(this, kOuterSize); });
    }
}

} // namespace reader
