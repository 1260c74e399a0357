/*
 * Helpers for windows with fixed layouts: buttons at absolute rectangles, and windows sized and
 * centred by frame geometry, which includes the window manager's decorations.
 */
#include "WindowLayout.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace app {

QPushButton *placeButton(QWidget *parent, const char *name, const QString &caption, QRect place)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(place);
    // Neither autoDefault nor default is set, so pressing Enter never triggers this button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void fitOuterSizeAndCentre(QWidget *window, QSize outer)
{
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    // The size is applied only when the frame is known and smaller than the target. For example,
    // outer 400x300 with a 2x30 frame gives a client size of 398x270.
    if (frame.width() > 0 && frame.height() > 0 && frame.width() < outer.width() && frame.height() < outer.height())
        window->setFixedSize(outer - frame);
    centreOnScreen(window);
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    window->move(available.center()
                 - QPoint(window->frameGeometry().width() / 2, window->frameGeometry().height() / 2));
}

} // namespace app
