// Time from Speak() to the first audio handed to the sound output, median of 20
// short texts, each spoken to its end before the next, and for the very first text
// (which also opens the sound output and, for a Mandarin voice, the lexicon).
// Needs a sound daemon.
//
//   bench_first_audio [VOICE [TEXT with %1 for the number]]
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/FeedbackEvent.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <cstdio>

namespace {
class EndWatcher : public QObject
{
public:
    int ends = 0;
    bool event(QEvent *event) override
    {
        if (event->type() == speech::FeedbackEvent::eventType()) {
            if (static_cast<speech::FeedbackEvent *>(event)->kind() == 2)
                ++ends;
            return true;
        }
        return QObject::event(event);
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    speech::ETextToSpeech engine;
    engine.Create();
    const QString voice = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("English (America)");
    if (!engine.SetVoice(voice))
        return 2;
    const QString text = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("Number %1, a short sentence.");
    EndWatcher watcher;
    QList<double> ms;
    double first = 0;
    for (int i = 0; i < 21; ++i) {
        if (!engine.Speak(0, text.arg(i), &watcher))
            return 1;
        const QDeadlineTimer deadline(20000);
        while (watcher.ends <= i && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (i > 0) // the first one also opens the sound output
            ms.append(engine.lastStartLatencyNs() / 1e6);
        else
            first = engine.lastStartLatencyNs() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: first audio after Speak: median %.2f ms, min %.2f ms, max %.2f ms (%lld texts); "
                "very first text %.2f ms\n",
                qPrintable(voice), ms[ms.size() / 2], ms.first(), ms.last(), qlonglong(ms.size()), first);
    return 0;
}
