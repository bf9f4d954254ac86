// Writes the control centre's pictures into a folder: the small logo of the
// settings dialog, the list arrows of the column chooser, the white arrow of
// the vector export's menu button and the rounded checkerboard behind colour
// swatches. They are drawn at build time so that the tree holds no binary
// picture.
//
//   kydGenerateControlCenterPictures <output folder>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

#include <cstdio>

namespace {

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A filled triangle pointing to the right, turned by the given angle.
QImage arrow(qreal degrees, const QColor& color)
{
    QImage image = transparentImage(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(8, 8);
    painter.rotate(degrees);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({QPointF(-3, -5), QPointF(4, 0), QPointF(-3, 5)}));
    return image;
}

QImage logo()
{
    QImage image = transparentImage(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 120, 215));
    painter.drawEllipse(QRectF(1, 1, 22, 22));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({QPointF(12, 5), QPointF(19, 9), QPointF(12, 13), QPointF(5, 9)}));
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawPolygon(QPolygonF({QPointF(5, 10.5), QPointF(11.3, 14), QPointF(11.3, 20), QPointF(5, 16.5)}));
    painter.drawPolygon(QPolygonF({QPointF(19, 10.5), QPointF(12.7, 14), QPointF(12.7, 20), QPointF(19, 16.5)}));
    return image;
}

QImage roundedChecker()
{
    QImage image = transparentImage(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 24, 24), 4, 4);
    painter.setClipPath(clip);
    constexpr int kSquare = 6;
    for (int y = 0; y < 24; y += kSquare)
        for (int x = 0; x < 24; x += kSquare)
            painter.fillRect(x, y, kSquare, kSquare,
                             ((x + y) / kSquare) % 2 ? QColor(255, 255, 255) : QColor(204, 204, 204));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("logo")) || !folder.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "cannot create the folders under %s\n", argv[1]);
        return 1;
    }
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"logo/microLogo.png", logo()},
        {"icons/arrow_right.png", arrow(0, QColor(80, 80, 80))},
        {"icons/arrow_left.png", arrow(180, QColor(80, 80, 80))},
        {"icons/arrow_down_white.png", arrow(90, Qt::white)},
        {"icons/checker_rounded.png", roundedChecker()},
    };
    for (const auto& picture : pictures) {
        if (!picture.image.save(folder.filePath(QString::fromLatin1(picture.name)), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", picture.name);
            return 1;
        }
    }
    return 0;
}
