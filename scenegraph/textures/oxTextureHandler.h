#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <memory>

namespace ox {

class oxImageHandler;
class oxTexture;

// What a GPU upload of a texture needs: its image's handler and sizes and
// the texture's sampling parameters.
class OX_SCENEGRAPH_API oxTextureHandler : public oxDynamicLoadingResourceHandler {
public:
    // Levels provided by a mip-mapped image, or to be generated.
    enum MipmapMode : int32_t { MM_NONE = 0, MM_PROVIDED = 1, MM_GENERATED = 2 };

    oxTextureHandler();
    oxTextureHandler(const oxTextureHandler& other);
    oxTextureHandler& operator=(const oxTextureHandler& other);
    ~oxTextureHandler() override;

    uint32_t getResourceHandlerType() const override;

    void setTextureHandler(const oxTexture& texture);
    void setTextureHandler(const oxTextureHandler& other) { *this = other; }

    // Null when the image handed out no plain image handler.
    const oxImageHandler* getImageHandler() const { return mImageHandler.get(); }

    uint32_t dimension = 0;
    uint32_t mipNumber = 0;
    float anisotropy = 0.0f;
    uint32_t width = 0, height = 0, depth = 0;
    int32_t mipmapMode = MM_NONE;
    uint32_t format = 36; // no pixel format
    uint32_t filter = 6;  // no filter
    uint32_t wrapS = 0, wrapT = 0, wrapR = 0;
    Wm4::ColorRGBA borderColor{0, 0, 0, 0};

private:
    std::unique_ptr<oxImageHandler> mImageHandler;
};

} // namespace ox
