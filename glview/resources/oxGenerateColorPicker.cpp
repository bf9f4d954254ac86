// Writes the colour dialog's two pictures into a folder:
// - spectre.png, 512 x 256 RGB: hue falls from 360 degrees at the left edge to
//   0 at the right edge at HSL lightness one half, and the saturation falls from
//   full at the top edge to grey at the bottom edge, both linearly, so that a
//   pick at (x, y) reads back as hue 1 - x / W and saturation 1 - y / H;
// - rounded_border.png, 24 x 24: a thin ring in #646670 on transparency, the
//   dialog's spectrum cursor.
// They are drawn at build time so that the tree holds no binary picture.
//
//   oxGenerateColorPicker <folder>

#include <QtCore/QDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <cstdio>

namespace {

QImage spectrum()
{
    constexpr int kWidth = 512;
    constexpr int kHeight = 256;
    QImage picture(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y) {
        // Pixel centres: the picture's edges are never exactly hue 360 or grey.
        const double saturation = 1.0 - (y + 0.5) / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            const double hue = 1.0 - (x + 0.5) / kWidth;
            picture.setPixelColor(x, y, QColor::fromHslF(hue, saturation, 0.5));
        }
    }
    return picture;
}

QImage ring()
{
    QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x64, 0x66, 0x70), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5, 1.5, 21.0, 21.0));
    painter.end();
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!spectrum().save(folder.filePath(QStringLiteral("spectre.png")), "PNG") ||
        !ring().save(folder.filePath(QStringLiteral("rounded_border.png")), "PNG")) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
