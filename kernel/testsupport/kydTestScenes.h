#pragma once

// Generated scenes of the kernel's rendering tests: cubes with a material
// and render state (ghosted, selected, x-ray) under a group, and cut planes
// placed by a point and the side they keep.

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox {
class oxCutPlane;
class oxCutPlaneManager;
class oxGeometry;
class oxNode;
class oxSpatial;
} // namespace ox

namespace kyd {
class RendererMetaData;
} // namespace kyd

namespace kyd::test {

// Render-state flags of a generated cube, the bits of RendererMetaData.
enum CubeState : uint8_t { CubePlain = 0, CubeGhosted = 1, CubeSelected = 2, CubeXRay = 4 };

// A cube of half size `half` around `centre` (placed in its vertices),
// attached to `parent`, with a material state of diffuse `colour`, no
// specular, carrying `materialId`, and renderer metadata of `state` and
// instance id `instanceId`.
ox::oxGeometry* addCube(ox::oxNode& parent, const Wm4::Vector3<float>& centre, float half, const Wm4::ColorRGB& colour,
                        uint32_t materialId, uint8_t state = CubePlain, uint32_t instanceId = 0);
// The node's renderer metadata, null when it has none.
RendererMetaData* rendererMetaData(const ox::oxSpatial* node);

// A plane of the manager through `point` that cuts away the side `cutSide`
// points to (its equation is positive there, as the renderer's shaders
// read it), attached to `parent`; null when all ids are taken.
ox::oxCutPlane* addCutPlane(ox::oxCutPlaneManager& manager, ox::oxNode& parent, const Wm4::Vector3<float>& point,
                            const Wm4::Vector3<float>& cutSide);

} // namespace kyd::test
