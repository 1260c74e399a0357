/*
 * Splits the text into pieces with each next(): it scans forward from where the last piece ended,
 * up to the hard limit, for a sentence end past the soft limit, and otherwise falls back to the
 * last white space or the limit itself.
 */
#include "speech/synthesis/TextChunker.h"

namespace speech {

namespace {

bool endsSentence(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'\n': case u'。': case u'！': case u'？': case u'；': case u'…':
        return true;
    case u'.': case u'!': case u'?': case u';':
        // ASCII marks end a sentence only before white space or at the text's end, so "3.14" is
        // never cut at its dot.
        return i + 1 >= text.size() || text[i + 1].isSpace();
    default:
        return false;
    }
}

} // namespace

TextChunker::TextChunker(const QString &text, qsizetype softLimit, qsizetype hardLimit)
    : m_text(text), m_soft(softLimit), m_hard(hardLimit)
{
}

QString TextChunker::next()
{
    if (m_text.isEmpty()) {
        m_gaveEmpty = true;
        return QString();
    }
    const QStringView text(m_text);
    const qsizetype start = m_pos;
    const qsizetype limit = std::min(text.size(), start + m_hard);
    qsizetype end = -1;
    qsizetype lastSpace = -1;
    for (qsizetype i = start; i < limit; ++i) {
        if (i - start + 1 >= m_soft && endsSentence(text, i)) {
            end = i + 1;
            break;
        }
        if (text[i].isSpace())
            lastSpace = i + 1;
    }
    if (end < 0) {
        if (limit == text.size())
            end = limit;
        else
            end = lastSpace > start ? lastSpace : limit;
    }
    // When the end would fall between the two halves of a surrogate pair, it moves back one so
    // that the pair goes whole into the next piece. The check end - 1 > start keeps the piece from
    // becoming empty.
    if (end < text.size() && text[end].isLowSurrogate() && end - 1 > start)
        --end;
    m_pos = end;
    return m_text.mid(start, end - start);
}

} // namespace speech
