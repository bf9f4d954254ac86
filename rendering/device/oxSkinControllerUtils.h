#pragma once

#include "rendering/oxRenderingApi.h"

namespace ox {

class oxSkinControllerBase;
class oxSpatial;

// Replaces the scene graph's CPU skin controllers of a scene by GPU ones.
class OX_RENDERING_API oxSkinControllerUtils {
public:
    // When false, a converted skin's geometry is culled (the bones alone show).
    static bool HideBones;

    // The first attached controller derived from oxSkinControllerBase, or null.
    static oxSkinControllerBase* GetSkinController(oxSpatial* spatial);
    // Whether an attached skin controller skins on the GPU.
    static bool HasSkinController(oxSpatial* spatial);
    // Puts a GPU controller built from the first skin controller in its place.
    static void ConvertSkinController(oxSpatial* spatial);
    // Converts every spatial under root that has no GPU skin yet.
    static void ConvertSkinControllers(oxSpatial* root);
};

} // namespace ox
