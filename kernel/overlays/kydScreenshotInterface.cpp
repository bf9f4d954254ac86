/*
 * Holds what screenshot producers share: two scratch buffers, the output file and the watermark
 * drawing. Buffers grow on request and are released together with the file on destruction. The
 * watermark is laid out in coordinates of the whole picture, so parts drawn separately join
 * without a seam.
 */
#include "kernel/overlays/kydScreenshotInterface.h"

#include "kernel/renderer/kydImageResize.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainter>

namespace kyd {

namespace {

// Floor division: the grid starts left of and above the picture.
int floorDiv(int a, int b)
{
    // Needs b > 0. With b = 256, -1 and -256 both give -1, and -257 gives -2, where plain division
    // would round toward zero.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

kydScreenshotInterface::kydScreenshotInterface() = default;

kydScreenshotInterface::~kydScreenshotInterface()
{
    freeResources();
}

void kydScreenshotInterface::freeResources()
{
    if (mOutputFile.isOpen())
        mOutputFile.close();
    kydImageResize::free(mImageBuffer1);
    mImageBuffer1 = nullptr;
    mImageBuffer1Size = 0;
    kydImageResize::free(mImageBuffer2);
    mImageBuffer2 = nullptr;
    mImageBuffer2Size = 0;
}

// Index 0 is the first buffer, any other the second. A buffer never shrinks, and a request of 0
// bytes or less returns it as it is. Growing frees the old block first: its contents are lost and
// pointers from earlier calls become invalid.
void* kydScreenshotInterface::editImageBuffer(int index, int bytes)
{
    void*& buffer = index == 0 ? mImageBuffer1 : mImageBuffer2;
    int32_t& size = index == 0 ? mImageBuffer1Size : mImageBuffer2Size;
    if (bytes <= 0)
        return buffer;
    if (size < bytes) {
        kydImageResize::free(buffer);
        buffer = kydImageResize::allocate(std::size_t(bytes));
        // A failed allocation records size 0, so the next request tries again.
        size = buffer ? bytes : 0;
    }
    return buffer;
}

void kydScreenshotInterface::drawWatermark(int x, int y, int w, int h, QImage& target)
{
    if (target.isNull())
        return;
    QPainter painter(&target);
    if (mWatermark.isNull())
        mWatermark.load(QString::fromLatin1(kWatermarkResource));
    if (mWatermark.isNull()) {
        // A missing mark must still show: a build without its resources
        // would otherwise produce unmarked pictures.
        mWatermark = QImage(256, 256, QImage::Format_ARGB32);
        mWatermark.fill(QColor(255, 0, 0, 128));
    }
    const int markWidth = mWatermark.width();
    const int markHeight = mWatermark.height();
    if (markWidth <= 0 || markHeight <= 0)
        return;
    // With a mark 256 wide, a part at x = 0, w = 1024 covers columns 0 to 4, the last drawn at
    // 997. The next part, at x = 1024, starts with column 4 at -27, the same place in the whole
    // picture.
    const int firstColumn = floorDiv(x - kWatermarkOffsetX, markWidth);
    const int lastColumn = floorDiv(x + w - kWatermarkOffsetX - 1, markWidth);
    const int firstRow = floorDiv(y - kWatermarkOffsetY, markHeight);
    const int lastRow = floorDiv(y + h - kWatermarkOffsetY - 1, markHeight);
    for (int i = firstColumn; i <= lastColumn; ++i)
        for (int j = firstRow; j <= lastRow; ++j)
            painter.drawImage(QRectF(i * markWidth + kWatermarkOffsetX - x, j * markHeight + kWatermarkOffsetY - y,
                                     markWidth, markHeight),
                              mWatermark);
}

} // namespace kyd
