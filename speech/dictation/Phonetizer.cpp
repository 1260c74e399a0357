#include "speech/dictation/Phonetizer.h"

#include "speech/espeak/EspeakLibrary.h"

#include <QHash>
#include <QStringList>

namespace speech {

namespace {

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
    token.remove(QChar(u'ˈ')).remove(QChar(u'ˌ')).remove(QChar(u'ː')).remove(QChar(u'ˑ'));
    const auto &table = ipaToCmu();
    QStringList phones;
    qsizetype at = 0;
    while (at < token.size()) {
        qsizetype length = token.size() - at;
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

} // namespace

QString cmuPhonesFromIpa(const QString &ipa)
{
    QStringList phones;
    for (const QString &word : ipa.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        for (const QString &token : word.split(QLatin1Char('_'), Qt::SkipEmptyParts))
            phones += mapToken(token);
    return phones.join(QLatin1Char(' '));
}

QString cmuPronunciation(const QString &word)
{
    return cmuPhonesFromIpa(EspeakLibrary::instance().ipaPhonemes(QStringLiteral("English (America)"), word));
}

} // namespace speech
