// Exports a text file to a WAV file through the speech engine, as the program does,
// and prints how long the export took in seconds: from the call that starts it to the
// file complete, the time a user waits once the program is running (its start, which
// lists the voices of every synthesizer, is not counted).
// With --events, events are served between progress reports as the window serves
// them (which once let a finished export helper go unnoticed).
//
//   bench_export [--events] "VOICE DISPLAY NAME" TEXT_FILE OUTPUT.wav
#include "speech/synthesis/ETextToSpeech.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    QElapsedTimer timer;
    timer.start();
    if (!engine.SpeakToFile(0, text, QString::fromLocal8Bit(argv[3]), progress))
        return 1;
    std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e9);
    return 0;
}
