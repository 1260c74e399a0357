// What following the reading costs: the CPU time of the whole process (synthesis,
// sound output, interface) while a text is read aloud to the session's sound server,
// with the words heard marked in a text box, beside the same reading without marks.
// Rounds alternate between the two; the figure is the ratio of their medians.
//
//   bench_follow_along [ROUNDS]
#include "reader/ReadingMark.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "speech/synthesis/SpeechWorker.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString voice = QStringLiteral("Chinese (Mandarin, latin as English)");
    const QString text = QStringLiteral(
        "今天是2024年12月12日，气温-5℃到3℃。我们上午9:30在Google的会议室开会，讨论第3季度的计划，"
        "预算是1,250万元，比去年增长了12.5%。会后大家一起去银行办事，然后坐K21次列车回家。");

    QPlainTextEdit box;
    box.setPlainText(text);
    box.resize(384, 248);
    box.show();
    reader::ReadingMark mark(&box);
    int marks = 0;

    auto readOnce = [&](bool following) {
        std::atomic<bool> ended{false};
        speech::SpeechWorker::WordReport heard;
        if (following)
            heard = [&](quint64, qsizetype start, qsizetype length) {
                QMetaObject::invokeMethod(&box, [&, start, length] {
                    mark.show(int(start), int(length));
                    ++marks;
                }, Qt::QueuedConnection);
            };
        speech::SpeechWorker worker([&](quint64, int kind) { ended = ended || kind == 2; }, heard);
        worker.prepare(speech::EspeakSynthesizer::instance().sampleRate(voice));
        QApplication::processEvents();
        mark.startText();
        const double start = cpuSeconds();
        worker.enqueue({0, &speech::EspeakSynthesizer::instance(), voice, text});
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (ended)
                loop.quit();
        });
        look.start(50);
        loop.exec();
        QApplication::processEvents();
        return cpuSeconds() - start;
    };

    readOnce(false); // the voice and the lexicon loaded, as in any later reading
    QList<double> without, with;
    for (int r = 0; r < rounds; ++r) {
        without.append(readOnce(false));
        with.append(readOnce(true));
    }
    std::printf("follow along: CPU time of a reading %.3f s with marks (%d marks), %.3f s without, ratio %.3f "
                "(medians of %d)\n",
                median(with), marks / rounds, median(without), median(with) / median(without), rounds);
    return 0;
}
