/*
 * Declares the interface through which image files are loaded and saved by name; a concrete driver
 * supplies both, along with the request checks.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreDriver.h"
#include "scenegraph/io/oxImageFormatMode.h"
#include "scenegraph/core/oxPointer.h"

#include <string>
#include <utility>

namespace ox {

class oxImage;
class oxIoDevice;

// Base of the image file drivers; requests as for the mesh drivers.
class OX_SCENEGRAPH_API oxCoreImageIODriver : public oxCoreDriver<std::pair<oxIoDevice*, std::string>, std::string> {
public:
    ~oxCoreImageIODriver() override = default;
    // The bool tells whether the load worked; the image itself comes back through out.
    [[nodiscard]] virtual bool loadImage(oxPointer<oxImage>& out, const std::string& fileName,
                                         const std::string& imageName, oxImageFormatMode wantedMode) const = 0;
    [[nodiscard]] virtual bool saveImage(const oxImage& image, const std::string& fileName) const = 0;
};

} // namespace ox
