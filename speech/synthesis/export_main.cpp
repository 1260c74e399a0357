// vocarim-export: speaks the UTF-8 text on standard input into a WAV file.
//
//   vocarim-export SYNTHESIZER VOICE RATE VOLUME OUTPUT
//
// Runs as a process of its own for every export, so that a synthesizer starts from
// its initial state each time and the same text with the same settings always gives
// the same file. VOICE is a voice's identifier or the name the program lists it by.
// vocarim-export writes RIFF WAVE itself and hands any other format to
// vocarim-export-encoded beside it, the same program with the encoders, by executing it
// in its place: FFmpeg's libraries take longer to load than a short text to speak.
// Prints "progress DONE TOTAL" lines; exits 0 once the whole text is in a complete
// file, 1 when it is not (the file could not be written, a write or the synthesizer
// failed), 2 on wrong arguments or an unknown voice. A file it could not complete is
// removed, also when it is ended by a signal or by the end of the program that
// started it.
#include "speech/soundfile/SoundFileFormats.h"
#include "speech/synthesis/FileRenderer.h"
#include "speech/synthesis/Synthesizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The file being written, for the signal handler (which may only unlink and exit).
QByteArray g_output;

extern "C" void removeOutputAndExit(int)
{
    if (!g_output.isEmpty())
        ::unlink(g_output.constData());
    ::_exit(3);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        std::fputs("usage: vocarim-export SYNTHESIZER VOICE RATE VOLUME OUTPUT < TEXT\n", stderr);
        return 2;
    }
#ifndef VOCARIM_EXPORT_ENCODED
    const speech::SoundFileFormat *format = speech::SoundFileFormat::forPath(args[5]);
    if (format && format->encoded()) {
        const QByteArray encoded =
            QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/vocarim-export-encoded"));
        argv[0] = const_cast<char *>(encoded.constData());
        ::execv(encoded.constData(), argv);
        std::fprintf(stderr, "vocarim-export: %s cannot be run: %s\n", encoded.constData(), std::strerror(errno));
        return 1;
    }
#endif
    // A program that ends while its export runs takes the export with it.
    g_output = QFile::encodeName(args[5]);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, removeOutputAndExit);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    speech::Synthesizer *synthesizer = speech::findSynthesizer(args[1]);
    if (!synthesizer || !synthesizer->isAvailable()) {
        std::fprintf(stderr, "vocarim-export: no synthesizer %s\n", qPrintable(args[1]));
        return 2;
    }
    QString voice;
    for (const speech::VoiceInfo &info : synthesizer->voices())
        if (info.id == args[2] || info.displayName == args[2])
            voice = info.id;
    if (voice.isEmpty()) {
        std::fprintf(stderr, "vocarim-export: %s has no voice %s\n", qPrintable(args[1]), qPrintable(args[2]));
        return 2;
    }
    bool rateOk = false, volumeOk = false;
    const int rate = args[3].toInt(&rateOk);
    const int volume = args[4].toInt(&volumeOk);
    if (!rateOk || !volumeOk) {
        std::fputs("vocarim-export: RATE and VOLUME are whole numbers\n", stderr);
        return 2;
    }

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(input.readAll());

    // Synthesizers that add noise draw it from the C library's generator: seed it the
    // same way every time.
    std::srand(1);
    const bool created = speech::renderToFile(*synthesizer, voice, rate, volume, text, args[5],
                                             [](qsizetype done, qsizetype total) {
                                                 std::printf("progress %lld %lld\n", qlonglong(done), qlonglong(total));
                                                 std::fflush(stdout);
                                                 return true;
                                             });
    if (!created) {
        std::fprintf(stderr, "vocarim-export: %s could not be written completely\n", qPrintable(args[5]));
        ::unlink(g_output.constData());
        return 1;
    }
    return 0;
}
