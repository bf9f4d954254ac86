#pragma once

#include "rendering/targets/TextureDescriptor.h"

#include <cstdint>

namespace ox {

// Names under which passes hand each other textures through the pool.
inline constexpr const char* kOutTextureName = "OUT_TEXTURE";
inline constexpr const char* kGBufferDepthName = "GBUFFER_DEPTH";
inline constexpr const char* kReconstructedDepthName = "RECONSTRUCTED_DEPTH";
inline constexpr const char* kHBZCullingName = "HBZ_CULLING";

// The frame's final image: 8-bit RGBA of the viewport size, linear filters,
// one level, dropped with the other context-sized textures on a resize. A
// texture published under kOutTextureName with any other description is not
// the frame.
inline TextureDescriptor outTextureDescriptor(int32_t width, int32_t height)
{
    constexpr uint32_t kTexture2D = 0x0DE1;    // GL_TEXTURE_2D
    constexpr uint32_t kRGBA8 = 0x8058;        // GL_RGBA8
    constexpr uint32_t kRGBA = 0x1908;         // GL_RGBA
    constexpr uint32_t kUnsignedInt = 0x1405;  // GL_UNSIGNED_INT
    constexpr uint32_t kLinear = 0x2601;       // GL_LINEAR
    return TextureDescriptor(TM_DYNAMIC, width, height, true, kTexture2D, kRGBA8, kRGBA, kUnsignedInt, kLinear,
                             kLinear, 0);
}

} // namespace ox
