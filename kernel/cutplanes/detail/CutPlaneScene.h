#pragma once

#include "scenegraph/math/oxGenericTransformation.h"

#include <cstdint>

namespace ox {
class oxNode;
class oxScene;
} // namespace ox

namespace kyd {
class oxDMIApplication;
} // namespace kyd

namespace kyd::detail {

// World data and bounds of a cut node and its planes.
inline constexpr uint32_t kCutNodeDirty = 0x9;

// The model root's local transformation: the world placement of the cut
// planes goes through it. Identity without renderer.
ox::oxGenericTransformation<float> modelRootTransform(const oxDMIApplication* application);
ox::oxNode* cutPlaneRoot(const oxDMIApplication* application);
// The engine's scene, or the renderer's while no engine draws it.
ox::oxScene* engineScene(const oxDMIApplication* application);

} // namespace kyd::detail
