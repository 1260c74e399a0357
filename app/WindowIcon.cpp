#include "WindowIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace app {

QIcon windowIcon()
{
    // The installed icon's picture, whose drawing fills the middle 108 of its 128
    // columns: 108 x 128 pixels, 32 bits each.
    QImage square(128, 128, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/vocarim.svg"));
    QPainter painter(&square);
    svg.render(&painter);
    painter.end();
    return QIcon(QPixmap::fromImage(square.copy(10, 0, 108, 128)));
}

} // namespace app
