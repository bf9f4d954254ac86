#include "glview/widgets/oxDropShadowWidget.h"

#include <QtGui/QPainter>

#include <array>

namespace ox {

namespace {

struct Elevation {
    int radius;
    QPoint offset;
    int alpha;
};

constexpr std::array<Elevation, 3> kElevations = {{{3, QPoint(0, 2), 115}, {5, QPoint(0, 3), 125}, {7, QPoint(0, 5), 165}}};

// Out of 16: smaller blurs more, 16 leaves the image unchanged.
int blurFactor(int radius)
{
    constexpr std::array<int, 17> kFactors = {14, 10, 8, 6, 5, 5, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};
    if (radius < 1)
        return 16;
    if (radius > int(kFactors.size()))
        return 1;
    return kFactors[size_t(radius - 1)];
}

// One first-order recursive pass over count bytes, step bytes apart: the
// first keeps its value.
void blurLine(uchar* first, int count, qsizetype step, int factor)
{
    int accumulator = int(*first) << 4;
    uchar* pixel = first;
    for (int i = 1; i < count; ++i) {
        pixel += step;
        accumulator += ((int(*pixel) << 4) - accumulator) * factor / 16;
        *pixel = uchar(accumulator >> 4);
    }
}

} // namespace

oxDropShadowWidget::oxDropShadowWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

oxDropShadowWidget::~oxDropShadowWidget() = default;

const QColor& oxDropShadowWidget::color() const
{
    return mColor;
}

const QPoint& oxDropShadowWidget::offset() const
{
    return mOffset;
}

int oxDropShadowWidget::blurRadius() const
{
    return mBlurRadius;
}

void oxDropShadowWidget::setColor(const QColor& color)
{
    mColor = color;
    mStale = true;
}

void oxDropShadowWidget::setOffset(const QPoint& offset)
{
    mOffset = offset;
    mStale = true;
}

void oxDropShadowWidget::setBlurRadius(int radius)
{
    mBlurRadius = radius;
    mShadowSize = 2 * radius;
    mStale = true;
}

void oxDropShadowWidget::setElevationLevel(int level)
{
    if (level >= 0 && level < int(kElevations.size())) {
        const Elevation& elevation = kElevations[size_t(level)];
        setBlurRadius(elevation.radius);
        mOffset = elevation.offset;
        mColor = QColor(0, 0, 0, elevation.alpha);
    } else {
        setBlurRadius(0);
        mOffset = QPoint(0, 0);
        mColor = QColor(0, 0, 0, 255);
    }
}

QImage oxDropShadowWidget::blurred(const QImage& image, const QRect& rect, int radius, bool alphaOnly) const
{
    const int factor = blurFactor(radius);
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1)
        return result;
    const QRect area = rect.intersected(result.rect());
    if (area.isEmpty())
        return result;
    const qsizetype stride = result.bytesPerLine();
    // Byte 3 of a little-endian ARGB32 word is alpha.
    const int firstByte = alphaOnly ? 3 : 0;
    const int rows = area.height();
    const int columns = area.width();
    uchar* origin = result.bits() + area.top() * stride + area.left() * 4;
    const qsizetype lastRow = (rows - 1) * stride;
    const int lastColumn = (columns - 1) * 4;
    // The bytes of a pixel do not mix: each byte runs its four passes alone.
    for (int byte = firstByte; byte < 4; ++byte) {
        for (int column = 0; column < columns; ++column)
            blurLine(origin + column * 4 + byte, rows, stride, factor);
        for (int row = 0; row < rows; ++row)
            blurLine(origin + row * stride + byte, columns, 4, factor);
        for (int column = 0; column < columns; ++column)
            blurLine(origin + lastRow + column * 4 + byte, rows, -stride, factor);
        for (int row = 0; row < rows; ++row)
            blurLine(origin + row * stride + lastColumn + byte, columns, -4, factor);
    }
    return result;
}

void oxDropShadowWidget::generateGradientImage()
{
    const int size = mShadowSize;
    mStale = false;
    if (size <= 0) {
        // No band: nothing to paint.
        mCornerImage = QImage();
        mSideImage = QImage();
        return;
    }
    QImage image(3 * size, 2 * size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mColor);
        painter.drawRect(size, size, 2 * size, size);
    }
    const QImage shadow = blurred(image, image.rect(), mBlurRadius, false);
    mCornerImage = shadow.copy(0, 0, 2 * size, 2 * size);
    mSideImage = shadow.copy(2 * size, 0, size, 2 * size);
}

void oxDropShadowWidget::paintEvent(QPaintEvent* event)
{
    const QRect children = childrenRect();
    if (isVisible() && !children.isEmpty()) {
        if (mStale)
            generateGradientImage();
    }
    if (isVisible() && !children.isEmpty() && !mCornerImage.isNull()) {
        const int s = mShadowSize;
        const int left = children.left();
        const int top = children.top();
        const int right = children.right();
        const int bottom = children.bottom();
        const int width = right - left + 1;
        const int height = bottom - top + 1;
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        const auto corner = [&](int angle, int x, int y) {
            painter.save();
            painter.translate(mOffset);
            painter.translate(x, y);
            painter.rotate(angle);
            painter.drawImage(0, 0, mCornerImage);
            painter.restore();
        };
        corner(0, left - s, top - s);
        corner(90, right + s, top - s);
        corner(180, right + s, bottom + s);
        corner(270, left - s, bottom + s);
        painter.setBrush(QBrush(mSideImage));
        const auto side = [&](int angle, int x, int y, int length) {
            painter.save();
            painter.translate(mOffset);
            painter.translate(x, y);
            painter.rotate(angle);
            painter.drawRect(0, 0, length, 2 * s);
            painter.restore();
        };
        side(0, left + s, top - s, width - 2 * s - 1);
        side(90, right + s, top + s, height - 2 * s - 1);
        side(180, right - s, bottom + s, width - 2 * s - 1);
        side(270, left - s, bottom - s, height - 2 * s - 1);
    }
    QWidget::paintEvent(event);
}

} // namespace ox
