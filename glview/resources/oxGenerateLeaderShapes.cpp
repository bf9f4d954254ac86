// Writes the 96 x 96 sheet of leader end symbols, 32 x 32 cells: square at
// (0, 0), plus at (64, 0), triangle at (32, 32), circle at (0, 64), arrow at
// (64, 64). Arrow and triangle point down, at the middle of the cell's
// bottom edge, where the leader's anchor lies. Generated at build time so
// that the tree holds no binary picture.
//
//   oxGenerateLeaderShapes <output.png>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    QImage sheet(96, 96, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black);
    pen.setWidthF(3.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(6, 6, 20, 20));
    painter.drawEllipse(QRectF(6, 70, 20, 20));
    painter.drawLine(QPointF(80, 4), QPointF(80, 28));
    painter.drawLine(QPointF(68, 16), QPointF(92, 16));
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF({QPointF(48, 62), QPointF(38, 40), QPointF(58, 40)}));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({QPointF(80, 96), QPointF(68, 68), QPointF(80, 74), QPointF(92, 68)}));
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
