// Writes the thumbnail of a view that cannot be captured: a 175 x 175 RGBA
// picture, a light grey square in a thin darker frame. It is generated at
// build time so that the tree holds no binary picture.
//
//   kydGenerateEmptyScreenshot <output.png>

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    constexpr int kSide = 175;
    QImage picture(kSide, kSide, QImage::Format_ARGB32);
    const QColor fill(236, 236, 236, 255);
    const QColor frame(200, 200, 200, 255);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool edge = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            picture.setPixelColor(x, y, edge ? frame : fill);
        }
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
