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
};

// `latinAsPinyin`: Latin words are read as pinyin by the Mandarin piece instead.
QList<MandarinPiece> mandarinPieces(QStringView text, bool latinAsPinyin = false);

} // namespace speech
