/*
 * Splits a pinyin syllable into the onset and final that the cn1 voice has diphones for. It drops
 * the trailing tone digits, writes ü as v, and returns a listed substitute for the few syllables
 * cn1 lacks. Otherwise it finds the initial and cuts there. Syllables with y or w keep their
 * letters, and j, q and x turn u into v. A medial i or u moves onto the onset through the afterI
 * and afterU tables.
 */
#include "speech/mbrola/Cn1Phonemes.h"

#include <QHash>

namespace speech {

QStringList cn1Phonemes(QStringView syllable)
{
    QString s = syllable.toString();
    // Every trailing digit is dropped, so "zhuang1" becomes "zhuang". A syllable made only of
    // digits becomes empty.
    while (!s.isEmpty() && s.back().isDigit())
        s.chop(1);
    // "lü4" thus becomes "lv".
    s.replace(QStringLiteral("ü"), QStringLiteral("v"));

    // Interjections and rare syllables that cn1 lacks diphones for.
    static const QHash<QString, QStringList> nearest{
        {QStringLiteral("kei"), {QStringLiteral("k"), QStringLiteral("e")}},
        {QStringLiteral("lo"), {QStringLiteral("lu"), QStringLiteral("o")}},
        {QStringLiteral("yo"), {QStringLiteral("y"), QStringLiteral("ou")}},
        {QStringLiteral("m"), {QStringLiteral("m"), QStringLiteral("u")}},
        {QStringLiteral("n"), {QStringLiteral("en")}},
        {QStringLiteral("ng"), {QStringLiteral("en")}},
        {QStringLiteral("hm"), {QStringLiteral("h"), QStringLiteral("en")}},
        {QStringLiteral("hng"), {QStringLiteral("h"), QStringLiteral("eng")}},
    };
    // The substitutes are checked before the initial is searched for, so "m" and "ng" never reach
    // a split that would leave them without a final.
    if (const auto found = nearest.constFind(s); found != nearest.constEnd())
        return *found;

    // zh, ch and sh come before z, c and s, so "zhuang" takes "zh" rather than "z".
    static const QStringList initials{QStringLiteral("zh"), QStringLiteral("ch"), QStringLiteral("sh"),
                                      QStringLiteral("b"),  QStringLiteral("p"),  QStringLiteral("m"),
                                      QStringLiteral("f"),  QStringLiteral("d"),  QStringLiteral("t"),
                                      QStringLiteral("n"),  QStringLiteral("l"),  QStringLiteral("g"),
                                      QStringLiteral("k"),  QStringLiteral("h"),  QStringLiteral("j"),
                                      QStringLiteral("q"),  QStringLiteral("x"),  QStringLiteral("r"),
                                      QStringLiteral("z"),  QStringLiteral("c"),  QStringLiteral("s"),
                                      QStringLiteral("y"),  QStringLiteral("w")};
    QString initial;
    for (const QString &candidate : initials) {
        // An initial must leave at least one letter for the final.
        if (s.size() > candidate.size() && s.startsWith(candidate)) {
            initial = candidate;
            break;
        }
    }
    QString final = s.mid(initial.size());
    // A syllable with no initial is returned whole, so "er" stays {"er"}.
    if (initial.isEmpty())
        return {s}; // a, ai, er, ou …

    // The medials that cn1 keeps with the initial.
    static const QHash<QString, QString> afterI{{QStringLiteral("ia"), QStringLiteral("a")},
                                                {QStringLiteral("ian"), QStringLiteral("an")},
                                                {QStringLiteral("iang"), QStringLiteral("ang")},
                                                {QStringLiteral("iao"), QStringLiteral("ao")},
                                                {QStringLiteral("iong"), QStringLiteral("ong")}};
    static const QHash<QString, QString> afterU{{QStringLiteral("ua"), QStringLiteral("a")},
                                                {QStringLiteral("uai"), QStringLiteral("ai")},
                                                {QStringLiteral("uan"), QStringLiteral("an")},
                                                {QStringLiteral("uang"), QStringLiteral("ang")},
                                                {QStringLiteral("uo"), QStringLiteral("o")}};

    if (initial == u"y") {
        // ya yan yang yao ye yi yin ying yong you: y and the final; yu yue yun are ü.
        if (final == u"u" || final == u"v")
            return {initial, QStringLiteral("v")};
        // "yuan" becomes {"yu", "an"}, split the same way as juan.
        if (final == u"uan")
            return {QStringLiteral("yu"), QStringLiteral("an")};
        return {initial, final};
    }
    if (initial == u"w")
        return {initial, final}; // wa wai wan wang wei wen weng wo wu

    const bool palatal = initial == u"j" || initial == u"q" || initial == u"x";
    // "zhi" becomes {"zh", "ll"} and "si" becomes {"s", "ii"}. Other initials with the final i
    // fall through unchanged.
    if (final == u"i") {
        if (initial == u"zh" || initial == u"ch" || initial == u"sh" || initial == u"r")
            return {initial, QStringLiteral("ll")};
        if (initial == u"z" || initial == u"c" || initial == u"s")
            return {initial, QStringLiteral("ii")};
    }
    // "xu" becomes {"x", "v"}.
    if (palatal && final == u"u")
        final = QStringLiteral("v"); // ju qu xu
    // "quan" becomes {"qu", "an"}.
    if (palatal && final == u"uan")
        return {initial + u'u', QStringLiteral("an")}; // juan quan xuan
    if (final == u"ve")
        final = QStringLiteral("ue"); // lve nve
    // "bian" becomes {"bi", "an"} and "jiong" becomes {"ji", "ong"}. Finals such as iu and ui are
    // not in either table, so "liu" stays {"l", "iu"}.
    if (const auto medial = afterI.constFind(final); medial != afterI.constEnd())
        return {initial + u'i', *medial};
    // "shuo" becomes {"shu", "o"}.
    if (const auto medial = afterU.constFind(final); medial != afterU.constEnd())
        return {initial + u'u', *medial};
    // "lve", already rewritten to "lue", ends here as {"l", "ue"}.
    return {initial, final};
}

} // namespace speech
