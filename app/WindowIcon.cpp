#include "WindowIcon.h"

#include <QImage>
#include <QPixmap>

namespace app {

QIcon windowIcon()
{
    // Rendered at build time from the SVG of the installed icons.
    const QImage image = QImage(QStringLiteral(":/window-icon.png")).convertToFormat(QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace app
