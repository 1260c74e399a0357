#include "reader/ReadingMark.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace reader {

ReadingMark::ReadingMark(QPlainTextEdit *box) : QObject(box), m_box(box)
{
    connect(box->document(), &QTextDocument::contentsChange, this, &ReadingMark::edited);
}

void ReadingMark::startText()
{
    m_edits.clear();
    m_lost = false;
    m_wasInView = true;
    m_wordStart = m_wordEnd = 0;
    m_box->setExtraSelections({});
}

void ReadingMark::edited(int position, int removed, int added)
{
    if (removed == 0 && added == 0)
        return;
    m_edits.append({position, removed, added});
    if (m_wordEnd > m_wordStart)
        apply(false);
}

bool ReadingMark::mapped(int &start, int &end) const
{
    for (const Edit &edit : m_edits) {
        if (end <= edit.position)
            continue;
        if (start < edit.position + edit.removed)
            return false; // the word itself was changed
        start += edit.added - edit.removed;
        end += edit.added - edit.removed;
    }
    return true;
}

void ReadingMark::show(int start, int length)
{
    m_wordStart = start;
    m_wordEnd = start + std::max(0, length);
    apply(true);
}

void ReadingMark::apply(bool scroll)
{
    int start = m_wordStart;
    int end = m_wordEnd;
    if (end > start && !m_lost && !mapped(start, end))
        m_lost = true;
    if (end <= start || m_lost || end > m_box->document()->characterCount() - 1) {
        m_box->setExtraSelections({});
        return;
    }
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(m_box->document());
    mark.cursor.setPosition(start);
    mark.cursor.setPosition(end, QTextCursor::KeepAnchor);
    // The highlight's own colours, as shown while the box has the focus: readable in
    // light and dark themes alike, and shown whether or not it has the focus.
    mark.format.setBackground(m_box->palette().brush(QPalette::Active, QPalette::Highlight));
    mark.format.setForeground(m_box->palette().brush(QPalette::Active, QPalette::HighlightedText));
    m_box->setExtraSelections({mark});
    if (scroll)
        scrollIntoView(start);
}

void ReadingMark::scrollIntoView(int position)
{
    QTextCursor at(m_box->document());
    at.setPosition(position);
    const QRect word = m_box->cursorRect(at);
    const bool inView = word.top() >= 0 && word.bottom() <= m_box->viewport()->height();
    // Followed while the user reads along; one who scrolled away is left there.
    if (!inView && m_wasInView) {
        // The box scrolls by lines: the word's line comes a third of the way down.
        const QTextBlock block = m_box->document()->findBlock(position);
        int line = block.firstLineNumber();
        if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0)
            line += std::max(0, layout->lineForTextPosition(position - block.position()).lineNumber());
        const int lines = std::max(1, m_box->viewport()->height() / std::max(1, m_box->fontMetrics().lineSpacing()));
        m_box->verticalScrollBar()->setValue(std::max(0, line - lines / 3));
        m_wasInView = true;
        return;
    }
    m_wasInView = inView;
}

} // namespace reader
