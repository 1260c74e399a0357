#pragma once

#include "speech/mandarin/MandarinReader.h"

#include <QList>
#include <QString>

namespace speech {

// A text as a Mandarin voice says it: the front end's reading, cut into pieces by
// the language that says each. Chinese is said as the reading's syllables; a Latin
// word stays English (the same text in an English voice). Every token keeps the
// stretch of the text it was read from, and a pause goes with the piece before it.
// Every Mandarin voice starts from this one analysis.
struct MandarinPiece {
    bool english = false;
    QList<MandarinReader::Token> tokens;

    // A word of the piece as a line: where it starts in the line, and the stretch of
    // the text read that it was read from. The syllables of one word share that stretch.
    struct Word {
        qsizetype at = 0;
        qsizetype sourceStart = 0;
        qsizetype sourceEnd = 0;
    };
    // The piece as one line for a voice to say: its tokens joined by spaces, a pause's
    // mark joined to the word before it. `words` receives where each word starts.
    QString line(QList<Word> *words) const;
    // The word of `words` that the line's character `at` belongs to; null before the first.
    static const Word *wordAt(const QList<Word> &words, qsizetype at);
};

// `latinAsPinyin`: Latin words are read as pinyin by the Mandarin piece instead.
QList<MandarinPiece> mandarinPieces(QStringView text, bool latinAsPinyin = false);

} // namespace speech
