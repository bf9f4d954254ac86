#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/images/oxMipMapImageHandler.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <array>

namespace ox {

class oxCubeTexture;

// What a GPU upload of a cube texture needs: the level layout of each face
// and the sampling parameters. A face that is missing or not mip-mapped
// leaves its entry empty.
class OX_SCENEGRAPH_API oxCubeTextureHandler : public oxDynamicLoadingResourceHandler {
public:
    oxCubeTextureHandler() = default;
    oxCubeTextureHandler(const oxCubeTextureHandler&) = default;
    oxCubeTextureHandler& operator=(const oxCubeTextureHandler&) = default;

    uint32_t getResourceHandlerType() const override;
    void setCubeTextureHandler(const oxCubeTexture& texture);
    void setCubeTextureHandler(const oxCubeTextureHandler& other) { *this = other; }

    uint32_t dimension = 0;
    uint32_t extraLevels = 0;
    float anisotropy = 0.0f;
    uint32_t wrapS = 0, wrapT = 0, wrapR = 0;
    uint32_t filter = 6;  // no filter
    uint32_t format = 36; // no pixel format
    Wm4::ColorRGBA borderColor{0, 0, 0, 0};
    std::array<oxMipMapImageHandler, 6> faces;
};

} // namespace ox
