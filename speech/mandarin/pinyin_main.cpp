// vocarim-pinyin: for every line of UTF-8 text on standard input, one line with the
// syllables the program's Mandarin voices say for it: lowercase pinyin with a tone
// digit (5 for the neutral tone, "v" for "ü"), separated by single spaces, and Latin
// words as they are written. With --words, each word is shown as the text it was read
// from with its syllables (银行/yin2+hang2), to see where the text was cut.

#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinReader.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool words = app.arguments().contains(QStringLiteral("--words"));
    const speech::MandarinReader reader(speech::MandarinLexicon::shared());
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
        const QList<speech::MandarinReader::Token> tokens = reader.read(text);
        const QByteArray spoken = (words ? wordsOf(text, tokens) : speech::MandarinReader::spoken(tokens)).toUtf8();
        std::cout.write(spoken.constData(), spoken.size());
        std::cout.put('\n');
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
