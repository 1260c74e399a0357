// vocarim-pinyin: for every line of UTF-8 text on standard input, one line with the
// syllables the program's Mandarin voices say for it: lowercase pinyin with a tone
// digit (5 for the neutral tone, "v" for "ü"), separated by single spaces, and Latin
// words as they are written. With --words, each word is shown as the text it was read
// from with its syllables (银行/yin2+hang2), to see where the text was cut. With
// --marked, each line marks one character with U+2581 on both sides (向上级递交▁了▁结案
// 报告), and the line printed tells how that character was read (see markedReading):
// how polyphones are scored and learned. --without-learned reads polyphones by the
// hand-written rules alone; --polyphones FILE with the learned readings of FILE.

#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinReader.h"
#include "speech/mandarin/PolyphoneModel.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

// The tokens grouped by the stretch of text each word was read from.
QString wordsOf(const QString &text, const QList<speech::MandarinReader::Token> &tokens)
{
    QString out;
    qsizetype start = -1;
    qsizetype end = -1;
    for (const auto &token : tokens) {
        if (token.kind == speech::MandarinReader::Token::Pause)
            continue;
        if (token.sourceStart == start && token.sourceEnd == end) {
            out += u'+' + token.text;
            continue;
        }
        start = token.sourceStart;
        end = token.sourceEnd;
        if (!out.isEmpty())
            out += u' ';
        out += text.mid(start, end - start) + u'/' + token.text;
    }
    return out;
}

// For a line that marks one character with U+2581 on both sides: the syllable said
// for it, the syllable its reading was settled as before the tone changes of connected
// speech, the word it was read in, its place in that word and its contexts (as the
// learned readings see them), separated by tabs; "-" where it is not read as a syllable.
QString markedReading(speech::MandarinReader &reader, const QString &marked)
{
    const QChar mark(0x2581);
    const qsizetype open = marked.indexOf(mark);
    const qsizetype close = open < 0 ? -1 : marked.indexOf(mark, open + 1);
    const QString none = QStringLiteral("-\t-\t-\t-\t-");
    if (close < 0)
        return none;
    const QString text = marked.left(open) + marked.mid(open + 1, close - open - 1) + marked.mid(close + 1);
    const QChar character = text[open];
    QString settled;
    qsizetype wordStart = -1, wordEnd = -1, place = -1;
    reader.setSentenceObserver([&](const QList<speech::ReadingWord> &sentence) {
        for (int w = 0; w < sentence.size(); ++w) {
            const speech::ReadingWord &word = sentence[w];
            if (open < word.sourceStart || open >= word.sourceEnd || !word.known)
                continue;
            // A word read from a longer stretch (年底 after a year, which took its 年)
            // holds the character where its own text does.
            const qsizetype at = word.sourceEnd - word.sourceStart == word.text.size() ? open - word.sourceStart
                                                                                      : word.text.lastIndexOf(character);
            if (at < 0 || at >= word.syllables.size())
                continue;
            wordStart = word.sourceStart;
            wordEnd = word.sourceEnd;
            place = at;
            settled = word.syllables[at] + u'\t' + word.text + u'\t' + QString::number(at) + u'\t'
                      + speech::PolyphoneModel::contexts(sentence, w, int(at)).join(u' ');
        }
    });
    const QList<speech::MandarinReader::Token> tokens = reader.read(text);
    for (qsizetype k = 0; k < tokens.size() && !settled.isEmpty(); ++k) {
        // The word's syllables stand one per character from its first.
        if (tokens[k].sourceStart == wordStart && tokens[k].sourceEnd == wordEnd && k + place < tokens.size())
            return tokens[k + place].text + u'\t' + settled;
    }
    return none;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool words = arguments.contains(QStringLiteral("--words"));
    const bool marked = arguments.contains(QStringLiteral("--marked"));

    // --without-learned: the polyphones by the hand-written rules alone, as the learned
    // readings are learned from; --polyphones FILE: the learned readings of FILE.
    const qsizetype given = arguments.indexOf(QStringLiteral("--polyphones"));
    std::optional<speech::PolyphoneModel> other;
    const speech::PolyphoneModel *polyphones = nullptr;
    if (given > 0)
        polyphones = &other.emplace(given + 1 < arguments.size() ? arguments[given + 1] : QString());
    else if (!arguments.contains(QStringLiteral("--without-learned")))
        polyphones = &speech::PolyphoneModel::shared();
    speech::MandarinReader reader(speech::MandarinLexicon::shared(), polyphones);
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
        QString out;
        if (marked) {
            out = markedReading(reader, text);
        } else {
            const QList<speech::MandarinReader::Token> tokens = reader.read(text);
            out = words ? wordsOf(text, tokens) : speech::MandarinReader::spoken(tokens);
        }
        const QByteArray spoken = out.toUtf8();
        std::cout.write(spoken.constData(), spoken.size());
        std::cout.put('\n');
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
