#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreImageCompressorDriver.h"
#include "scenegraph/io/oxTemplateManager.h"

namespace ox {

// Registry of the image compressors, chosen by pixel format.
class OX_SCENEGRAPH_API oxImageCompressorManager : public oxTemplateManager<oxCoreImageCompressorDriver> {
public:
    // Compressed by the save driver of the target format.
    bool compressImage(oxImage& image, oxImageFormatMode target) const;
    // Decompressed by the load driver of the image's current format. A
    // template only so that this header does not need the image class.
    template <class Image>
    bool decompressImage(Image& image) const
    {
        return decompressImageOfFormat(image, static_cast<oxImageFormatMode>(image.GetFormat()));
    }
    bool decompressImageOfFormat(oxImage& image, oxImageFormatMode currentFormat) const;

private:
    friend class oxIoManager;
    oxImageCompressorManager() = default;
    ~oxImageCompressorManager() = default;
};

} // namespace ox
