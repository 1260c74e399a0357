#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QPushButton;
class QWidget;

namespace app {

// A push button by its control name, caption and place, never a default button.
QPushButton *placeButton(QWidget *parent, const char *name, const QString &caption, QRect place);

// Keeps the window's outer size (frame included) at `outer` where the window
// manager's frame is known, and centres the window on its screen. Run once the
// window is shown.
void fitOuterSizeAndCentre(QWidget *window, QSize outer);

// Centres the window, frame included, on its screen.
void centreOnScreen(QWidget *window);

} // namespace app
