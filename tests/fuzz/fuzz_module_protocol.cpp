// The output module's protocol, fed whatever lines may come on its standard input:
// it answers without fault, and everything it writes is the protocol's own lines
// (three digits, then a space or a dash), so that nothing in the input can forge an
// answer or an event. The engine has no voices: what is fuzzed is the module, and
// each message is taken to start and end as soon as it is sent, which tells its
// index marks.
#include "speech/dispatcher/OutputModule.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/FeedbackEvent.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

void checkWritten(const QByteArray &lines)
{
    if (!lines.endsWith('\n'))
        std::abort();
    for (const QByteArray &line : lines.chopped(1).split('\n'))
        if (line.size() < 4 || !std::isdigit(uchar(line[0])) || !std::isdigit(uchar(line[1]))
            || !std::isdigit(uchar(line[2])) || (line[3] != ' ' && line[3] != '-') || line.contains('\r'))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_module_protocol";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static speech::ETextToSpeech engine(QList<speech::Synthesizer *>{});
    speech::OutputModule module(engine, checkWritten);
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &line : input.split('\n')) {
        module.take(line);
        if (module.quitRequested())
            break;
        if (line == ".") {
            speech::FeedbackEvent begin(1, 0), end(2, 0);
            QCoreApplication::sendEvent(&module, &begin);
            QCoreApplication::sendEvent(&module, &end);
        }
    }
    return 0;
}
