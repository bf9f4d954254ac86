// Compressed images as a scene stream may hold them: a format, a width, a
// height and a quantity from the first 13 bytes, the data after them.
#include "drivers/imgdrivers/oxDxtDriver.h"
#include "drivers/imgdrivers/oxImgCompressorDriver.h"

#include "scenegraph/images/oxImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 13)
        return 0;
    static const ox::oxImage::FormatMode kFormats[] = {ox::oxImage::IT_JPG, ox::oxImage::IT_PNG, ox::oxImage::IT_DXT1,
                                                       ox::oxImage::IT_DXT1_ALPHA, ox::oxImage::IT_DXT5};
    const ox::oxImage::FormatMode format = kFormats[data[0] % 5];
    uint32_t numbers[3];
    std::memcpy(numbers, data + 1, sizeof(numbers));
    // Sizes up to 4096 each, so that a run stays fast; the quantity is free.
    const int width = int(numbers[0] % 4097);
    const int height = int(numbers[1] % 4097);
    const int quantity = int(numbers[2] & 0x7FFFFFFF);
    const size_t payload = size - 13;

    ox::oxPointer<ox::oxImage> image = new ox::oxImage(format, 1, nullptr, "fuzz");
    image->SetBound(0, width);
    image->SetBound(1, height);
    // The data hold what the input holds; the quantity claims at most that
    // (no format here has more than one byte a pixel).
    image->SetQuantity(quantity % (int(payload) + 1));
    auto* bytes = new unsigned char[payload + 4]();
    std::memcpy(bytes, data + 13, payload);
    image->SetData(bytes);
    if (image->byteSize() > payload)
        return 0;
    const ox::oxDxtDriver dxt;
    const ox::oxImgCompressorDriver files;
    const bool decoded = format == ox::oxImage::IT_JPG || format == ox::oxImage::IT_PNG ? files.decompressImage(*image)
                                                                                        : dxt.decompressImage(*image);
    // What decodes compresses again.
    if (decoded && image->byteSize() < (1u << 20))
        (void)dxt.compressImage(*image, ox::IT_DXT5);
    return 0;
}
