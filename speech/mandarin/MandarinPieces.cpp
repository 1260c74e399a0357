#include "speech/mandarin/MandarinPieces.h"

#include "speech/mandarin/MandarinLexicon.h"

namespace speech {

QList<MandarinPiece> mandarinPieces(QStringView text, bool latinAsPinyin)
{
    static const MandarinReader reader(MandarinLexicon::shared());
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
