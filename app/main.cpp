#include "AppState.h"

#include "app/InterfaceFont.h"
#include "app/QuitOnSignals.h"
#include "reader/ReaderWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    // 1. The windowing layer.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vocarim"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vocarim"));
    app::useInterfaceFont();
    app::useChineseToolkitTexts();
    // A request to end (a logout, kill) ends the program as closing it does.
    const app::QuitOnSignals quitOnSignals;

    // 2. The shared state: the speech engine and the two text arrays.
    app::AppState state;
    state.create();

    // 3. The exit routine runs once when this scope ends, after the event loop,
    //    and so after the last window is gone.
    struct ExitRoutine {
        app::AppState &state;
        ~ExitRoutine() { state.exitRoutine(); }
    } exitRoutine{state};

    // 4. The reader window; its created handler runs before it is shown.
    try {
        auto *window = new reader::ReaderWindow(state);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window->show();
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Vocarim"),
                              QStringLiteral("无法创建主窗口: %1").arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }

    // 5. Until the last window is closed.
    QApplication::exec();
    // 6.
    return 0;
}
