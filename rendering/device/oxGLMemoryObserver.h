#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <map>

namespace ox {

// Records every 2D texture image the renderer allocates itself, so that the
// texture memory in use can be described. Images made through GLU or
// compressed uploads are not seen here.
class OX_RENDERING_API oxGLMemoryObserver {
public:
    // Inserts the name or replaces its description.
    void onTextureCreated(uint32_t name, uint32_t target, uint32_t internalFormat, uint32_t format, uint32_t type,
                          int32_t width, int32_t height);
    void onTextureDeleted(uint32_t name);
    // Leaves the outputs untouched for a name that is not recorded.
    void getTextureDescription(uint32_t name, uint32_t& target, uint32_t& internalFormat, uint32_t& format,
                               uint32_t& type) const;
    // 0 for a format outside the renderer's render-target formats.
    static uint32_t getBytesPerPixel(uint32_t internalFormat);
    void clear() { mTextures.clear(); }
    std::size_t getTextureQuantity() const { return mTextures.size(); }

private:
    struct Description {
        uint32_t target;
        uint32_t internalFormat;
        uint32_t format;
        uint32_t type;
        int32_t width;
        int32_t height;
    };
    std::map<uint32_t, Description> mTextures;
};

} // namespace ox
