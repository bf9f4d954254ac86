/*
 * Packs an image's pixels into DXT blocks with libsquish and unpacks them again, in place on the
 * oxImage. Both directions first check format, bounds and byte count, then replace the data and
 * set the format and quantity to match. The byte count follows from format and quantity, so these
 * must change together with the data. The driver has no state of its own.
 */
#include "drivers/imgdrivers/oxDxtDriver.h"

#include "scenegraph/images/oxImage.h"

#include <squish.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ox {

namespace {

// The libsquish block flag of a DXT format, 0 for another format.
// Decoded pixels must fit the 32-bit byte counts of images, and libsquish
// counts its blocks in int.
bool fitsImage(int width, int height)
{
    // The product is taken in 64 bits, since two int bounds can overflow 32. At four bytes a pixel
    // the limit is 536870895 pixels: 32768 x 16384 is just over it and refused.
    return width > 0 && height > 0 && int64_t(width) * height <= (INT32_MAX - 64) / 4;
}

// The result doubles as the test for a supported format: canLoad, canSave and both conversions
// treat 0 as not theirs.
int blockFlag(int format)
{
    switch (format) {
    case oxImage::IT_DXT1: return squish::kDxt1;
    case oxImage::IT_DXT1_ALPHA:
    case oxImage::IT_DXT5: return squish::kDxt5;
    default: return 0;
    }
}

} // namespace

oxDxtDriver::HandleRequestResult oxDxtDriver::canLoad(const oxImageFormatMode& format, const oxVariantMapImpl&) const
{
    return blockFlag(format) ? PREFERRED : CANNOT_HANDLE;
}

oxDxtDriver::HandleRequestResult oxDxtDriver::canSave(const oxImageFormatMode& format, const oxVariantMapImpl&) const
{
    return blockFlag(format) ? PREFERRED : CANNOT_HANDLE;
}

// Every return of false comes before the first change to the image, which is what keeps a refused
// image intact; a new check belongs above the widening step.
bool oxDxtDriver::compressImage(oxImage& image, oxImageFormatMode target) const
{
    const int flag = blockFlag(target);
    const oxImage::FormatMode source = image.GetFormat();
    if (!flag || (source != oxImage::IT_RGBA8888 && source != oxImage::IT_RGB888))
        return false;
    const int width = image.GetBound(0);
    const int height = image.GetBound(1);
    const int64_t pixels = int64_t(width) * height;
    const int bytesPerPixel = source == oxImage::IT_RGBA8888 ? 4 : 3;
    if (!image.GetData() || !fitsImage(width, height) || int64_t(image.byteSize()) < pixels * bytesPerPixel)
        return false;
    // Blocks cover 4 x 4 pixels and partial ones count whole: 5 x 5 pixels need 4 blocks, 32 bytes
    // as DXT1 or 64 as DXT5.
    const int64_t storage = squish::GetStorageRequirements(width, height, flag);
    // The quantity the image must claim for its byte count to cover the blocks.
    const double perPixel = oxImage::GetBytesPerPixel(target);
    // For a format counted at half a byte a pixel, 32 bytes of blocks need a quantity of 64
    // although 5 x 5 is only 25 pixels.
    const int64_t quantity = std::max<int64_t>(pixels, int64_t(std::ceil(double(storage) / perPixel)));
    // Checks the estimate against the image's own byte count, as decompressImage will later refuse
    // an image that claims less than its blocks take.
    if (oxImage::ByteCount(int(std::min<int64_t>(quantity, INT32_MAX)), target) < storage)
        return false;

    // libsquish reads four bytes a pixel, so RGB is widened first. Both sources then share the
    // compression below, which asks the image for its data again.
    if (source == oxImage::IT_RGB888) {
        auto* rgba = new unsigned char[size_t(pixels) * 4 + 4];
        const unsigned char* in = image.GetData();
        for (int64_t i = 0; i < pixels; ++i, in += 3) {
            rgba[i * 4] = in[0];
            rgba[i * 4 + 1] = in[1];
            rgba[i * 4 + 2] = in[2];
            rgba[i * 4 + 3] = 255;
        }
        image.replaceRawData(reinterpret_cast<char*>(rgba));
        image.SetFormat(oxImage::IT_RGBA8888);
    }
    auto* blocks = new unsigned char[size_t(storage) + 4]();
    squish::CompressImage(image.GetData(), width, height, blocks, flag);
    image.replaceRawData(reinterpret_cast<char*>(blocks));
    image.SetFormat(oxImage::FormatMode(target));
    // The bounds keep the real width and height; only the quantity may exceed their product.
    image.SetQuantity(int(quantity));
    return true;
}

// Relies on the bounds for the block count and on the byte count for how much may be read, so the
// two are compared before libsquish runs.
bool oxDxtDriver::decompressImage(oxImage& image) const
{
    const int flag = blockFlag(image.GetFormat());
    if (!flag || !image.GetData())
        return false;
    const int width = image.GetBound(0);
    const int height = image.GetBound(1);
    if (!fitsImage(width, height))
        return false;
    // Images come from streams: the blocks libsquish reads must all be there.
    if (int64_t(image.byteSize()) < int64_t(squish::GetStorageRequirements(width, height, flag)))
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* rgba = new unsigned char[bytes + 4];
    squish::DecompressImage(rgba, width, height, image.GetData(), flag);
    image.replaceRawData(reinterpret_cast<char*>(rgba));
    image.SetFormat(oxImage::IT_RGBA8888);
    // Drops any surplus that compressImage added to the quantity. The product fits an int because
    // fitsImage passed.
    image.SetQuantity(width * height);
    return true;
}

// The output comes first in libsquish's call and last in this one. Neither buffer's length is
// checked, here or in the DXT5 variant.
void oxDxtDriver::DecompressBlockDXT1(const unsigned char* block, unsigned char* rgba)
{
    squish::Decompress(rgba, block, squish::kDxt1);
}

void oxDxtDriver::DecompressBlockDXT5(const unsigned char* block, unsigned char* rgba)
{
    squish::Decompress(rgba, block, squish::kDxt5);
}

} // namespace ox
