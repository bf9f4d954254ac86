// Writes the view's checker tile: a 16 x 16 RGB image of four 8 x 8 squares,
// grey at top left and bottom right, white at the other two corners. It is
// generated at build time so that the tree holds no binary picture.
//
//   oxGenerateChecker <output.png>

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    constexpr int kSquare = 8;
    QImage tile(2 * kSquare, 2 * kSquare, QImage::Format_RGB888);
    const QColor grey(235, 235, 235);
    const QColor white(255, 255, 255);
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            const bool sameHalf = (x < kSquare) == (y < kSquare);
            tile.setPixelColor(x, y, sameHalf ? grey : white);
        }
    }
    if (!tile.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
