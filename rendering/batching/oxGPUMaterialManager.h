#pragma once

#include "rendering/batching/oxGPUTextureBuffer.h"
#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

class oxGenericRenderingContext;
class oxMaterialState;

// The material colours the G-buffer shaders read, two half-float RGBA texels
// a material at element 2m: (diffuse rgb, self-illumination) and (specular
// rgb times the specular level, shininess). 32768 materials in a 256 x 256
// texture; needs a current GL context from construction on.
class OX_RENDERING_API oxGPUMaterialManager {
public:
    oxGPUMaterialManager();
    virtual ~oxGPUMaterialManager();
    oxGPUMaterialManager(const oxGPUMaterialManager&) = delete;
    oxGPUMaterialManager& operator=(const oxGPUMaterialManager&) = delete;

    // Indices from the maximum material count on, and null materials, are
    // ignored.
    void addMaterial(const oxMaterialState* material, uint32_t index);
    // Uploads the texture when a material changed since the last upload.
    virtual void update(oxGenericRenderingContext* context);

    const oxGPUTextureBuffer& getGPUTextureBuffer() const { return mBuffer; }
    uint32_t getMaxMaterialCount() const { return mMaxMaterialCount; }
    static uint32_t getMaterialPixelCount() { return 2; }
    uint32_t getMaterialPerRow() const { return mBuffer.getGPUTexWidth() * 4 / 8; }
    bool hasChanged() const { return mChanged; }

private:
    void applyMaterial(const oxMaterialState& material, uint32_t index);

    oxGPUTextureBuffer mBuffer;
    uint32_t mMaxMaterialCount = 0;
    bool mChanged = false;
};

} // namespace ox
