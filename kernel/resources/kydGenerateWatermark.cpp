// Writes the mark tiled over screenshots: a 256 x 256 ARGB picture, mostly
// clear, with the outline of a cube and a diagonal band, in white over a
// thin dark edge so that it shows on light and dark pictures alike, and
// translucent so that the picture under it stays readable. It is generated at
// build time so that the tree holds no binary picture; it uses no font, so
// that it comes out the same on every machine.
//
//   kydGenerateWatermark <output.png>

#include <QtCore/QLineF>
#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <cstdio>

namespace {

constexpr int kSide = 256;

// A cube seen from a corner, centred on (cx, cy), of the given radius.
QPainterPath cube(double cx, double cy, double r)
{
    const double h = r * 0.5;
    const double w = r * 0.866;
    const QPointF top(cx, cy - r), upperRight(cx + w, cy - h), lowerRight(cx + w, cy + h), bottom(cx, cy + r),
        lowerLeft(cx - w, cy + h), upperLeft(cx - w, cy - h), centre(cx, cy);
    QPainterPath path;
    path.moveTo(top);
    for (const QPointF& p : {upperRight, lowerRight, bottom, lowerLeft, upperLeft, top})
        path.lineTo(p);
    path.moveTo(upperLeft);
    path.lineTo(centre);
    path.lineTo(upperRight);
    path.moveTo(centre);
    path.lineTo(bottom);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    QImage mark(kSide, kSide, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = cube(kSide * 0.5, kSide * 0.5, kSide * 0.18);
        // The band runs across the tile from corner to corner, so that tiles
        // joined side by side make long diagonal lines.
        path.moveTo(0.0, kSide * 0.12);
        path.lineTo(kSide * 0.88, kSide);
        path.moveTo(kSide * 0.12, 0.0);
        path.lineTo(kSide, kSide * 0.88);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 40), 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    if (!mark.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
