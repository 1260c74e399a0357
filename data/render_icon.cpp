// Renders the program's SVG icon into a PNG, at build time: square for the icon
// theme's fixed sizes, or WIDTHxHEIGHT for the window icon, which is the middle
// WIDTH columns of the square of side HEIGHT (the drawing fills them).
//
//   vocarim-render-icon ICON.svg SIZE|WIDTHxHEIGHT OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fputs("usage: vocarim-render-icon ICON.svg SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    const QList<QByteArray> dimensions = QByteArray(argv[2]).split('x');
    const int height = dimensions.last().toInt();
    const int width = dimensions.first().toInt();
    if (!svg.isValid() || width <= 0 || height <= 0 || width > height)
        return 1;
    QImage square(height, height, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    svg.render(&painter);
    painter.end();
    const QImage image = square.copy((height - width) / 2, 0, width, height);
    return image.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
