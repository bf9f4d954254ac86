#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/targets/TextureDescriptor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ox {

// What the G-buffer holds: one depth attachment and one floating-point colour
// attachment per entry, each published under its name for the passes that
// read it.
struct OX_RENDERING_API GBufferFormat {
    // Kept for the kernel; the G-buffer's frame buffer always uses 2D textures.
    uint32_t textureTarget = 0x0DE1; // GL_TEXTURE_2D
    // GL_DEPTH_COMPONENT16/24/32 or GL_DEPTH24_STENCIL8.
    uint32_t depthFormat = 0x88F0; // GL_DEPTH24_STENCIL8
    // 0: 16-bit floats, 1: 32-bit floats.
    int32_t colorPrecision = 0;
    // 2, 3 or 4.
    int32_t colorChannels = 4;
    std::vector<std::pair<TextureMode, std::string>> colorAttachments;
    TextureMode depthTextureMode = TM_DYNAMIC;
    std::string depthTextureName;
};

} // namespace ox
