/*
 * Builds a fixed-size dictation window that holds a log, a hidden recogniser control and three
 * buttons, and keeps at most one instance through a guarded pointer. The constructor ends by
 * asking for the language and starting recognition, so the question comes before the window is
 * shown. Recognised text and the results of adding phrases, training and releasing all reach the
 * log through appendEntry, and each change to the log scrolls it to the end.
 */
#include "RecognitionWindow.h"

#include "app/AppState.h"
#include "app/InputBox.h"
#include "app/WindowLayout.h"
#include "speech/dictation/ESpeechReco.h"
#include "speech/training/TrainingWizard.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace recognition {

namespace {

// QPointer clears itself when the window is deleted on close, so instance() then returns null and
// open() builds a new window.
QPointer<RecognitionWindow> s_instance;

} // namespace

RecognitionWindow *RecognitionWindow::instance()
{
    return s_instance.data();
}

RecognitionWindow *RecognitionWindow::open(app::AppState &state)
{
    if (RecognitionWindow *open = s_instance.data()) {
        if (open->isMinimized())
            open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto *window = new RecognitionWindow(state); // asks for the language before it shows
    // Deleting on close also deletes the child recogniser, whose destructor stops its worker
    // thread.
    window->setAttribute(Qt::WA_DeleteOnClose);
    s_instance = window;
    window->show();
    app::centreOnScreen(window);
    return window;
}

RecognitionWindow::RecognitionWindow(app::AppState &state, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_state(state)
{
    setObjectName(QStringLiteral("识别窗口"));
    setWindowTitle(QStringLiteral("语音识别"));
    setFixedSize(kOuterSize);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("编辑框1"));
    m_log->setAccessibleName(QStringLiteral("识别结果"));
    m_log->setGeometry(12, 8, 288, 152);
    m_log->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_log->setLineWidth(1);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        // The log takes the button colour as its background, and when the window is inactive its
        // selection blends into that background.
        QPalette palette = m_log->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Button));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        m_log->setPalette(palette);
    }

    m_recognizer = new speech::ESpeechReco(this);
    m_recognizer->setGeometry(328, 80, 26, 26);
    m_recognizer->setTrainingDialog(speech::TrainingWizard::run);

    m_release = app::placeButton(this, "按钮3", QStringLiteral("释放"), {204, 176, 80, 32});
    m_training = app::placeButton(this, "按钮2", QStringLiteral("训练"), {117, 176, 80, 32});
    m_addPhrase = app::placeButton(this, "按钮1", QStringLiteral("加入文本"), {28, 176, 80, 32});
    setTabOrder(m_log, m_addPhrase);
    setTabOrder(m_addPhrase, m_training);
    setTabOrder(m_training, m_release);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(m_recognizer, &speech::ESpeechReco::Recognized, this, &RecognitionWindow::recognized);
    connect(m_log, &QPlainTextEdit::textChanged, this, &RecognitionWindow::logTextChanged);
    connect(m_addPhrase, &QPushButton::clicked, this, &RecognitionWindow::addPhraseClicked);
    connect(m_training, &QPushButton::clicked, this, &RecognitionWindow::trainingClicked);
    connect(m_release, &QPushButton::clicked, this, &RecognitionWindow::releaseClicked);

    // This runs inside the constructor, so open() shows the window only after the modal question
    // has been answered.
    created();
}

void RecognitionWindow::created()
{
    QMessageBox question(QMessageBox::NoIcon, QStringLiteral("语言引擎选择"),
                         QStringLiteral("确定启动中文引擎,取消启动英文引擎"),
                         QMessageBox::Ok | QMessageBox::Cancel);
    question.setObjectName(QStringLiteral("languageQuestion"));
    question.setDefaultButton(QMessageBox::Ok);
    question.setEscapeButton(QMessageBox::Cancel);
    question.setWindowModality(Qt::ApplicationModal);
    // OK, the default button, gives 0, which ESpeechReco maps to a Mandarin engine; Cancel or
    // Escape gives 1, a US English engine.
    const int language = question.exec() == QMessageBox::Ok ? 0 : 1;
    m_recognizer->StartRecognition(language, 0);
}

QString RecognitionWindow::logText() const
{
    // The editor returns its line breaks as \n; each one becomes CR LF here.
    return m_log->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void RecognitionWindow::append(const QString &piece)
{
    // The visible cursor is moved to the end first, so the text goes after the last line even if
    // the user has clicked elsewhere.
    QTextCursor end = m_log->textCursor();
    end.movePosition(QTextCursor::End);
    m_log->setTextCursor(end);
    m_log->ensureCursorVisible();
    end.insertText(piece);
}

void RecognitionWindow::appendEntry(const QString &text)
{
    append(text);
    append(QStringLiteral("\r\n"));
}

void RecognitionWindow::recognized(const QString &text)
{
    appendEntry(text);
}

void RecognitionWindow::logTextChanged()
{
    // This runs on every change, including the user's own edits, and keeps the newest line in
    // view.
    m_log->moveCursor(QTextCursor::End);
    m_log->ensureCursorVisible();
}

void RecognitionWindow::addPhraseClicked()
{
    app::askText(this, QStringLiteral("加入容易识别的文本"),
                 QStringLiteral("该方法在识别系统中加入常用的字词或者句子，在识别的过程中，这些字词或者句子更加容易被系统识别"),
                 QStringLiteral("Tavrelin"), m_state.phraseList[0]);
    // The whole list goes to the recogniser, which drops empty entries and fails when nothing is
    // running; the log shows phraseList[0] either way.
    m_recognizer->AddPhrases(m_state.phraseList);
    appendEntry(QStringLiteral("加入更容易识别的文本: ") + m_state.phraseList[0]);
}

void RecognitionWindow::trainingClicked()
{
    m_recognizer->ShowTraining();
    appendEntry(QStringLiteral("启动训练,通过训练可以提高系统语音识别引擎的识别精确度"));
}

void RecognitionWindow::releaseClicked()
{
    // This is false when nothing is running, as on a second press after a successful release.
    appendEntry(m_recognizer->ReleaseRecognition() ? QStringLiteral("语音插件释放成功")
                                                   : QStringLiteral("语音插件释放失败"));
}

void RecognitionWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_fitted limits the fit to the first show, so restoring the window from minimised does not
    // centre it again.
    if (m_fitted)
        return;
    m_fitted = true;
    QTimer::singleShot(0, this, [this] { app::fitOuterSizeAndCentre(this, kOuterSize); });
}

} // namespace recognition
