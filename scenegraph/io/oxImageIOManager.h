#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreImageIODriver.h"
#include "scenegraph/io/oxTemplateManager.h"

#include <string>

namespace ox {

// Registry of the image file drivers, chosen by the file's extension.
class OX_SCENEGRAPH_API oxImageIOManager : public oxTemplateManager<oxCoreImageIODriver> {
public:
    [[nodiscard]] bool loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                 oxImageFormatMode wantedMode) const;
    [[nodiscard]] bool saveImage(const oxImage& image, const std::string& fileName) const;

    // Why the driver refused the last load of this thread ("" when it gave
    // no reason, or the load succeeded), for the reader's message about it.
    static const std::string& lastRefusal();
    // For the drivers: the reason of the refusal they are about to answer.
    static void setLastRefusal(const std::string& reason);

private:
    friend class oxIoManager;
    oxImageIOManager() = default;
    ~oxImageIOManager() = default;
};

} // namespace ox
