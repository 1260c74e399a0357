#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace speech {

class MandarinLexicon;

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

    explicit MandarinReader(const MandarinLexicon &lexicon);

    QList<Token> read(QStringView text) const;
    // The tokens that are said, separated by single spaces; pauses are left out.
    static QString spoken(const QList<Token> &tokens);

private:
    const MandarinLexicon &m_lexicon;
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
};

// The rules that settle a sentence's reading after it is cut into words: the
// readings of single-character words with several readings, neutral tones, and the
// tone sandhi of 一, 不 and third tones. A sentence is a run of words between pauses.
void applyReadingRules(QList<ReadingWord> &sentence);

} // namespace speech
