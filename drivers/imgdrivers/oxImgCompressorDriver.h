#pragma once

#include "drivers/imgdrivers/oxImgDriversApi.h"

#include "scenegraph/io/oxCoreImageCompressorDriver.h"

namespace ox {

// Holds images in memory as the bytes of a JPEG or PNG file (IT_JPG,
// IT_PNG), through Qt's image classes. A compressed image's quantity is its
// byte count; the encoded picture has its top row first.
class OX_IMGDRIVERS_API oxImgCompressorDriver : public oxCoreImageCompressorDriver {
public:
    ~oxImgCompressorDriver() override = default;

    // PREFERRED for IT_JPG and IT_PNG.
    HandleRequestResult canLoad(const oxImageFormatMode& format, const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const oxImageFormatMode& format, const oxVariantMapImpl& options) const override;

    // An IT_RGB888 or IT_RGBA8888 image becomes target (IT_JPG or IT_PNG) at
    // Qt's default quality; false leaves the image as it was.
    [[nodiscard]] bool compressImage(oxImage& image, oxImageFormatMode target) const override;
    // IT_JPG becomes IT_RGB888, IT_PNG IT_RGBA8888. False, the image
    // unchanged, for data that do not decode to a colour picture of the
    // image's own width and height (grey JPEGs among them).
    [[nodiscard]] bool decompressImage(oxImage& image) const override;
};

} // namespace ox
