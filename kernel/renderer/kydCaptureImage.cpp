/*
 * Turns raw read-back pixels into upright pictures, finds the part that has content and scales
 * that part into a picture of the requested size. The functions are static and share no state. The
 * lit variant only reduces floats to bytes and leaves flipping and channel order to fromReadBack.
 * Apart from the box search, failure is reported as a null QImage.
 */
#include "kernel/renderer/kydCaptureImage.h"

#include "kernel/renderer/kydImageResize.h"

#include "scenegraph/lights/oxDisplayTone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kyd {

kydCaptureImage::Box kydCaptureImage::findContentBox(const QImage& picture)
{
    const int w = picture.width();
    const int h = picture.height();
    if (h <= 2 || w <= 2)
        return {};
    // Both accepted formats keep alpha in the top byte of a 32-bit word, which the test below
    // relies on.
    const QImage argb = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_ARGB32_Premultiplied
                            ? picture
                            : picture.convertToFormat(QImage::Format_ARGB32);
    // The limits start inverted, so the first hit sets all four, and maxX stays -1 when there is
    // none.
    int minX = w;
    int maxX = -1;
    int minY = h;
    int maxY = -1;
    for (int y = 1; y < h - 1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        // A word of at least 0x1000000 has an alpha of 1 or more; 0x00FFFFFF, colour without
        // alpha, does not count.
        for (int x = 1; x < w - 1; ++x)
            if (row[x] >= 0x1000000u) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    }
    if (maxX < 0)
        return {};
    // A single pixel at (5, 7) gives (4, 6, 6, 8).
    return {minX - 1, minY - 1, maxX + 1, maxY + 1};
}

QImage kydCaptureImage::fit(const QImage& picture, const Box& box, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    // A box from elsewhere is held to the picture: the resize never reads
    // outside it.
    const int x0 = std::clamp(box.x0, 0, picture.width() - 1);
    const int y0 = std::clamp(box.y0, 0, picture.height() - 1);
    // Clamped from x0 upwards, so even a reversed box keeps at least one column; y1 does the same
    // for rows.
    const int x1 = std::clamp(box.x1, x0, picture.width() - 1);
    const int y1 = std::clamp(box.y1, y0, picture.height() - 1);
    // The target offset below counts four bytes per pixel, so other depths are converted first.
    const QImage source = picture.depth() == 32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);

    QImage result(width, height, source.format());
    if (result.isNull())
        return {};
    result.fill(0);
    const int cw = x1 + 1 - x0;
    const int ch = y1 + 1 - y0;
    int targetWidth = width;
    int targetHeight = height;
    // The tighter side fills the picture and the other follows. A 128 x 64 box in a 64 x 64
    // picture has ratio 1 against 2, so the height becomes 64 / 128 * 64 = 32, and the row offset
    // below is 16.
    if (double(width) / double(height) > double(cw) / double(ch))
        targetWidth = std::min(width, int(std::trunc(double(height) / double(ch) * double(cw))));
    else
        targetHeight = std::min(height, int(std::trunc(double(width) / double(cw) * double(ch))));
    // A sliver of content still shows as one pixel.
    targetWidth = std::max(targetWidth, 1);
    targetHeight = std::max(targetHeight, 1);

    const kydImageResize::Rect rect{x0, y0, cw, ch};
    const size_t bytes = kydImageResize::getBufferSize(rect, targetWidth, targetHeight);
    // The work buffer is released on each return path from here on.
    std::unique_ptr<void, void (*)(void*)> buffer(kydImageResize::allocate(bytes), &kydImageResize::free);
    if (!buffer)
        return {};
    const int column = (width - targetWidth) / 2;
    const int row = (height - targetHeight) / 2;
    uint8_t* target = result.bits() + size_t(row) * size_t(result.bytesPerLine()) + size_t(column) * 4;
    // The scales are computed from the final whole-pixel size, after truncation and the one-pixel
    // minimum.
    if (!kydImageResize::resize(source.constBits(), source.width(), source.height(), int(source.bytesPerLine()), rect,
                                target, int(result.bytesPerLine()), targetWidth, targetHeight,
                                double(targetWidth) / double(cw), double(targetHeight) / double(ch), buffer.get(),
                                bytes))
        return {};
    return result;
}

QImage kydCaptureImage::fromReadBack(const uint8_t* rgba, int width, int height)
{
    if (!rgba || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    // GL rows run bottom up; RGBA bytes read as a little-endian word are
    // ABGR, so red and blue change places.
    for (int y = 0; y < height; ++y) {
        const auto* in = rgba + size_t(height - 1 - y) * size_t(width) * 4;
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint32_t v = 0;
            // Copied rather than cast, as the byte buffer need not be aligned for 32-bit reads.
            std::memcpy(&v, in + size_t(x) * 4, 4);
            // Bytes 11 22 33 FF (hex) are read as 0xFF332211 and stored as 0xFF112233; alpha and
            // green stay in place.
            out[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        }
    }
    return image;
}

QImage kydCaptureImage::fromLitReadBack(const float* rgba, const float* depth, int width, int height, float exposure)
{
    // Written as a negated comparison so that a NaN exposure is refused too.
    if (!rgba || !depth || width <= 0 || height <= 0 || !(exposure > 0.0f) || !std::isfinite(exposure))
        return {};
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    // As the GL conversion to an 8-bit target: clamped, to the nearest level.
    const auto level = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        float r = rgba[i * 4];
        float g = rgba[i * 4 + 1];
        float b = rgba[i * 4 + 2];
        // A depth of exactly 1 marks background, which skips the tone. Alpha is never toned.
        if (depth[i] != 1.0f)
            ox::applyDisplayTone(r, g, b, exposure);
        bytes[i * 4] = level(r);
        bytes[i * 4 + 1] = level(g);
        bytes[i * 4 + 2] = level(b);
        bytes[i * 4 + 3] = level(rgba[i * 4 + 3]);
    }
    return fromReadBack(bytes.data(), width, height);
}

} // namespace kyd
