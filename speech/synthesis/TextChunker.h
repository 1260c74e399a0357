#pragma once

#include <QString>
#include <QStringView>

namespace speech {

// Cuts a text into pieces that a synthesizer is given one at a time, so that a text
// of any length streams with bounded memory and the synthesizer is free for other
// callers between pieces. A piece ends at a sentence end once it is `softLimit`
// characters long, else at white space by `hardLimit`, else at `hardLimit` itself
// (never inside a surrogate pair).
class TextChunker
{
public:
    explicit TextChunker(const QString &text, qsizetype softLimit = 300, qsizetype hardLimit = 1000);

    bool atEnd() const { return m_text.isEmpty() ? m_gaveEmpty : m_pos >= m_text.size(); }
    // The next piece; an empty text gives one empty piece, so that it is still "spoken".
    QString next();
    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_text.size(); }

private:
    QString m_text;
    qsizetype m_soft;
    qsizetype m_hard;
    qsizetype m_pos = 0;
    bool m_gaveEmpty = false;
};

} // namespace speech
