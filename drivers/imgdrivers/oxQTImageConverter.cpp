/*
 * Copies the checks of raw image data into a yes-or-no answer and hands accepted rows to the
 * shared pixel helper, resetting the target picture whenever it refuses.
 */
#include "drivers/imgdrivers/oxQTImageConverter.h"

#include "drivers/imgdrivers/detail/oxQImagePixels.h"

#include "scenegraph/images/oxImage.h"

#include <QtGui/QImage>

#include <cstdint>
#include <iostream>

namespace ox {

bool oxQTImageConverter::ConvertOxImageToQImage(const oxImage& image, QImage& target)
{
    const oxImage::FormatMode format = image.GetFormat();
    const int width = image.GetBound(0);
    const int height = image.GetBound(1);
    // For other formats the 3 means nothing; the next check returns before it is used.
    const int bytesPerPixel = format == oxImage::IT_RGBA8888 ? 4 : 3;
    if (format != oxImage::IT_RGB888 && format != oxImage::IT_RGBA8888) {
        std::cerr << "not supported" << std::endl;
        target = QImage();
        return false;
    }
    if (!image.GetData() || width <= 0 || height <= 0 ||
        int64_t(image.byteSize()) < int64_t(width) * height * bytesPerPixel) {
        target = QImage();
        return false;
    }
    // The final false keeps the row order, unlike the compressor's call, which leaves the flip at
    // its default.
    target = impl::rawRowsToQImage(image.GetData(), width, height, bytesPerPixel,
                                   bytesPerPixel == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB888, false);
    return !target.isNull();
}

} // namespace ox
