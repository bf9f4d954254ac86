#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/lights/oxLight.h"

#include <vector>

namespace ox {

// One light of the frame and whether it can touch what the camera sees. The
// record holds a reference on its light: a light node removed from the scene
// between two rebuilds of the list must not leave the lighting passes a
// dangling pointer.
struct OX_RENDERING_API oxVisibleLight {
    oxPointer<oxLight> light;
    bool visible = false;
};

// The type behind the pipeline variable "VisibleLights".
using oxVisibleLights = std::vector<oxVisibleLight>;

} // namespace ox
