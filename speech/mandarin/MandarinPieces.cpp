#include "speech/mandarin/MandarinPieces.h"


#include <algorithm>

namespace speech {

QString MandarinPiece::line(QList<Word> *words) const
{
    QString said;
    for (const MandarinReader::Token &token : tokens) {
        if (!said.isEmpty() && token.kind != MandarinReader::Token::Pause)
            said += u' ';
        // A word starts where a token comes from another stretch of the text than the
        // one before it.
        if (token.kind != MandarinReader::Token::Pause
            && (words->isEmpty() || words->last().sourceStart != token.sourceStart
                || words->last().sourceEnd != token.sourceEnd))
            words->append({said.size(), token.sourceStart, token.sourceEnd});
        said += token.text;
    }
    return said;
}

const MandarinPiece::Word *MandarinPiece::wordAt(const QList<Word> &words, qsizetype at)
{
    auto next = std::upper_bound(words.cbegin(), words.cend(), at,
                                 [](qsizetype a, const Word &w) { return a < w.at; });
    return next == words.cbegin() ? nullptr : &*std::prev(next);
}

QList<MandarinPiece> mandarinPieces(QStringView text, bool latinAsPinyin)
{
    static const MandarinReader &reader = MandarinReader::shared();
    QList<MandarinPiece> pieces;
    for (const MandarinReader::Token &token : reader.read(text)) {
        const bool english = token.kind == MandarinReader::Token::Latin && !latinAsPinyin;
        if (token.kind == MandarinReader::Token::Pause) {
            if (!pieces.isEmpty()) // a pause before anything is said says nothing
                pieces.last().tokens.append(token);
            continue;
        }
        if (pieces.isEmpty() || pieces.last().english != english)
            pieces.append(MandarinPiece{english, {}});
        pieces.last().tokens.append(token);
    }
    return pieces;
}

} // namespace speech
