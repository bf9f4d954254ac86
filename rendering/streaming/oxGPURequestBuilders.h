#pragma once

#include "rendering/oxRenderingApi.h"

namespace ox {

// The GPU load and delete request builders of vertex buffers, index
// buffers, textures and cube textures, registered with the scene graph for
// each class's handler type, once the scene graph's registry is up. The
// library's start-up calls this; a second call changes nothing. True when
// all four kinds were registered by this call.
OX_RENDERING_API bool registerGPURequestBuilders();

} // namespace ox
