// How soon each command of the speech engine is heard, timed on the monitor of the
// session's null sink (see scripts/session.sh), not where the program hands audio
// over: Speak → first sound, Pause → silence, Resume → sound, Stop → silence, and the
// first text of a fresh engine. In the same run, a new espeak-ng process speaking to
// the same sink is timed from its start to its first sound, for reference.
//
// The recording asks for a latency of its own (200 ms by default) far above what the
// speech streams ask for, so that the sink plays with the latency they choose.
//
//   bench_output_latency [ROUNDS [RECORDING_LATENCY_MS]]
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/FeedbackEvent.h"
#include "support/SinkRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

struct Language {
    const char *label;
    QString voice;
    QString espeakVoice;
    QString text;
};

void serve(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, deadline.remainingTime())));
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from `atNs` to the first sound heard after it (within `withinMs`).
double soundAfter(SinkRecorder &sink, qint64 atNs, int withinMs = 1500)
{
    serve(withinMs);
    const qint64 at = sink.msAt(atNs);
    const qint64 first = sink.firstVoicedMs(at, at + withinMs);
    return first < 0 ? -1 : double(first - at);
}

// Milliseconds from `atNs` to the end of the last sound heard after it.
double silenceAfter(SinkRecorder &sink, qint64 atNs, int withinMs = 600)
{
    serve(withinMs);
    const qint64 at = sink.msAt(atNs);
    return double(sink.lastVoicedMs(at, at + withinMs) - at);
}

class Label : public QObject
{
public:
    bool event(QEvent *event) override { return event->type() == speech::FeedbackEvent::eventType() || QObject::event(event); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 6;
    const int recordingLatencyMs = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    SinkRecorder sink;
    if (!sink.start(QString(), QStringLiteral("speakers.monitor"), recordingLatencyMs)) {
        std::fprintf(stderr, "no monitor to listen to (run inside scripts/session.sh)\n");
        return 2;
    }
    const QList<Language> languages{
        {"English", QStringLiteral("English (America)"), QStringLiteral("en-us"),
         QStringLiteral("Speaking right away matters, and this sentence goes on for a good while so that "
                        "pausing, resuming and stopping all land in the middle of its words.")},
        {"Chinese", QStringLiteral("Chinese (Mandarin, latin as English)"), QStringLiteral("cmn"),
         QStringLiteral("今天天气很好，我们一起去公园散步，然后在湖边坐一会儿，看看远处的山和近处的树。")},
        // The recorded voice where installed, beside the same espeak-ng process.
        {"Chinese, cn1", QStringLiteral("Chinese (Mandarin, cn1, female)"), QStringLiteral("cmn"),
         QStringLiteral("今天天气很好，我们一起去公园散步，然后在湖边坐一会儿，看看远处的山和近处的树。")},
    };
    Label label;
    for (const Language &language : languages) {
        {
            speech::ETextToSpeech engine;
            engine.Create();
            if (!engine.GetVoices().contains(language.voice)) {
                std::printf("%s: the voice is not installed\n", language.label);
                continue;
            }
        }
        QList<double> first, speak, pause, resume, stop, process;
        for (int round = 0; round < rounds; ++round) {
            // A fresh engine, as at the start of the program: its first text.
            {
                speech::ETextToSpeech engine;
                engine.Create();
                if (!engine.SetVoice(language.voice))
                    return 3;
                serve(500);
                const qint64 at = SinkRecorder::nowNs();
                engine.Speak(0, language.text, &label);
                first.append(soundAfter(sink, at));
                engine.Stop();
                serve(300);
            }
            speech::ETextToSpeech engine;
            engine.Create();
            engine.SetVoice(language.voice);
            engine.Speak(0, QStringLiteral("."), &label); // the engine's first text is timed above
            serve(500);

            qint64 at = SinkRecorder::nowNs();
            engine.Speak(0, language.text, &label);
            speak.append(soundAfter(sink, at, 800));
            at = SinkRecorder::nowNs();
            engine.Pause();
            pause.append(silenceAfter(sink, at));
            at = SinkRecorder::nowNs();
            engine.Resume();
            resume.append(soundAfter(sink, at, 800));
            at = SinkRecorder::nowNs();
            engine.Stop();
            stop.append(silenceAfter(sink, at));

            // A new espeak-ng process with the same text, played by its own output.
            QProcess espeak;
            at = SinkRecorder::nowNs();
            espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), language.espeakVoice, language.text});
            process.append(soundAfter(sink, at));
            espeak.kill();
            espeak.waitForFinished(2000);
            serve(300);
        }
        std::printf("%s, medians of %d rounds (ms, heard on the sink's monitor):\n"
                    "  Speak -> sound %.0f (first text of an engine %.0f); espeak-ng process -> sound %.0f\n"
                    "  Pause -> silence %.0f, Resume -> sound %.0f, Stop -> silence %.0f\n"
                    "  ratios: Speak / espeak-ng process %.2f, first text / later text %.2f\n",
                    language.label, rounds, median(speak), median(first), median(process), median(pause),
                    median(resume), median(stop), median(speak) / std::max(1.0, median(process)),
                    median(first) / std::max(1.0, median(speak)));
        std::fflush(stdout);
    }
    return 0;
}
