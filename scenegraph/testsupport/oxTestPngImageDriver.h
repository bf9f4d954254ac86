#pragma once

#include "scenegraph/io/oxCoreImageIODriver.h"

namespace ox::test {

// Reads and writes 8-bit RGB and RGBA PNG files through libpng, so that the
// OBJ tests can load and save textures before an image-driver library exists.
// Images keep their bottom row first, as OpenGL reads them; files their top row.
class oxTestPngImageDriver : public oxCoreImageIODriver {
public:
    HandleRequestResult canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;
    [[nodiscard]] bool loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                 oxImageFormatMode wantedMode) const override;
    [[nodiscard]] bool saveImage(const oxImage& image, const std::string& fileName) const override;
};

} // namespace ox::test
