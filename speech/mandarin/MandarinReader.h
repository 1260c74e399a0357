#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace speech {

class MandarinLexicon;
class PolyphoneModel;
struct ReadingWord;

// What a careful reader says for a Mandarin text: numbers and symbols in words, the
// text cut into words, each character read as its word wants it (银行 yin2 hang2,
// 行走 xing2 zou3), the frequent characters with several readings settled by their
// neighbours, neutral tones, and the tone changes of connected speech (你好 ni2 hao3,
// 一个 yi2 ge4, 不是 bu2 shi4). Latin words are kept as they are, to be read in
// English. Works on any length of text in one pass; nothing is kept between calls.
class MandarinReader
{
public:
    struct Token {
        enum Kind {
            Syllable, // numbered pinyin: "zhong1", "ma5", "lv4"
            Latin,    // a word of Latin letters (and digits), as written
            Han,      // a character the lexicon does not know, as written
            Pause,    // "," inside a sentence, "." at its end
        };
        Kind kind;
        QString text;
        // The stretch of the text read that the token's word was read from: every
        // syllable of a word carries the whole word's stretch (a number's digits and
        // signs, a traditional word as written), a pause its mark.
        qsizetype sourceStart = 0;
        qsizetype sourceEnd = 0;
    };

    // The reader of this installation: its lexicon and its learned readings. Every voice
    // and vocarim-pinyin read with it.
    static const MandarinReader &shared();

    // `polyphones` may be null: the polyphones are then read by the hand-written rules alone.
    explicit MandarinReader(const MandarinLexicon &lexicon, const PolyphoneModel *polyphones = nullptr);

    // Called with each sentence once its words' readings are settled and before the tone
    // changes of connected speech (to see what the readings were decided from).
    void setSentenceObserver(std::function<void(const QList<ReadingWord> &)> observer) { m_observer = std::move(observer); }

    QList<Token> read(QStringView text) const;
    // The tokens that are said, separated by single spaces; pauses are left out.
    static QString spoken(const QList<Token> &tokens);

private:
    const MandarinLexicon &m_lexicon;
    const PolyphoneModel *m_polyphones;
    std::function<void(const QList<ReadingWord> &)> m_observer;
};

// One word of a sentence while its reading is settled.
struct ReadingWord {
    QString text;          // simplified characters
    QStringList syllables; // one per character, numbered pinyin
    bool number = false;   // spelt out from digits by the normalizer
    bool digits = false;   // a number read digit by digit
    bool known = true;     // found in the lexicon
    qsizetype start = 0;   // where it stands in the normalized text
    qsizetype end = 0;
    qsizetype sourceStart = 0; // the stretch of the text read that it was read from
    qsizetype sourceEnd = 0;
};

// The rules that settle a sentence's readings after it is cut into words: the rows of
// readings.rules for single-character words with several readings and for words whose
// neighbours change their reading, then
// the learned readings (when `learned` is not null). A sentence is a run of words
// between pauses.
void settleReadings(QList<ReadingWord> &sentence, const PolyphoneModel *learned);
// What is wrong in the reading rules' table (readings.rules), one item a fault with its
// line; empty when all of it was read.
QStringList readingRuleErrors();
// The same for a table given as text, in the form of readings.rules.
QStringList readingRuleErrors(const QString &table);
// Whether a hand-written rule reads the character whenever it is a word of its own.
bool hasReadingRule(QChar character);
// The changes of connected speech: neutral tones and the tone sandhi of 一, 不 and
// third tones.
void applyToneChanges(QList<ReadingWord> &sentence);

} // namespace speech
