// Build tool: renders the viewer's SVG drawings to the PNG files its forms
// and code name, each with a hover twin in the accent colour and a disabled
// twin in grey, so the running viewer needs no SVG support.
//   kydRenderIcons <output folder> <source folder> <relative svg>...
// "icons/leaf.svg" becomes <output>/icons/leaf.png, leaf_hover.png and
// leaf_disabled.png. A drawing named "<name>_hover.svg" is that hover
// picture itself (a tint cannot make a light icon for a dark hover), and is
// rendered alone.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>

namespace {

// Keeps the drawing's shape (its alpha) and paints it in one colour.
QImage tinted(const QImage& image, const QColor& colour)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(line[x]));
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: kydRenderIcons <output> <source> <svg>...\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    const QDir source(QString::fromLocal8Bit(argv[2]));
    // An argument "<drawing>=<folder>/<name>" renders the drawing to a
    // picture of another name.
    QStringList drawings;
    for (int i = 3; i < argc; ++i)
        drawings << QString::fromLocal8Bit(argv[i]).section(QLatin1Char('='), 0, 0);
    const QString hoverSuffix = QStringLiteral("_hover");
    for (int i = 3; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QString relative = argument.section(QLatin1Char('='), 0, 0);
        const QString target = argument.contains(QLatin1Char('='))
                                   ? argument.section(QLatin1Char('='), 1) + QStringLiteral(".svg")
                                   : relative;
        QSvgRenderer renderer(source.filePath(relative));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "kydRenderIcons: %s is no valid SVG\n", argv[i]);
            return 1;
        }
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            renderer.render(&painter);
        }
        const QFileInfo info(target);
        const QString stem = output.filePath(info.path() + QLatin1Char('/') + info.completeBaseName());
        output.mkpath(info.path());
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        const bool alone = info.completeBaseName().endsWith(hoverSuffix);
        const bool ownHover = drawings.contains(info.path() + QLatin1Char('/') + info.completeBaseName() +
                                                hoverSuffix + QStringLiteral(".svg"));
        if (!plain.save(stem + QStringLiteral(".png")) ||
            (!alone && !ownHover &&
             !tinted(plain, QColor(0x12, 0x26, 0xAA)).save(stem + QStringLiteral("_hover.png"))) ||
            (!alone && !tinted(plain, QColor(170, 170, 170)).save(stem + QStringLiteral("_disabled.png")))) {
            std::fprintf(stderr, "kydRenderIcons: cannot write %s\n", qPrintable(stem));
            return 1;
        }
    }
    return 0;
}
