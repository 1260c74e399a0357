#pragma once

#include <QTextEdit>

namespace reader {

// The reader window's activity log: a read-only, centred, word-wrapped text box that
// only grows at its end. Its wrap width is fixed to the width left beside a vertical
// scroll bar, so that switching the scroll bar on and off never re-flows the text.
class ActivityLog : public QTextEdit
{
    Q_OBJECT
public:
    explicit ActivityLog(QWidget *parent = nullptr);

    // Appends "\r\n" + message at the very end, in one insertion, whatever the user
    // selected or where the view stands.
    void appendEntry(const QString &message);
    // The log's text, line breaks as CR LF.
    QString text() const;
    // Puts the caret after the last character, nothing selected, and scrolls to it.
    void followEnd();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace reader
