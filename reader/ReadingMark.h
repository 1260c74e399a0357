#pragma once

#include <QList>
#include <QObject>

class QPlainTextEdit;

namespace reader {

// The word being heard, marked in the text box that is read aloud: the palette's
// highlight colours over the word, scrolled into view while the user has not looked
// elsewhere. The mark is an extra selection, so it changes neither the text, nor the
// caret and the selection, nor the undo history. The box may be edited while its text
// is read: the mark moves with its words while they stay as they were, and goes until
// the next text once a word heard was changed.
class ReadingMark : public QObject
{
public:
    explicit ReadingMark(QPlainTextEdit *box);

    // The box's text as it is now is being read: places told from now on count in it.
    void startText();
    // The word at `start` (`length` characters) of the text read is heard; a length
    // of 0 says none is.
    void show(int start, int length);

private:
    void edited(int position, int removed, int added);
    // `start` and `end` of the text read, moved by the edits made since; false when
    // an edit changed them.
    bool mapped(int &start, int &end) const;
    // Marks the word heard where it stands now, or nothing.
    void apply(bool scroll);
    void scrollIntoView(int position);

    struct Edit {
        int position;
        int removed;
        int added;
    };
    QPlainTextEdit *m_box;
    QList<Edit> m_edits; // since the text was started
    int m_wordStart = 0; // the word heard, in the text read
    int m_wordEnd = 0;   // equal to its start: none
    bool m_lost = false; // a word heard was changed: no mark until the next text
    bool m_wasInView = true;
};

} // namespace reader
