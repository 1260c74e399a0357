#include "ActivityLog.h"

#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

namespace reader {

ActivityLog::ActivityLog(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false); // a log that grows for the whole run keeps no undo history
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    document()->setDocumentMargin(0);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
}

void ActivityLog::appendEntry(const QString &message)
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(QLatin1Char('\n') + message);
}

void ActivityLog::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The width beside a vertical scroll bar, whether or not one is shown now.
    const int wrapWidth =
        width() - 2 * frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (lineWrapColumnOrWidth() != wrapWidth)
        setLineWrapColumnOrWidth(wrapWidth);
    // Too low for two lines, the box shows exactly one, centred, as a status line:
    // never a sliver of the line before.
    const int inner = height() - 2 * frameWidth();
    const int line = fontMetrics().height();
    const int spare = inner < 2 * line ? std::max(0, inner - line) : 0;
    setViewportMargins(0, spare / 2, 0, spare - spare / 2);
}

QString ActivityLog::text() const
{
    QString plain = toPlainText();
    plain.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return plain;
}

void ActivityLog::followEnd()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    ensureCursorVisible();
    // The caret stands on the last line: show that line to its very bottom.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace reader
