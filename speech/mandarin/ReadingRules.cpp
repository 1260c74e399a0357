// The engine of the reading rules: it reads the table of speech/mandarin/readings.rules
// (compiled into the program) and applies its rows to a sentence's words, then makes the
// tone changes of connected speech.
#include "speech/mandarin/MandarinNormalizer.h"
#include "speech/mandarin/MandarinReader.h"
#include "speech/mandarin/PolyphoneModel.h"

#include <QHash>
#include <QRegularExpression>

#include <cstdio>

// The text of readings.rules, NUL-terminated.
extern const unsigned char kReadingRulesText[];

namespace speech {

namespace {

int toneOf(const QString &syllable)
{
    return syllable.isEmpty() ? 0 : syllable.back().digitValue();
}

void setTone(QString &syllable, int tone)
{
    if (!syllable.isEmpty() && syllable.back().isDigit())
        syllable.back() = QChar(u'0' + tone);
}

bool startsWithAny(const QString &text, const QStringList &starts)
{
    for (const QString &start : starts)
        if (text.startsWith(start))
            return true;
    return false;
}

bool endsWithAny(const QString &text, const QStringList &ends)
{
    for (const QString &end : ends)
        if (text.endsWith(end))
            return true;
    return false;
}

// A row's condition: a test of the words around its target, or tests joined.
struct Condition {
    enum Kind {
        And, Or, Not,
        Prev, PrevEnds, PrevStarts, Next, NextStarts, Next2Starts, Before, After,
        First, Last, PrevLength, WordsBefore, WordsAfter, NumeralBefore, AfterDoubled, DoublesPrevious, Verb,
    };
    Kind kind = And; // with no parts: always true
    int count = 0;
    QStringList words;
    QList<Condition> parts;
};

// How each test is written, and whether it takes a count and words.
struct TestName {
    const char *name;
    Condition::Kind kind;
    bool count;
    bool words;
};
constexpr TestName kTests[] = {
    {"prev", Condition::Prev, false, true},          {"prev$", Condition::PrevEnds, false, true},
    {"prev^", Condition::PrevStarts, false, true},   {"next", Condition::Next, false, true},
    {"next^", Condition::NextStarts, false, true},   {"next2^", Condition::Next2Starts, false, true},
    {"before", Condition::Before, true, true},       {"after^", Condition::After, true, true},
    {"first", Condition::First, false, false},       {"last", Condition::Last, false, false},
    {"prev-length", Condition::PrevLength, true, false},
    {"words-before", Condition::WordsBefore, true, false},
    {"words-after", Condition::WordsAfter, true, false},
    {"numeral-before", Condition::NumeralBefore, false, false},
    {"after-doubled", Condition::AfterDoubled, false, false},
    {"doubles-previous", Condition::DoublesPrevious, false, false},
    {"verb", Condition::Verb, false, false},
};

// One row: the reading (one syllable, or for a word one item a character, "_" keeping
// the lexicon's) and when it holds.
struct Row {
    QStringList reading;
    Condition when;
};

// The table of readings.rules, parsed once.
class ReadingTable
{
public:
    static const ReadingTable &shared()
    {
        static const ReadingTable table(QString::fromUtf8(reinterpret_cast<const char *>(kReadingRulesText)));
        return table;
    }

    explicit ReadingTable(const QString &text);

    const QStringList &list(QStringView name) const
    {
        static const QStringList none;
        const auto found = m_lists.constFind(name.toString());
        return found == m_lists.constEnd() ? none : *found;
    }
    bool isNumeral(QChar c) const { return m_numerals.contains(c); }
    // The rows of a character alone, of a word, or of the words of two ending in a
    // character; null where there are none.
    const QList<Row> *characterRows(QChar c) const { return rowsIn(m_characters, c); }
    const QList<Row> *wordRows(const QString &word) const { return rowsIn(m_words, word); }
    const QList<Row> *endingRows(QChar c) const { return rowsIn(m_endings, c); }
    const QStringList &errors() const { return m_errors; }

private:
    template<typename Key>
    static const QList<Row> *rowsIn(const QHash<Key, QList<Row>> &rows, const Key &key)
    {
        const auto found = rows.constFind(key);
        return found == rows.constEnd() ? nullptr : &*found;
    }
    QStringList words(const QString &text, const QString &where);
    bool parseRow(const QString &line, const QString &where);

    // The condition parser: a recursive descent over `m_text` from `m_at`.
    Condition parseJoined(QChar mark, Condition::Kind kind, Condition (ReadingTable::*part)());
    Condition parseOr();
    Condition parseAnd();
    Condition parseNot();
    void skipSpaces();

    QHash<QString, QStringList> m_lists;
    QString m_numerals;
    QHash<QChar, QList<Row>> m_characters;
    QHash<QString, QList<Row>> m_words;
    QHash<QChar, QList<Row>> m_endings;
    QStringList m_errors;
    QString m_text;
    qsizetype m_at = 0;
    QString m_where;
};

ReadingTable::ReadingTable(const QString &text)
{
    // Lines that start with a space continue the one before.
    QStringList lines;
    QList<int> numbers;
    const QStringList raw = text.split(u'\n');
    for (int n = 0; n < raw.size(); ++n) {
        const QString &line = raw[n];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (line.front().isSpace() && !lines.isEmpty()) {
            lines.last() += u' ' + trimmed;
            continue;
        }
        lines << trimmed;
        numbers << n + 1;
    }
    for (int k = 0; k < lines.size(); ++k) {
        const QString where = QStringLiteral("line %1").arg(numbers[k]);
        const QString &line = lines[k];
        if (line.startsWith(u'@')) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0) {
                m_errors << where + QStringLiteral(": a list without =");
                continue;
            }
            m_lists.insert(line.mid(1, equals - 1).trimmed(), words(line.mid(equals + 1), where));
        } else {
            parseRow(line, where);
        }
    }
    for (const QString &numeral : list(u"numerals"))
        m_numerals += numeral;
}

QStringList ReadingTable::words(const QString &text, const QString &where)
{
    QStringList out;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!word.startsWith(u'@')) {
            out << word;
            continue;
        }
        const auto found = m_lists.constFind(word.mid(1));
        if (found == m_lists.constEnd())
            m_errors << where + QStringLiteral(": no list ") + word;
        else
            out += *found;
    }
    return out;
}

bool ReadingTable::parseRow(const QString &line, const QString &where)
{
    static const QRegularExpression syllable(QStringLiteral("^[a-z]+[1-5]$"));
    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 2 || (fields.size() > 2 && fields[2] != u"when") || fields.size() == 3) {
        m_errors << where + QStringLiteral(": not TARGET READING [when CONDITION]");
        return false;
    }
    const QString &target = fields[0];
    const bool ending = target.size() == 2 && target[0] == u'*';
    Row row;
    row.reading = fields[1].split(u'+');
    const qsizetype characters = ending ? 2 : target.size();
    bool readable = row.reading.size() == characters;
    for (const QString &item : std::as_const(row.reading))
        readable = readable && (syllable.match(item).hasMatch() || (characters > 1 && item == u"_"));
    if (!readable) {
        m_errors << where + QStringLiteral(": %1 is no reading of %2").arg(fields[1], target);
        return false;
    }
    // A row with a fault is left out whole: a test not read would hold always.
    const qsizetype faults = m_errors.size();
    if (fields.size() > 2) {
        m_text = line.mid(line.indexOf(QStringLiteral(" when ")) + 6);
        m_at = 0;
        m_where = where;
        row.when = parseOr();
        skipSpaces();
        if (m_at < m_text.size()) {
            m_errors << where + QStringLiteral(": cannot read the condition from \"%1\"").arg(m_text.mid(m_at));
            return false;
        }
    }
    if (m_errors.size() > faults)
        return false;
    if (ending)
        m_endings[target[1]].append(row);
    else if (target.size() == 1)
        m_characters[target[0]].append(row);
    else
        m_words[target].append(row);
    return true;
}

void ReadingTable::skipSpaces()
{
    while (m_at < m_text.size() && m_text[m_at].isSpace())
        ++m_at;
}

// Parts joined by `mark` (| or &), each read by `part`: one part alone is itself.
Condition ReadingTable::parseJoined(QChar mark, Condition::Kind kind, Condition (ReadingTable::*part)())
{
    Condition first = (this->*part)();
    skipSpaces();
    if (m_at >= m_text.size() || m_text[m_at] != mark)
        return first;
    Condition joined;
    joined.kind = kind;
    joined.parts << first;
    while (m_at < m_text.size() && m_text[m_at] == mark) {
        ++m_at;
        joined.parts << (this->*part)();
        skipSpaces();
    }
    return joined;
}

Condition ReadingTable::parseOr()
{
    return parseJoined(u'|', Condition::Or, &ReadingTable::parseAnd);
}

Condition ReadingTable::parseAnd()
{
    return parseJoined(u'&', Condition::And, &ReadingTable::parseNot);
}

Condition ReadingTable::parseNot()
{
    skipSpaces();
    Condition test;
    if (m_at >= m_text.size()) {
        m_errors << m_where + QStringLiteral(": a condition ends where a test should be");
        return test;
    }
    if (m_text[m_at] == u'!') {
        ++m_at;
        test.kind = Condition::Not;
        test.parts << parseNot();
        return test;
    }
    if (m_text[m_at] == u'(') {
        ++m_at;
        test = parseOr();
        skipSpaces();
        if (m_at < m_text.size() && m_text[m_at] == u')')
            ++m_at;
        else
            m_errors << m_where + QStringLiteral(": a ( is not closed");
        return test;
    }
    const qsizetype start = m_at;
    while (m_at < m_text.size() && (m_text[m_at].isLetterOrNumber() || QStringView(u"^$-").contains(m_text[m_at])))
        ++m_at;
    const QString name = m_text.mid(start, m_at - start);
    const TestName *known = nullptr;
    for (const TestName &candidate : kTests)
        if (name == QLatin1StringView(candidate.name))
            known = &candidate;
    if (!known) {
        m_errors << m_where + QStringLiteral(": no test \"%1\"").arg(name);
        m_at = m_text.size();
        return test;
    }
    test.kind = known->kind;
    if (!known->count && !known->words)
        return test;
    const qsizetype close = m_at < m_text.size() && m_text[m_at] == u'(' ? m_text.indexOf(u')', m_at) : -1;
    if (close < 0) {
        m_errors << m_where + QStringLiteral(": %1 needs (…)").arg(name);
        m_at = m_text.size();
        return test;
    }
    QString arguments = m_text.mid(m_at + 1, close - m_at - 1);
    m_at = close + 1;
    if (known->count) {
        const qsizetype comma = arguments.indexOf(u',');
        bool number = false;
        test.count = (known->words ? arguments.left(comma) : arguments).trimmed().toInt(&number);
        if (!number || (known->words && comma < 0))
            m_errors << m_where + QStringLiteral(": %1 needs a count").arg(name);
        arguments = known->words ? arguments.mid(comma + 1) : QString();
    }
    test.words = words(arguments, m_where);
    if (known->words && test.words.isEmpty())
        m_errors << m_where + QStringLiteral(": %1 needs words").arg(name);
    return test;
}

// The words around a word of a sentence, as the tests see them.
struct Context {
    const ReadingTable &table;
    const QList<ReadingWord> &sentence;
    int at; // the word's place in the sentence
    QString wordAt(int w) const { return w >= 0 && w < sentence.size() ? sentence[w].text : QString(); }
    QString previous() const { return wordAt(at - 1); }
    QString next() const { return wordAt(at + 1); }
    bool numeralBefore() const
    {
        const QString before = previous();
        return !before.isEmpty() && (table.isNumeral(before.back()) || before == u"第");
    }
    // Whether the word is used as a verb: not counted or pointed at (一种, 这扇), and
    // either after a word that goes before verbs (已种, 要背, 没钉) or before what
    // follows a verb (背着, 种了, 钉在, 背伤, 背几十斤).
    bool verbUse() const
    {
        const QString before = previous();
        const QString after = next();
        if (numeralBefore() || table.list(u"pointing").contains(before))
            return false;
        // A count of what is handled: 种三棵树, 背两袋米 (but not 背|一坐就是一天).
        qsizetype digits = 0;
        while (digits < after.size() && table.isNumeral(after[digits]))
            ++digits;
        const QString counting = digits < after.size() ? after.mid(digits) : wordAt(at + 2);
        const bool counted = digits > 0 && MandarinNormalizer::countsThings(counting);
        return table.list(u"before-verbs").contains(before)
               || (!after.isEmpty() && startsWithAny(after, table.list(u"after-verbs"))) || counted;
    }
    bool holds(const Condition &test) const
    {
        switch (test.kind) {
        case Condition::And:
            for (const Condition &part : test.parts)
                if (!holds(part))
                    return false;
            return true;
        case Condition::Or:
            for (const Condition &part : test.parts)
                if (holds(part))
                    return true;
            return false;
        case Condition::Not:
            return !holds(test.parts.front());
        case Condition::Prev:
            return test.words.contains(previous());
        case Condition::PrevEnds:
            return endsWithAny(previous(), test.words);
        case Condition::PrevStarts:
            return startsWithAny(previous(), test.words);
        case Condition::Next:
            return test.words.contains(next());
        case Condition::NextStarts:
            return startsWithAny(next(), test.words);
        case Condition::Next2Starts:
            return startsWithAny(wordAt(at + 2), test.words);
        case Condition::Before:
            for (int w = at - 1; w >= at - test.count && w >= 0; --w)
                if (test.words.contains(sentence[w].text))
                    return true;
            return false;
        case Condition::After:
            for (int w = at + 1; w <= at + test.count && w < sentence.size(); ++w)
                if (startsWithAny(sentence[w].text, test.words))
                    return true;
            return false;
        case Condition::First:
            return at == 0;
        case Condition::Last:
            return at + 1 >= sentence.size();
        case Condition::PrevLength:
            return at > 0 && previous().size() == test.count;
        case Condition::WordsBefore:
            return at <= test.count;
        case Condition::WordsAfter:
            return sentence.size() - 1 - at <= test.count;
        case Condition::NumeralBefore:
            return numeralBefore();
        case Condition::AfterDoubled:
            return at >= 2 && previous().size() == 1 && wordAt(at - 2).endsWith(previous());
        case Condition::DoublesPrevious:
            return at > 0 && !sentence[at].text.isEmpty() && previous().endsWith(sentence[at].text.front());
        case Condition::Verb:
            return verbUse();
        }
        return false;
    }
};

// Gives the word the reading of the first of `rows` that holds; false where none does.
bool readByRows(ReadingWord &word, const QList<Row> *rows, const Context &context)
{
    if (!rows)
        return false;
    for (const Row &row : *rows) {
        if (!context.holds(row.when))
            continue;
        for (int s = 0; s < row.reading.size() && s < word.syllables.size(); ++s)
            if (row.reading[s] != u"_")
                word.syllables[s] = row.reading[s];
        return true;
    }
    return false;
}

// The sentence's syllables with the word each belongs to, to walk them in order.
struct SyllableRef {
    int word;
    int index;
};

} // namespace

QStringList readingRuleErrors()
{
    return ReadingTable::shared().errors();
}

QStringList readingRuleErrors(const QString &table)
{
    return ReadingTable(table).errors();
}

bool hasReadingRule(QChar character)
{
    const QList<Row> *rows = ReadingTable::shared().characterRows(character);
    if (rows)
        for (const Row &row : *rows)
            if (row.when.kind == Condition::And && row.when.parts.isEmpty())
                return true;
    return false;
}

void settleReadings(QList<ReadingWord> &sentence, const PolyphoneModel *learned)
{
    const ReadingTable &table = ReadingTable::shared();
    for (int w = 0; w < sentence.size(); ++w) {
        ReadingWord &word = sentence[w];
        if (word.number || !word.known || word.text.isEmpty())
            continue;
        const Context context{table, sentence, w};
        if (word.text.size() == 1)
            readByRows(word, table.characterRows(word.text[0]), context);
        else if (!readByRows(word, table.wordRows(word.text), context) && word.text.size() == 2)
            readByRows(word, table.endingRows(word.text[1]), context);
    }
    // The readings learned from sentences whose readings are known, where they correct the above.
    if (learned)
        learned->apply(sentence);
}

void applyToneChanges(QList<ReadingWord> &sentence)
{
    const QString none;
    auto wordText = [&](int w) -> const QString & { return w >= 0 && w < sentence.size() ? sentence[w].text : none; };

    // 2. Neutral tones: doubled verbs (看看, 看一看), the 不 of a question (去不去)
    // and the aspect 过 of a verb (去过, 吃过). A doubled third-tone verb rises on
    // its first syllable before the unstressed copy (洗洗 xi2 xi5), as before the
    // third tone the copy had; also when the words were cut between the two (管|管他).
    const ReadingTable &table = ReadingTable::shared();
    const QStringList &verbs = table.list(u"doubling-verbs");
    const QStringList &aspectVerbs = table.list(u"aspect-verbs");
    auto doubled = [](QString &first, QString &copy) {
        setTone(copy, 5);
        if (toneOf(first) == 3)
            setTone(first, 2);
    };
    for (int w = 0; w < sentence.size(); ++w) {
        ReadingWord &word = sentence[w];
        if (!word.known || word.number)
            continue;
        if (word.text.size() == 2 && word.text[1] == u'过' && aspectVerbs.contains(word.text.left(1)))
            setTone(word.syllables[1], 5);
        // 看看, and 写写字 where the lexicon has the doubling and its object as one word.
        if ((word.text.size() == 2 || word.text.size() == 3) && word.text[0] == word.text[1]
            && verbs.contains(word.text.left(1)))
            doubled(word.syllables[0], word.syllables[1]);
        if (w > 0 && wordText(w - 1).size() == 1 && word.text.front() == wordText(w - 1).front()
            && verbs.contains(word.text.left(1)) && sentence[w - 1].syllables.size() == 1 && sentence[w - 1].known
            && !sentence[w - 1].number)
            doubled(sentence[w - 1].syllables[0], word.syllables[0]);
        // A不A and A一A: 去不去, 能不能 (能|不能), 想一想, 炒一炒.
        const QString &before = wordText(w - 1);
        if (w > 0 && !before.isEmpty() && !sentence[w - 1].number) {
            if ((word.text == u"一" || word.text == u"不") && w + 1 < sentence.size()) {
                const QString &after = wordText(w + 1);
                if (!after.isEmpty() && before.back() == after.front() && !table.isNumeral(after.front()))
                    setTone(word.syllables[0], 5);
            }
            if (word.text.size() == 2 && word.text[0] == u'不' && before.back() == word.text[1])
                setTone(word.syllables[0], 5);
            if (word.text == u"不" && w + 1 < sentence.size() && before == wordText(w + 1)) // 方便不方便
                setTone(word.syllables[0], 5);
        }
    }

    // The syllables in order, for the sandhi that looks at the next one.
    QList<SyllableRef> order;
    for (int w = 0; w < sentence.size(); ++w)
        for (int s = 0; s < sentence[w].syllables.size(); ++s)
            order.append({w, s});
    auto syllableAt = [&](int k) -> QString & { return sentence[order[k].word].syllables[order[k].index]; };

    // 3. 一 and 不 before the syllable that follows them.
    // Whether a 一 that opens word w (rest: what follows it in the word) is the digit
    // one: after a numeral that a digit ends (二十|一层, 二二|一年), in a sum or a score
    // (五减一, 一加一等于二, 一比一), or as the day after a month (一月|一日).
    auto saysDigit = [&](int w, const QString &rest) {
        const QString &before = wordText(w - 1);
        const QString &after = rest.isEmpty() ? wordText(w + 1) : rest;
        const QStringList &sums = table.list(u"sums");
        const bool afterDigit = !before.isEmpty() && table.list(u"digits").contains(before.right(1));
        const bool sum = sums.contains(before)
                         || (rest.isEmpty()
                             && (sums.contains(after)
                                 || (after == u"比" && !wordText(w + 2).isEmpty() && table.isNumeral(wordText(w + 2).front()))));
        const bool day = before.endsWith(u'月') && (after.startsWith(u'日') || after.startsWith(u'号'));
        return afterDigit || sum || day;
    };

    for (int k = 0; k < order.size(); ++k) {
        const ReadingWord &word = sentence[order[k].word];
        const QChar character = word.text[order[k].index];
        QString &syllable = syllableAt(k);
        if (character != u'一' && character != u'不')
            continue;
        if (toneOf(syllable) == 5)
            continue;
        if (word.syllables.size() > 1 && !word.number) {
            // The lexicon's reading of a longer word already has its tone, except 一
            // inside it before what it counts, which it gives its own tone (任何一方
            // yi4 fang1, 死路一条 yi4 tiao2): as 一 before a count outside a word.
            const int at = order[k].index;
            const QString before = word.text.left(at);
            const QString rest = word.text.mid(at + 1);
            const QString &previousWord = wordText(order[k].word - 1);
            const bool opens = character == u'一' && at == 0;
            // Opening a word, 一 is the digit one after the decimal point (零点|一个百分点),
            // where it goes on a number (二十|一层, 公元前二二|一年), in a sum (加|一等) or as
            // a day (一月|一日).
            if (opens && (table.list(u"decimal-points").contains(previousWord) || saysDigit(order[k].word, rest))) {
                setTone(syllable, 1);
                continue;
            }
            // It counts opening a word after a word of size (大|一号, 小|一号), and inside one.
            const bool counts = (opens && table.list(u"sizes-before").contains(previousWord))
                                || (character == u'一' && at > 0 && !rest.isEmpty()
                                    && !table.isNumeral(before.back()) && !endsWithAny(before, table.list(u"ordinal-before"))
                                    && !startsWithAny(rest, table.list(u"ordinal-nouns"))
                                    && (MandarinNormalizer::countsThings(rest)
                                        || startsWithAny(rest, table.list(u"counted-in-words"))));
            if (!counts)
                continue;
            setTone(syllable, toneOf(syllableAt(k + 1)) == 4 || toneOf(syllableAt(k + 1)) == 5 ? 2 : 4);
            continue;
        }
        const QString nextWord = order[k].index + 1 < word.text.size() ? word.text.mid(order[k].index + 1)
                                                                       : wordText(order[k].word + 1);
        const int nextTone = k + 1 < order.size() ? toneOf(syllableAt(k + 1)) : 0;
        if (character == u'不') {
            setTone(syllable, nextTone == 4 ? 2 : 4);
            continue;
        }
        // 一 keeps its own tone as a digit, in a number, as an ordinal or at the end;
        // but before a hundred, a thousand or more it counts them, also inside a
        // number (两千一百五 yi4 bai3, 一万一千 yi4 qian1), except after ten (十一万).
        const int at = order[k].index;
        const bool countsUnit = word.number && !word.digits && at + 1 < word.text.size()
                                && table.list(u"number-units").contains(word.text.mid(at + 1, 1))
                                && (at == 0 || word.text[at - 1] != u'十');
        const bool inNumber = word.number && !countsUnit
            && (word.digits || at > 0
                || (word.text.size() > 1 && !table.list(u"number-units").contains(word.text.mid(1, 1))));
        const QString &previous = at > 0 ? word.text : wordText(order[k].word - 1);
        const bool afterNumeral = !previous.isEmpty()
                                  && (table.isNumeral(previous.back()) || endsWithAny(previous, table.list(u"ordinal-before")));
        const bool beforeNumeral = !nextWord.isEmpty() && table.isNumeral(nextWord.front())
                                   && !table.list(u"number-units").contains(nextWord.left(1));
        const bool ordinalNoun = (startsWithAny(nextWord, table.list(u"ordinal-nouns"))
                                  && !startsWithAny(nextWord, table.list(u"not-ordinal")))
                                 || (word.number && startsWithAny(nextWord, table.list(u"number-ordinals")));
        // The last number of a fraction or a ratio: 五分之一, 二比一.
        const QString &beforePrevious = at > 0 ? QString() : wordText(order[k].word - 2);
        const bool fractionOrRatio = at == 0
                                     && (previous.endsWith(u'之')
                                         || (previous.endsWith(u'比') && previous.size() == 1 && !beforePrevious.isEmpty()
                                             && table.isNumeral(beforePrevious.back())));
        // A 1 written as a digit is the number one unless it counts something (1个,
        // 1公里): -1和+11, 减1就.
        const bool digitOne = word.number && word.text == u"一" && !MandarinNormalizer::countsThings(nextWord);
        const bool digit = at == 0 && word.text.size() == 1 && saysDigit(order[k].word, QString());
        if (!countsUnit
            && (inNumber || afterNumeral || beforeNumeral || ordinalNoun || fractionOrRatio || digitOne || digit || nextTone == 0))
            setTone(syllable, 1);
        else
            setTone(syllable, nextTone == 4 || nextTone == 5 ? 2 : 4);
    }

    // 4. Third tone before third tone: inside a word every such third tone is said as
    // a second (展览馆 zhan2 lan2 guan3); across words, from the end of the sentence
    // back, on the tones as they are said (我很好 wo3 hen2 hao3).
    for (ReadingWord &word : sentence)
        for (int s = 0; s + 1 < word.syllables.size(); ++s)
            if (toneOf(word.syllables[s]) == 3 && toneOf(word.syllables[s + 1]) == 3)
                setTone(word.syllables[s], 2);
    for (int w = sentence.size() - 2; w >= 0; --w) {
        ReadingWord &word = sentence[w];
        const ReadingWord &next = sentence[w + 1];
        if (word.syllables.isEmpty() || next.syllables.isEmpty())
            continue;
        if (toneOf(word.syllables.back()) == 3 && toneOf(next.syllables.front()) == 3)
            setTone(word.syllables.back(), 2);
    }
}

} // namespace speech
