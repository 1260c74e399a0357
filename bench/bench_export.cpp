// Exports a text file to a WAV file through the speech engine, as the program does.
// With --events, events are served between progress reports as the window serves
// them (which once let a finished export helper go unnoticed).
//
//   bench_export [--events] "VOICE DISPLAY NAME" TEXT_FILE OUTPUT.wav
#include "speech/synthesis/ETextToSpeech.h"

#include <QCoreApplication>
#include <QFile>

using speech::ETextToSpeech;

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const bool events = argc > 1 && QByteArray(argv[1]) == "--events";
    if (events) {
        --argc;
        ++argv;
    }
    if (argc != 4) {
        std::fputs("usage: bench_export [--events] VOICE TEXT_FILE OUTPUT.wav\n", stderr);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[2]));
    if (!input.open(QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(input.readAll());
    speech::ETextToSpeech engine;
    engine.Create();
    if (!engine.SetVoice(QString::fromUtf8(argv[1]))) {
        std::fprintf(stderr, "no voice %s\n", argv[1]);
        return 2;
    }
    ETextToSpeech::Progress progress;
    if (events)
        progress = [](qsizetype, qsizetype) {
            QCoreApplication::processEvents();
            return true;
        };
    return engine.SpeakToFile(0, text, QString::fromLocal8Bit(argv[3]), progress) ? 0 : 1;
}
