/*
 * Turns words into phone strings for a recogniser's dictionary. English words go through espeak-ng
 * to IPA, which is cut into tokens and mapped onto CMU phones by a longest-match lookup. Chinese
 * words go through the Mandarin reader to pinyin syllables, and each syllable is split into an
 * initial and a final, or into an onset phone plus a final. Both lookup tables are static, built
 * on first use and shared by all later calls. A syllable that fits no rule empties the whole
 * Mandarin result, while an unknown IPA sign is only skipped.
 */
#include "speech/dictation/Phonetizer.h"

#include "speech/espeak/EspeakLibrary.h"
#include "speech/mandarin/MandarinReader.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace speech {

namespace {

// Built once on first use. A value of two phones ("AH L") is split at its space by mapToken, and
// multi-sign keys such as "tʃ" or "aɪɚ" only win because mapToken tries the longest match first.
const QHash<QString, QString> &ipaToCmu()
{
    static const QHash<QString, QString> table{
        // Consonants.
        {u"p"_qs, u"P"_qs}, {u"b"_qs, u"B"_qs}, {u"t"_qs, u"T"_qs}, {u"d"_qs, u"D"_qs},
        {u"k"_qs, u"K"_qs}, {u"g"_qs, u"G"_qs}, {u"ɡ"_qs, u"G"_qs}, {u"f"_qs, u"F"_qs},
        {u"v"_qs, u"V"_qs}, {u"θ"_qs, u"TH"_qs}, {u"ð"_qs, u"DH"_qs}, {u"s"_qs, u"S"_qs},
        {u"z"_qs, u"Z"_qs}, {u"ʃ"_qs, u"SH"_qs}, {u"ʒ"_qs, u"ZH"_qs}, {u"h"_qs, u"HH"_qs},
        {u"x"_qs, u"HH"_qs}, {u"ç"_qs, u"HH"_qs}, {u"m"_qs, u"M"_qs}, {u"n"_qs, u"N"_qs},
        {u"ŋ"_qs, u"NG"_qs}, {u"l"_qs, u"L"_qs}, {u"ɫ"_qs, u"L"_qs}, {u"ɹ"_qs, u"R"_qs},
        {u"r"_qs, u"R"_qs}, {u"w"_qs, u"W"_qs}, {u"j"_qs, u"Y"_qs}, {u"tʃ"_qs, u"CH"_qs},
        {u"dʒ"_qs, u"JH"_qs}, {u"ɾ"_qs, u"D"_qs}, {u"l̩"_qs, u"AH L"_qs}, {u"n̩"_qs, u"AH N"_qs},
        {u"m̩"_qs, u"AH M"_qs},
        // Vowels and diphthongs.
        {u"æ"_qs, u"AE"_qs}, {u"a"_qs, u"AE"_qs}, {u"ɑ"_qs, u"AA"_qs}, {u"ɒ"_qs, u"AA"_qs},
        {u"ɔ"_qs, u"AO"_qs}, {u"ʌ"_qs, u"AH"_qs}, {u"ə"_qs, u"AH"_qs}, {u"ɐ"_qs, u"AH"_qs},
        {u"ɚ"_qs, u"ER"_qs}, {u"ɜ"_qs, u"ER"_qs}, {u"ɝ"_qs, u"ER"_qs}, {u"ɛ"_qs, u"EH"_qs},
        {u"e"_qs, u"EH"_qs}, {u"eɪ"_qs, u"EY"_qs}, {u"ɪ"_qs, u"IH"_qs}, {u"ᵻ"_qs, u"IH"_qs},
        {u"i"_qs, u"IY"_qs}, {u"ʊ"_qs, u"UH"_qs}, {u"u"_qs, u"UW"_qs}, {u"oʊ"_qs, u"OW"_qs},
        {u"o"_qs, u"OW"_qs}, {u"əʊ"_qs, u"OW"_qs}, {u"aɪ"_qs, u"AY"_qs}, {u"aʊ"_qs, u"AW"_qs},
        {u"ɔɪ"_qs, u"OY"_qs}, {u"ɛɹ"_qs, u"EH R"_qs}, {u"ɪɹ"_qs, u"IH R"_qs}, {u"ʊɹ"_qs, u"UH R"_qs},
        {u"ɑɹ"_qs, u"AA R"_qs}, {u"ɔɹ"_qs, u"AO R"_qs}, {u"oɹ"_qs, u"AO R"_qs}, {u"aɪɚ"_qs, u"AY ER"_qs},
        {u"aɪə"_qs, u"AY AH"_qs}, {u"iə"_qs, u"IY AH"_qs}, {u"aʊɚ"_qs, u"AW ER"_qs},
    };
    return table;
}

// One IPA token to CMU phones; a token not in the table is split into its longest
// known parts.
QStringList mapToken(QString token)
{
    // Stress and length marks have no phone of their own here, so "ˈiː" is looked up as "i" and
    // gives IY.
    token.remove(QChar(u'ˈ')).remove(QChar(u'ˌ')).remove(QChar(u'ː')).remove(QChar(u'ˑ'));
    const auto &table = ipaToCmu();
    QStringList phones;
    qsizetype at = 0;
    // Example: for "kʰ", the whole "kʰ" is unknown, then "k" gives K; at "ʰ" nothing matches, so
    // length falls to 0 and one sign is stepped over, leaving just K.
    while (at < token.size()) {
        qsizetype length = token.size() - at;
        // Tries the longest substring at `at` first and shortens it one sign at a time, so "tʃ"
        // gives CH rather than T and SH.
        for (; length > 0; --length) {
            const auto found = table.constFind(token.mid(at, length));
            if (found != table.constEnd()) {
                phones += found->split(QLatin1Char(' '));
                break;
            }
        }
        at += length > 0 ? length : 1; // a sign with no sound of its own is skipped
    }
    return phones;
}

// The finals of the Mandarin phone set, as pinyin writes them after an initial (with
// "v" for "ü"); after j, q and x a written "u" is "ü".
const QSet<QString> &mandarinFinals()
{
    // The "ux" forms are the ü finals as mandarinSyllable rewrites them ("xuan" gives "uxan").
    // "if" and "ib" are not in this set; they are let through by their own check.
    static const QSet<QString> finals{
        u"a"_qs, u"o"_qs, u"e"_qs, u"i"_qs, u"u"_qs, u"ai"_qs, u"ei"_qs, u"ao"_qs, u"ou"_qs, u"an"_qs,
        u"en"_qs, u"ang"_qs, u"eng"_qs, u"ong"_qs, u"er"_qs, u"ia"_qs, u"iao"_qs, u"ian"_qs, u"iang"_qs,
        u"iong"_qs, u"ie"_qs, u"iu"_qs, u"in"_qs, u"ing"_qs, u"ua"_qs, u"uo"_qs, u"uai"_qs, u"ui"_qs,
        u"uan"_qs, u"un"_qs, u"uang"_qs, u"ux"_qs, u"uxe"_qs, u"uxan"_qs, u"uxn"_qs,
    };
    return finals;
}

// One toneless pinyin syllable to its phones, or an empty list.
QStringList mandarinSyllable(QString s)
{
    // Two-letter initials come before their one-letter prefixes, so "zhong" takes "zh" and not
    // "z".
    static const QStringList initials{u"zh"_qs, u"ch"_qs, u"sh"_qs, u"b"_qs, u"p"_qs, u"m"_qs, u"f"_qs,
                                      u"d"_qs, u"t"_qs, u"n"_qs, u"l"_qs, u"g"_qs, u"k"_qs, u"h"_qs,
                                      u"j"_qs, u"q"_qs, u"x"_qs, u"r"_qs, u"z"_qs, u"c"_qs, u"s"_qs};
    QStringList phones;
    // A syllable with the retroflex ending (花儿 said as one syllable) ends in "er".
    if (s.size() > 2 && s.endsWith(u'r') && s != u"er"_qs) {
        // Example: "huar" is read as "hua", which gives "h ua" and then "h ua er". If the base
        // fails, the whole syllable fails.
        s.chop(1);
        QStringList base = mandarinSyllable(s);
        return base.isEmpty() ? base : base << u"er"_qs;
    }
    if (s == u"n"_qs || s == u"ng"_qs || s == u"m"_qs || s == u"hm"_qs || s == u"hng"_qs)
        return {u"es"_qs, u"en"_qs}; // the nasal interjections (嗯), as the dictionary has them
    QString initial;
    // An initial must leave something after it, so a bare "n" or "r" is never taken as an initial.
    for (const QString &candidate : initials)
        if (s.startsWith(candidate) && s.size() > candidate.size()) {
            initial = candidate;
            break;
        }
    QString final = s.mid(initial.size());
    // Syllables with no initial are spelt with y, w or a bare vowel. Each gets an onset phone
    // before its final, and that final must still be a known one.
    if (initial.isEmpty()) {
        if (s.startsWith(u"yu"_qs)) { // yu, yue, yuan, yun: the rounded glide
            final = s.mid(2);
            // "yu" gives "uxs ux", "yue" gives "uxs uxe", "yun" gives "uxs en" and "yuan" gives
            // "uxs an".
            const QString rest = final.isEmpty() ? u"ux"_qs : final == u"e"_qs ? u"uxe"_qs
                                                  : final == u"n"_qs ? u"en"_qs : final;
            phones << u"uxs"_qs << rest;
        } else if (s.startsWith(u'y')) {
            final = s.mid(1);
            // "ye" is spelt without the i of its final, so it becomes "y ie". A lone "y" has no
            // final and fails.
            if (final == u"e"_qs)
                final = u"ie"_qs;
            else if (final.isEmpty())
                return {};
            phones << u"y"_qs << final;
        } else if (s.startsWith(u'w')) {
            final = s.mid(1);
            if (final.isEmpty())
                return {};
            phones << u"w"_qs << (final == u"eng"_qs ? u"eng"_qs : final);
        } else if (s.startsWith(u'a')) {
            // The whole syllable is the final: "ai" gives "as ai", "ou" gives "os ou" and "er"
            // gives "es er".
            phones << u"as"_qs << s;
        } else if (s.startsWith(u'o')) {
            phones << u"os"_qs << s;
        } else if (s.startsWith(u'e')) {
            phones << u"es"_qs << s;
        } else {
            return {};
        }
        return mandarinFinals().contains(phones.last()) ? phones : QStringList();
    }
    // The i after z, c or s becomes "if", and after zh, ch, sh or r it becomes "ib". After j, q or
    // x, or when the final is written with v, a leading u or v becomes "ux": "ju" gives "j ux",
    // "lve" gives "l uxe" and "xuan" gives "x uxan".
    if (final == u"i"_qs && (initial == u"z"_qs || initial == u"c"_qs || initial == u"s"_qs))
        final = u"if"_qs;
    else if (final == u"i"_qs && (initial == u"zh"_qs || initial == u"ch"_qs || initial == u"sh"_qs || initial == u"r"_qs))
        final = u"ib"_qs;
    else if (initial == u"j"_qs || initial == u"q"_qs || initial == u"x"_qs || final.startsWith(u'v'))
        final.replace(QRegularExpression(u"^[uv]"_qs), u"ux"_qs);
    if (final != u"if"_qs && final != u"ib"_qs && !mandarinFinals().contains(final))
        return {};
    return {initial, final};
}

} // namespace

QString mandarinPhonesFromPinyin(const QStringList &syllables)
{
    QStringList phones;
    for (QString syllable : syllables) {
        // Tone numbers are stripped from the end, so "lv4" becomes "lv" and then "l ux".
        while (!syllable.isEmpty() && syllable.back().isDigit())
            syllable.chop(1);
        const QStringList part = mandarinSyllable(syllable.toLower());
        // One syllable that maps to nothing empties the whole result, so no partial pronunciation
        // is returned. For example, ["zhong1", "guo2"] gives "zh ong g uo".
        if (part.isEmpty())
            return QString();
        phones += part;
    }
    return phones.join(QLatin1Char(' '));
}

QString mandarinPronunciation(const QString &word)
{
    // The reader is fetched on the first call and kept for every later one.
    static const MandarinReader &reader = MandarinReader::shared();
    QStringList syllables;
    for (const MandarinReader::Token &token : reader.read(word)) {
        // Pauses between syllables are passed over. Any other token that is not a syllable leaves
        // the word with no pronunciation.
        if (token.kind == MandarinReader::Token::Pause)
            continue;
        if (token.kind != MandarinReader::Token::Syllable)
            return QString();
        syllables.append(token.text);
    }
    return mandarinPhonesFromPinyin(syllables);
}

QString cmuPhonesFromIpa(const QString &ipa)
{
    QStringList phones;
    // Spaces separate words and underscores separate phonemes, and empty pieces are skipped. For
    // example, "h_ə_l_ˈoʊ" gives "HH AH L OW".
    for (const QString &word : ipa.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        for (const QString &token : word.split(QLatin1Char('_'), Qt::SkipEmptyParts))
            phones += mapToken(token);
    return phones.join(QLatin1Char(' '));
}

QString cmuPronunciation(const QString &word)
{
    // An empty IPA result gives an empty pronunciation.
    return cmuPhonesFromIpa(EspeakLibrary::instance().ipaPhonemes(QStringLiteral("English (America)"), word));
}

} // namespace speech
