#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/images/oxImageHandler.h"

#include <vector>

namespace ox {

class oxMipMapImage;

// Where each level of a mip-mapped image lies: entry 0 the image's own
// pixels, then one entry per level image (an empty level has an empty
// entry). Every entry records exactly the bytes of its own level, so that a
// load reads no level past its data; the total is their sum.
class OX_SCENEGRAPH_API oxMipMapImageHandler : public oxDynamicLoadingResourceHandler {
public:
    oxMipMapImageHandler() = default;
    explicit oxMipMapImageHandler(const oxMipMapImage& image) { setMipImageHandler(image); }
    oxMipMapImageHandler(const oxMipMapImageHandler&) = default;
    oxMipMapImageHandler& operator=(const oxMipMapImageHandler&) = default;

    oxDynamicLoadingResourceHandler* clone() const override { return new oxMipMapImageHandler(*this); }
    uint32_t getResourceHandlerType() const override;

    void setMipImageHandler(const oxMipMapImage& image);
    void setMipImageHandler(const oxMipMapImageHandler& other) { *this = other; }

    int getLevelCount() const { return int(mLevels.size()); }
    const oxImageHandler& getLevel(int i) const { return mLevels[size_t(i)]; }

private:
    std::vector<oxImageHandler> mLevels;
};

} // namespace ox
