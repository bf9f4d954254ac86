/*
 * Connects PNG files to engine images through libpng's simplified API. Loading reads the header
 * first, picks RGB or RGBA from it, then decodes into a buffer that the new image receives. Saving
 * describes an existing image to libpng and writes it in one call. Both directions flip the rows,
 * so a saved and reloaded image keeps its orientation.
 */
#include "scenegraph/testsupport/oxTestPngImageDriver.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxImageIOManager.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace ox::test {

oxTestPngImageDriver::HandleRequestResult
oxTestPngImageDriver::canLoad(const std::pair<oxIoDevice*, std::string>& request, const oxVariantMapImpl&) const
{
    // Accepts file requests alone, without a device, and the extension must match in lower case:
    // "PNG" is refused.
    return !request.first && request.second == "png" ? PREFERRED : CANNOT_HANDLE;
}

oxTestPngImageDriver::HandleRequestResult oxTestPngImageDriver::canSave(const std::string& extension,
                                                                        const oxVariantMapImpl&) const
{
    return extension == "png" ? PREFERRED : CANNOT_HANDLE;
}

bool oxTestPngImageDriver::loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                     oxImageFormatMode) const
{
    png_image image;
    // libpng expects a zeroed structure with its version set before the first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    // Refusals carry a reason, as the real drivers give theirs.
    if (!png_image_begin_read_from_file(&image, fileName.c_str())) {
        oxImageIOManager::setLastRefusal("libpng cannot read it");
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Setting the format asks libpng to convert, so palette, grey and 16-bit files also arrive as
    // 8-bit RGB or RGBA. It must come before the size and stride macros, which read it: 5 by 3
    // pixels in RGB need 45 bytes with a stride of 15.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[PNG_IMAGE_SIZE(image)]);
    // A file holds its top row first, an image its bottom row.
    const auto bottomUp = -png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.get(), bottomUp, nullptr)) {
        png_image_free(&image);
        oxImageIOManager::setLastRefusal("libpng cannot read it");
        return false;
    }
    // The buffer is released only after decoding succeeded; on the earlier return the unique_ptr
    // frees it, and out keeps its old value.
    out = new oxImage(alpha ? oxImage::IT_RGBA8888 : oxImage::IT_RGB888, int(image.width), int(image.height),
                      pixels.release(), imageName.c_str());
    return true;
}

bool oxTestPngImageDriver::saveImage(const oxImage& source, const std::string& fileName) const
{
    const bool alpha = source.GetFormat() == oxImage::IT_RGBA8888;
    // Other formats and images without data are refused before any file is opened.
    if ((!alpha && source.GetFormat() != oxImage::IT_RGB888) || !source.GetData())
        return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(source.GetBound(0));
    image.height = png_uint_32(source.GetBound(1));
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The negative stride tells libpng that the buffer starts with the bottom row; the pointer
    // passed is still the buffer's start.
    const auto bottomUp = -png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    return png_image_write_to_file(&image, fileName.c_str(), 0, source.GetData(), bottomUp, nullptr) != 0;
}

} // namespace ox::test
