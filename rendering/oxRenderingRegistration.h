#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/core/oxSceneGraphRegistration.h"

#include <vector>

namespace ox {

// The streamable classes of the rendering library, in their fixed order of
// registration; the library's start-up registers them after the scene graph's.
OX_RENDERING_API const std::vector<oxClassRegistration>& renderingClassRegistrations();

OX_RENDERING_API void registerRenderingFactories();
OX_RENDERING_API void unregisterRenderingFactories();

} // namespace ox
