// Writes the loader animation: 97 frames "loader_00001.png" to
// "loader_00097.png" of 32 x 32 RGBA pixels, a ring of twelve dots whose
// bright head turns once over the loop. Generated at build time so that the
// tree holds no binary picture.
//
//   oxGenerateLoaderFrames <output-folder>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output-folder>\n", argv[0]);
        return 2;
    }
    constexpr int kFrames = 97;
    constexpr int kDots = 12;
    constexpr double kPi = 3.14159265358979323846;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int frame = 0; frame < kFrames; ++frame) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double head = 2.0 * kPi * frame / kFrames;
        for (int dot = 0; dot < kDots; ++dot) {
            const double angle = 2.0 * kPi * dot / kDots;
            // Dots behind the head fade out.
            double behind = std::fmod(head - angle + 4.0 * kPi, 2.0 * kPi) / (2.0 * kPi);
            const int alpha = int(255 * (1.0 - 0.85 * behind));
            painter.setBrush(QColor(40, 120, 200, alpha));
            painter.drawEllipse(QPointF(16.0 + 11.0 * std::sin(angle), 16.0 - 11.0 * std::cos(angle)), 2.6, 2.6);
        }
        painter.end();
        const QString name = folder + QStringLiteral("/loader_%1.png").arg(frame + 1, 5, 10, QLatin1Char('0'));
        if (!image.save(name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
