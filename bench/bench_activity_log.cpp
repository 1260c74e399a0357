// The cost of an activity log entry as the log grows: 1,000 entries, then 10,000, each
// through the reader window's own logging (with the caret following the end).
#include "app/AppState.h"
#include "reader/ReaderWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

static double appendMs(int entries)
{
    app::AppState state; // no engine: the window shows its failure text, logging is the same
    reader::ReaderWindow window(state);
    window.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < entries; ++i)
        window.log(QStringLiteral("音量改变: %1").arg(i % 101));
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    appendMs(200); // warm up
    const double small = appendMs(1000);
    const double large = appendMs(10000);
    std::printf("activity log: 1,000 entries %.1f ms, 10,000 entries %.1f ms, ratio %.1f (10 is linear)\n",
                small, large, large / small);
    return 0;
}
