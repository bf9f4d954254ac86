/*
 * Finds the compressor driver for a pixel format and passes the image on to it; without a matching
 * driver, or when the driver fails, the result is false.
 */
#include "scenegraph/io/oxImageCompressorManager.h"

namespace ox {

bool oxImageCompressorManager::compressImage(oxImage& image, oxImageFormatMode target) const
{
    const oxCoreImageCompressorDriver* driver = getFirstSaveDriver(target, oxVariantMapImpl());
    return driver && driver->compressImage(image, target);
}

bool oxImageCompressorManager::decompressImageOfFormat(oxImage& image, oxImageFormatMode currentFormat) const
{
    const oxCoreImageCompressorDriver* driver = getFirstLoadDriver(currentFormat, oxVariantMapImpl());
    return driver && driver->decompressImage(image);
}

} // namespace ox
