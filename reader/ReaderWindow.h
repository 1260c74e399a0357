#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace app {
class AppState;
}

namespace reader {

class ActivityLog;
class ReadingMark;
class SaveSoundDialog;

// The main window: a text read aloud, its sliders, the voices, the export to a sound
// file and the activity log. Controls are named as in the layout; the captions of the
// read, pause and log buttons are the state of their toggles.
class ReaderWindow : public QWidget
{
    Q_OBJECT
public:
    // Client coordinates of the layout; the outer size is 437 x 505 with the frame.
    static constexpr QSize kOuterSize{437, 505};

    explicit ReaderWindow(app::AppState &state, QWidget *parent = nullptr);

    // The welcome text shown when the speech engine is ready.
    static QString welcomeText();
    static QString failureText();

    QString logText() const;

    // Handlers, one per event of one control.
    void created();
    void readClicked();           // 按钮1
    void pauseClicked();          // 按钮2
    void feedback(int kind, int value); // 标签1
    void volumeChanged();         // 滑块条1
    void rateChanged();           // 滑块条2
    void listVoicesClicked();     // 按钮4
    void chooseVoiceClicked();    // 按钮5
    void exportClicked();         // 按钮3
    void logTextChanged();        // 编辑框2
    void logToggleClicked();      // 按钮6
    void recognitionClicked();    // 按钮7

    void log(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString labelText() const;
    bool beginDrag(QMouseEvent *event);

    app::AppState &m_state;
    QPlainTextEdit *m_text;   // 编辑框1
    ReadingMark *m_mark;      // the word being heard, in 编辑框1
    QPushButton *m_read;      // 按钮1
    QPushButton *m_pause;     // 按钮2
    QPushButton *m_export;    // 按钮3
    QLabel *m_label;          // 标签1
    QSlider *m_volume;        // 滑块条1
    QSlider *m_rate;          // 滑块条2
    QPushButton *m_listVoices;   // 按钮4
    QPushButton *m_chooseVoice;  // 按钮5
    QPushButton *m_recognition;  // 按钮7
    ActivityLog *m_log;          // 编辑框2
    QPushButton *m_logToggle;    // 按钮6
    SaveSoundDialog *m_saveDialog; // 通用对话框1

    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_fitted = false;
};

} // namespace reader
