#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

// Dynamic textures go back to the pool before every frame; static ones only
// when the pool is cleared.
enum TextureMode : int32_t { TM_DYNAMIC = 0, TM_STATIC = 1 };

// Everything that makes two pooled textures interchangeable.
struct OX_RENDERING_API TextureDescriptor {
    static constexpr uint32_t kNoImage = 0xFFFFFFFFu;

    TextureDescriptor() = default;
    TextureDescriptor(TextureMode mode, int32_t width, int32_t height, bool contextSized, uint32_t target,
                      uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t magFilter,
                      uint32_t minFilter, uint32_t maxLevel)
        : mode(mode), width(width), height(height), target(target), internalFormat(internalFormat), format(format),
          type(type), magFilter(magFilter), minFilter(minFilter), maxLevel(maxLevel), contextSized(contextSized)
    {
    }

    bool operator<(const TextureDescriptor& other) const;
    bool operator==(const TextureDescriptor& other) const;
    bool operator!=(const TextureDescriptor& other) const { return !(*this == other); }

    TextureMode mode = TM_DYNAMIC;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t target = 0;
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    // 0 leaves the GL default.
    uint32_t magFilter = 0;
    uint32_t minFilter = 0;
    // Highest mip level allocated; kNoImage allocates no image at all.
    uint32_t maxLevel = 0;
    // The size follows the context: such textures are dropped on a resize.
    bool contextSized = false;
};

} // namespace ox
