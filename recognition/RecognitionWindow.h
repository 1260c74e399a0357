#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace app {
class AppState;
}
namespace speech {
class ESpeechReco;
}

namespace recognition {

// The dictation window: asks for Chinese or English when it is created, starts
// dictation in that language and shows every recognised phrase on a line of its own.
// At most one exists; closing it releases the recogniser.
class RecognitionWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kOuterSize{318, 250};

    // Opens the window, or brings the open one to the front (asking nothing then).
    static RecognitionWindow *open(app::AppState &state);
    static RecognitionWindow *instance();

    explicit RecognitionWindow(app::AppState &state, QWidget *parent = nullptr);

    speech::ESpeechReco *recognizer() const { return m_recognizer; }
    // The recognition log, line breaks as CR LF.
    QString logText() const;

    // Handlers, one per event of one control.
    void created();
    void recognized(const QString &text);  // 语音识别1
    void logTextChanged();                 // 编辑框1
    void addPhraseClicked();               // 按钮1
    void trainingClicked();                // 按钮2
    void releaseClicked();                 // 按钮3

    void appendEntry(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void append(const QString &piece);

    app::AppState &m_state;
    QPlainTextEdit *m_log;                // 编辑框1
    speech::ESpeechReco *m_recognizer;    // 语音识别1
    QPushButton *m_release;               // 按钮3
    QPushButton *m_training;              // 按钮2
    QPushButton *m_addPhrase;             // 按钮1
    bool m_fitted = false;
};

} // namespace recognition
