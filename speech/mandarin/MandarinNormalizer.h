#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace speech {

// Rewrites a text as a Mandarin reader reads it aloud: full-width forms as half-width,
// traditional characters as simplified, and numbers and the symbols around them in
// words ("3.14" 三点一四, "95%" 百分之九十五, "2024年" 二零二四年, "15:30" 十五点三十分,
// "-5℃" 零下五摄氏度, a phone number digit by digit, also in groups "138-0000-1234",
// the digits of a code "K21次" K二十一次). Text that is neither is kept. Each
// character of the result knows the stretch of the given text it was read from, so
// that what is said can be shown where it is written.
class MandarinNormalizer
{
public:
    // A stretch of the result that spells a number: it is read character by
    // character and never joined into a word with its neighbours.
    struct Number {
        qsizetype start = 0;
        qsizetype length = 0;
        bool digits = false; // read digit by digit (a year, a phone number)
    };
    // Where a stretch of the result came from in the text given: the characters of
    // one number, symbol or word that it was read from.
    struct Source {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    struct Result {
        QString text;
        QList<Number> numbers;
        QList<Source> sources; // one a character of `text`
    };

    static Result normalize(QStringView text);

    // Readings on their own, for the table tests and the rules above.
    static QString cardinal(QStringView digits);   // "320" 三百二十, "10" 十
    // "2024" 二零二四; with `yao`, 1 is 幺 as in phone numbers ("110" 幺幺零).
    static QString digitByDigit(QStringView digits, bool yao = false);
    // Whether a text starts with a word that counts or measures (个, 张, 公里, 元):
    // a number before it is a quantity.
    static bool countsThings(QStringView next);
};

} // namespace speech
