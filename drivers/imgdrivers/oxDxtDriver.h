#pragma once

#include "drivers/imgdrivers/oxImgDriversApi.h"

#include "scenegraph/io/oxCoreImageCompressorDriver.h"

namespace ox {

// Holds images in memory as DXT blocks through libsquish: IT_DXT1 as DXT1
// blocks, IT_DXT1_ALPHA and IT_DXT5 as DXT5 blocks. Blocks follow the image's
// stored row order.
class OX_IMGDRIVERS_API oxDxtDriver : public oxCoreImageCompressorDriver {
public:
    ~oxDxtDriver() override = default;

    // PREFERRED for IT_DXT1, IT_DXT1_ALPHA and IT_DXT5.
    HandleRequestResult canLoad(const oxImageFormatMode& format, const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const oxImageFormatMode& format, const oxVariantMapImpl& options) const override;

    // An IT_RGBA8888 or IT_RGB888 image (widened to opaque RGBA first) becomes
    // target. The quantity stays width x height unless the format's byte count
    // of it would not hold every block (sizes not a multiple of 4,
    // IT_DXT1_ALPHA's DXT5 blocks): then it grows until it does. False leaves
    // the image as it was.
    [[nodiscard]] bool compressImage(oxImage& image, oxImageFormatMode target) const override;
    // The blocks become IT_RGBA8888 pixels of quantity width x height. False,
    // the image unchanged, when its byte count does not hold every block of
    // its width and height.
    [[nodiscard]] bool decompressImage(oxImage& image) const override;

    // One 4 x 4 block (8 bytes DXT1, 16 bytes DXT5) into 16 RGBA pixels (64 bytes).
    static void DecompressBlockDXT1(const unsigned char* block, unsigned char* rgba);
    static void DecompressBlockDXT5(const unsigned char* block, unsigned char* rgba);
};

} // namespace ox
