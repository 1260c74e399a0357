// sd_vocarim: the program's voices for Speech Dispatcher, as one of its output
// modules. Speech Dispatcher starts it with the path of its configuration file and
// speaks its protocol on standard input and output; what it logs goes to standard
// error.
#include "speech/dispatcher/OutputModule.h"
#include "speech/synthesis/ETextToSpeech.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    speech::ETextToSpeech engine;
    engine.Create();
    speech::OutputModule module(engine, [](const QByteArray &lines) {
        std::fwrite(lines.constData(), 1, std::size_t(lines.size()), stdout);
        std::fflush(stdout);
    });

    // Lines of standard input as they come; the module ends with QUIT or when the
    // server closes the pipe.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            application.quit();
            return;
        }
        // Only what came now is looked through for line ends, and the lines taken
        // are dropped once: a line of any length costs time in step with it.
        qsizetype from = pending.size();
        pending.append(buffer, n);
        qsizetype start = 0, end;
        while ((end = pending.indexOf('\n', from)) >= 0) {
            module.take(pending.mid(start, end - start));
            start = from = end + 1;
            if (module.quitRequested()) {
                application.quit();
                return;
            }
        }
        pending.remove(0, start);
    });
    const int code = application.exec();
    engine.Destroy();
    return code;
}
