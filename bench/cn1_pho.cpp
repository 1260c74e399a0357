// Writes the .pho that the recorded Mandarin voice gives mbrola for a text file, so
// that mbrola's own command line can render the same phonemes and pitch as a reference.
//
//   cn1_pho TEXT_FILE > TEXT.pho
#include "speech/synthesis/MbrolaSynthesizer.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: cn1_pho TEXT_FILE > TEXT.pho\n", stderr);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly))
        return 2;
    const speech::MbrolaSynthesizer cn1({});
    const QByteArray pho = cn1.pho(QString::fromUtf8(input.readAll()), 0);
    std::fwrite(pho.constData(), 1, size_t(pho.size()), stdout);
    return pho.isEmpty() ? 1 : 0;
}
