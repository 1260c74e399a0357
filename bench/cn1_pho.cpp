// Writes the .pho that the recorded Mandarin voice gives mbrola for a text file, so
// that mbrola's own command line can render the same phonemes and pitch as a reference.
//
//   cn1_pho TEXT_FILE [RATE] > TEXT.pho   (RATE -10..10, 0 when not given)
#include "speech/synthesis/MbrolaSynthesizer.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fputs("usage: cn1_pho TEXT_FILE [RATE] > TEXT.pho\n", stderr);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly))
        return 2;
    const speech::MbrolaSynthesizer cn1({});
    const QByteArray pho = cn1.pho(QString::fromUtf8(input.readAll()), argc == 3 ? std::atoi(argv[2]) : 0);
    std::fwrite(pho.constData(), 1, size_t(pho.size()), stdout);
    return pho.isEmpty() ? 1 : 0;
}
