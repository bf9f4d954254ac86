#pragma once

#include "scenegraph/io/oxCoreImageIODriver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

// Reads 8-bit RGB JPEG files through libjpeg, so that the environment-map
// tests can load generated faces before an image-driver library exists.
// Greyscale files are widened to RGB; images keep their bottom row first, as
// OpenGL reads them. It saves nothing.
class oxTestJpegImageDriver : public oxCoreImageIODriver {
public:
    HandleRequestResult canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;
    [[nodiscard]] bool loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                 oxImageFormatMode wantedMode) const override;
    [[nodiscard]] bool saveImage(const oxImage& image, const std::string& fileName) const override;
};

// Writes tightly packed RGB rows (top row first) as a baseline JPEG of the
// given quality (1 to 100); false when the file cannot be written.
[[nodiscard]] bool writeJpegFile(const std::string& path, int32_t width, int32_t height,
                                 const std::vector<uint8_t>& rgb, int quality = 100);

} // namespace ox::test
