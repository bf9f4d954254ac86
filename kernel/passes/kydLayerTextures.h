#pragma once

#include "rendering/targets/TextureDescriptor.h"
#include "rendering/targets/TextureReference.h"

#include <cstdint>

namespace ox {
class TextureManager;
class oxBatchContexts;
} // namespace ox

namespace kyd {

// The descriptions under which the layer passes hand each other their
// pictures and depths: the texture pool finds a named texture only under
// the description it was published with.

// The lit picture of a layer ("OUT_TEXTURE" of the lighting, kept as
// "TexOpaque"): 16-bit float RGBA.
ox::TextureDescriptor LitPictureDescription(int32_t width, int32_t height);
// The ghost layer's picture, "TexGhost": 8-bit RGBA.
ox::TextureDescriptor GhostPictureDescription(int32_t width, int32_t height);
// The G-buffer's depth-stencil attachment of the given texture mode.
ox::TextureDescriptor GBufferDepthDescription(ox::TextureMode mode, int32_t width, int32_t height);
// The copy of the opaque depth, "DepthOpaque".
ox::TextureDescriptor OpaqueDepthDescription(int32_t width, int32_t height);

// The copy of the view's last whole picture, "KeptPicture": the frame's
// 8-bit RGBA picture, kept from frame to frame.
ox::TextureDescriptor KeptPictureDescription(int32_t width, int32_t height);
// The copy of the opaque lighting, "KeptLighting": the lit picture's format,
// kept from frame to frame.
ox::TextureDescriptor KeptLightingDescription(int32_t width, int32_t height);
// The texture locked under `name` when it fits the description, else a new
// one locked under it; invalid when none can be made.
ox::TextureReference KeptTexture(ox::TextureManager& pool, const char* name, const ox::TextureDescriptor& description);

// A frame has ghosts when the ghost list's first batch in use holds an item.
bool FrameHasGhosts(const ox::oxBatchContexts* ghostBatches);

} // namespace kyd
