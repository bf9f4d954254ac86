#pragma once

#include "rendering/lighting/LightingDataSource.h"
#include "rendering/passes/GBufferFormat.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureDescriptor.h"

#include <cstdint>
#include <vector>

namespace ox::test {

// The textures the test pipeline's passes hand each other by name, and the
// exact descriptions under which they are published and looked up: a
// texture found under a name but of another description does not count.
// The frame's own names and its 8-bit "OUT_TEXTURE" are the engine's
// (rendering/passes/oxPassTextures.h).
//
// G-buffer layout (16-bit float RGBA colour attachments, in this order):
//   GBUFFER_NORMAL    view-space normal (rgb), shininess (a)
//   GBUFFER_SPECULAR  specular colour (rgb), flags (a)
//   GBUFFER_COLOR     diffuse colour (rgb), self-illumination (a)
// and the depth-stencil attachment GBUFFER_DEPTH (kGBufferDepthName).
inline constexpr const char* kGBufferNormal = "GBUFFER_NORMAL";
inline constexpr const char* kGBufferSpecular = "GBUFFER_SPECULAR";
inline constexpr const char* kGBufferColor = "GBUFFER_COLOR";

// The format to give the G-buffer creation pass for this layout.
GBufferFormat gbufferFormat();
// One G-buffer colour attachment (any of the three).
TextureDescriptor gbufferColorDescription(int32_t width, int32_t height);
// The G-buffer depth-stencil attachment, as the lighting pass requests it.
TextureDescriptor gbufferDepthDescription(int32_t width, int32_t height);
// "OUT_TEXTURE" as the lighting pass publishes it: its 16-bit float
// accumulation buffer, which the conversion pass turns into the engine's.
TextureDescriptor accumulationDescription(int32_t width, int32_t height);

// The lighting inputs of the layout, in attachment order, without textures.
std::vector<LightingDataSource> gbufferLightingSources();

} // namespace ox::test
