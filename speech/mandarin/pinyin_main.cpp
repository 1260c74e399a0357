// vocarim-pinyin: for every line of UTF-8 text on standard input, one line with the
// syllables the program's Mandarin voices say for it: lowercase pinyin with a tone
// digit (5 for the neutral tone, "v" for "ü"), separated by single spaces, and Latin
// words as they are written.

#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinReader.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const speech::MandarinReader reader(speech::MandarinLexicon::shared());
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
        const QByteArray spoken = speech::MandarinReader::spoken(reader.read(text)).toUtf8();
        std::cout.write(spoken.constData(), spoken.size());
        std::cout.put('\n');
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
