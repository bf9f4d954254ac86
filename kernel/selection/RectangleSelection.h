#pragma once

#include "kernel/kydKernelApi.h"

#include <vector>

namespace Wm4 {
template <class Real>
class Vector2;
} // namespace Wm4

namespace ox {
class oxCamera;
class oxGeometry;
class oxRenderableSpatial;
} // namespace ox

namespace kyd {

class CutPlaneManager;
class oxDMRenderer;

// The geometries a rectangle dragged in the 3D view selects: those of which
// some part lies inside the rectangle's frustum and on the kept side of the
// active cut planes. Bounds decide most candidates; triangles are read, and
// loaded for the test when they are not in memory, only where the planes cut
// a bound. Calling thread; no other thread may change the candidates'
// buffers meanwhile.
class KYD_KERNEL_API RectangleSelection {
public:
    // Corners: opposite corners in normalised device coordinates of the
    // camera, in any order. out is emptied, then receives the selected
    // geometries in candidate order. A geometry needs renderer metadata; in
    // the normal and hidden spaces a ghosted or x-ray one is passed over
    // unless it is selected. A rectangle of zero width or height selects
    // nothing. renderer and manager may be null (normal space, no cut plane).
    static void DoSelect(const ox::oxCamera* camera, const std::vector<ox::oxRenderableSpatial*>& renderables,
                         const Wm4::Vector2<float>& cornerA, const Wm4::Vector2<float>& cornerB,
                         std::vector<ox::oxGeometry*>& out, const oxDMRenderer* renderer, CutPlaneManager* manager);
};

} // namespace kyd
