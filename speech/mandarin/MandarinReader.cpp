#include "speech/mandarin/MandarinReader.h"

#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinNormalizer.h"
#include "speech/mandarin/PolyphoneModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace speech {

namespace {

// The character at `at` (a surrogate pair is one) and its length in code units.
char32_t characterAt(QStringView text, qsizetype at, int *units)
{
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    *units = 1;
    return text[at].unicode();
}

// The length in code units of the Han character at `at` (also one beyond the first
// plane, CJK Extension B and after), or 0.
int hanAt(QStringView text, qsizetype at)
{
    int units = 1;
    const char32_t c = characterAt(text, at, &units);
    return QChar::script(c) == QChar::Script_Han && QChar::isLetter(c) ? units : 0;
}

// Letters and digits of a word in a Latin script, said by the English voice: ASCII,
// accented letters (café, Straße) and the marks that combine with them.
bool isLatin(QChar c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return c.unicode() >= 0x80 && ((c.script() == QChar::Script_Latin && c.isLetter()) || c.isMark());
}

// The pause a punctuation mark makes, or 0 for none.
char16_t pauseOf(QChar c)
{
    // A line break ends a sentence too: a heading, an item of a list, a paragraph.
    static const QString full = QStringLiteral("。！？；.!?;…\n\u2029");
    static const QString comma = QStringLiteral("，、,：:（）()《》〈〉【】[]「」『』“”\"‘’—~/|");
    if (full.contains(c))
        return u'.';
    if (comma.contains(c))
        return u',';
    return 0;
}

} // namespace

const MandarinReader &MandarinReader::shared()
{
    static const MandarinReader reader(MandarinLexicon::shared(), &PolyphoneModel::shared());
    return reader;
}

MandarinReader::MandarinReader(const MandarinLexicon &lexicon, const PolyphoneModel *polyphones)
    : m_lexicon(lexicon), m_polyphones(polyphones)
{
}

QList<MandarinReader::Token> MandarinReader::read(QStringView input) const
{
    const MandarinNormalizer::Result normalized = MandarinNormalizer::normalize(input);
    const QString &text = normalized.text;
    const qsizetype n = text.size();

    // Where each number spelt by the normalizer starts and ends.
    std::vector<int> numberAt(size_t(n), -1);
    for (int k = 0; k < normalized.numbers.size(); ++k) {
        const auto &number = normalized.numbers[k];
        for (qsizetype i = number.start; i < number.start + number.length && i < n; ++i)
            numberAt[size_t(i)] = k;
    }

    // The stretch of the input that text[start..end) was read from.
    auto source = [&](qsizetype start, qsizetype end) {
        MandarinNormalizer::Source whole{normalized.sources[start].start, normalized.sources[start].end};
        for (qsizetype k = start + 1; k < end; ++k) {
            whole.start = std::min(whole.start, normalized.sources[k].start);
            whole.end = std::max(whole.end, normalized.sources[k].end);
        }
        return whole;
    };
    QList<Token> tokens;
    QList<ReadingWord> sentence;
    auto endSentence = [&] {
        settleReadings(sentence, m_polyphones);
        if (m_observer && !sentence.isEmpty())
            m_observer(sentence);
        applyToneChanges(sentence);
        for (const ReadingWord &word : std::as_const(sentence)) {
            if (!word.known) {
                tokens.append({Token::Han, word.text, word.sourceStart, word.sourceEnd});
                continue;
            }
            for (const QString &syllable : word.syllables)
                tokens.append({Token::Syllable, syllable, word.sourceStart, word.sourceEnd});
        }
        sentence.clear();
    };
    auto pause = [&](char16_t mark, qsizetype at) {
        endSentence();
        if (tokens.isEmpty())
            return;
        Token &last = tokens.last();
        const MandarinNormalizer::Source from = source(at, at + 1);
        if (last.kind == Token::Pause) {
            if (mark == u'.')
                last.text = QStringLiteral(".");
            last.sourceEnd = from.end;
        } else {
            tokens.append({Token::Pause, QString(QChar(mark)), from.start, from.end});
        }
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (hanAt(text, i)) {
            // A run of Han characters, cut into the likeliest words: best[k] is the
            // best log probability of text[k..end), the lexicon's words as the steps.
            // A character beyond the first plane takes two units and one step.
            qsizetype end = i;
            for (int units; end < n && (units = hanAt(text, end)) > 0;)
                end += units;
            const qsizetype length = end - i;
            const QStringView run = QStringView(text).mid(i, length);
            std::vector<float> best(size_t(length + 1), 0.0f);
            std::vector<int> step(size_t(length), 1);
            for (qsizetype k = length - 1; k >= 0; --k) {
                const int units = std::max(hanAt(run, k), 1); // 0 inside a pair
                const float after = best[size_t(k + units)];
                step[size_t(k)] = units;
                if (numberAt[size_t(i + k)] >= 0) { // numbers are read character by character
                    best[size_t(k)] = after;
                    continue;
                }
                float top = -std::numeric_limits<float>::infinity();
                m_lexicon.wordsAt(run, k, [&](const MandarinLexicon::Word &word) {
                    for (int j = 1; j < word.length; ++j) // a word may not reach into a number
                        if (numberAt[size_t(i + k + j)] >= 0)
                            return;
                    const float score = word.logProbability + best[size_t(k + word.length)];
                    if (score > top) {
                        top = score;
                        step[size_t(k)] = word.length;
                    }
                });
                best[size_t(k)] = std::isinf(top) ? m_lexicon.unknownLogProbability() + after : top;
            }
            for (qsizetype k = 0; k < length;) {
                const int number = numberAt[size_t(i + k)];
                ReadingWord word;
                if (number >= 0) {
                    // One word per number, each character read on its own.
                    const auto &span = normalized.numbers[number];
                    const qsizetype spanEnd = std::min(span.start + span.length, end) - i;
                    word.text = run.mid(k, spanEnd - k).toString();
                    word.number = true;
                    word.digits = span.digits;
                    word.start = i + k;
                    word.end = i + spanEnd;
                    for (QChar digit : std::as_const(word.text)) {
                        MandarinLexicon::Word found;
                        if (m_lexicon.find(QStringView(&digit, 1), &found))
                            word.syllables.append(m_lexicon.syllable(found.syllables[0]));
                        else
                            word.known = false;
                    }
                    k = spanEnd;
                } else {
                    const int size = step[size_t(k)];
                    word.text = run.mid(k, size).toString();
                    word.start = i + k;
                    word.end = i + k + size;
                    // Traditional text writes the aspect particle 着 as 著, which the
                    // conversion keeps (著 is simplified too, in 著作, 显著); alone, it
                    // is the particle, unless it says what someone wrote or is known
                    // for (著有, 著称, 著于, 著述, 著书).
                    const QChar after = k + size < run.size() ? run[k + size] : QChar();
                    if (word.text == u"著" && !QStringView(u"有称于述书").contains(after))
                        word.text = QStringLiteral("着");
                    MandarinLexicon::Word found;
                    if (m_lexicon.find(word.text, &found)) {
                        for (int s = 0; s < found.length; ++s)
                            word.syllables.append(m_lexicon.syllable(found.syllables[s]));
                    } else {
                        word.known = false;
                    }
                    k += size;
                }
                const MandarinNormalizer::Source from = source(word.start, word.end);
                word.sourceStart = from.start;
                word.sourceEnd = from.end;
                sentence.append(word);
            }
            i = end;
        } else if (isLatin(c)) {
            qsizetype end = i;
            while (end < n && (isLatin(text[end]) || (text[end] == u'\'' && end + 1 < n && isLatin(text[end + 1]))))
                ++end;
            endSentence();
            const MandarinNormalizer::Source from = source(i, end);
            tokens.append({Token::Latin, text.mid(i, end - i), from.start, from.end});
            i = end;
        } else {
            if (const char16_t mark = pauseOf(c))
                pause(mark, i);
            else if (c.isSpace() && !sentence.isEmpty() && i + 1 < n && !hanAt(text, i + 1))
                endSentence();
            ++i;
        }
    }
    endSentence();
    return tokens;
}

QString MandarinReader::spoken(const QList<Token> &tokens)
{
    QString out;
    for (const Token &token : tokens) {
        if (token.kind == Token::Pause)
            continue;
        if (!out.isEmpty())
            out += u' ';
        out += token.text;
    }
    return out;
}

} // namespace speech
