#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreImageIODriver.h"
#include "scenegraph/io/oxTemplateManager.h"

namespace ox {

// Registry of the image file drivers, chosen by the file's extension.
class OX_SCENEGRAPH_API oxImageIOManager : public oxTemplateManager<oxCoreImageIODriver> {
public:
    [[nodiscard]] bool loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                 oxImageFormatMode wantedMode) const;
    [[nodiscard]] bool saveImage(const oxImage& image, const std::string& fileName) const;

private:
    friend class oxIoManager;
    oxImageIOManager() = default;
    ~oxImageIOManager() = default;
};

} // namespace ox
