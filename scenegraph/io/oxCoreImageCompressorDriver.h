#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreDriver.h"
#include "scenegraph/io/oxImageFormatMode.h"

namespace ox {

class oxImage;

// Base of the image compressors: a load request is the source format to
// decompress, a save request the target format to compress to.
class OX_SCENEGRAPH_API oxCoreImageCompressorDriver : public oxCoreDriver<oxImageFormatMode, oxImageFormatMode> {
public:
    ~oxCoreImageCompressorDriver() override = default;
    virtual bool compressImage(oxImage& image, oxImageFormatMode target) const = 0;
    virtual bool decompressImage(oxImage& image) const = 0;
};

} // namespace ox
