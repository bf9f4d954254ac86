#pragma once

#include "drivers/imgdrivers/oxImgDriversApi.h"

#include "scenegraph/io/oxCoreImageIODriver.h"

namespace ox {

// Reads JPEG, PNG and TIFF files into images and writes images to any file
// Qt can write, through Qt's image classes. Images keep their bottom row
// first; byte 0 of a pixel is red.
class OX_IMGDRIVERS_API oxImageIODriver : public oxCoreImageIODriver {
public:
    ~oxImageIODriver() override = default;

    // PREFERRED for exactly "jpg", "jpeg", "png" and "tiff"; the device is not looked at.
    HandleRequestResult canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;

    // wantedMode IT_RGB888, IT_RGBA8888, or IT_QUANTITY for the picture's own
    // (RGBA for 32-bit pictures, RGB for the others); any other is refused.
    // The file name is UTF-8; an empty image name takes the file name. On
    // success out holds the new image.
    [[nodiscard]] bool loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                 oxImageFormatMode wantedMode) const override;
    // IT_RGB888, IT_RGBA8888 and IT_RED8UI_NORMALIZED images, in the format the
    // file name's suffix chooses; false for other formats or when Qt cannot write.
    [[nodiscard]] bool saveImage(const oxImage& image, const std::string& fileName) const override;
};

} // namespace ox
