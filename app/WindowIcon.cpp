#include "WindowIcon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

QIcon windowIcon()
{
    QImage image(108, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // A speech bubble ...
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(6, 14, 96, 74), 18, 18);
    QPainterPath tail;
    tail.moveTo(30, 84);
    tail.lineTo(22, 112);
    tail.lineTo(54, 86);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    p.setPen(QPen(QColor(20, 70, 130), 4));
    p.setBrush(QColor(66, 140, 220));
    p.drawPath(bubble);

    // ... with a loudspeaker and its sound waves.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPolygonF speaker;
    speaker << QPointF(22, 42) << QPointF(34, 42) << QPointF(50, 28) << QPointF(50, 74) << QPointF(34, 60)
            << QPointF(22, 60);
    p.drawPolygon(speaker);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        const qreal r = 12 + i * 11;
        p.drawArc(QRectF(50 - r, 51 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace app
