#pragma once

#include "kernel/clip/clipData.h"
#include "kernel/kydKernelApi.h"

namespace ox {
class oxGeometry;
}

namespace clip {

// The section faces that close a solid where the planes (world space) remove
// material: flat polygons on the planes, in the geometry's local frame, each
// vertex with normal -n/|n| of its plane and the triangles facing that way
// (towards the removed side, where the viewer of the cut stands). Positions
// and normals only, 32-bit indices. localPlanes and buffer are optional
// scratch objects. Null when there is no face. The result belongs to the
// caller.
KYD_KERNEL_API ox::oxGeometry* BuildClipFaces(const ox::oxGeometry* geometry, const PEqCNF& planes,
                                              EditablePEqCNF* localPlanes, PolygonBuffer* buffer);

// The section of the geometry by one plane in its local frame, untrimmed:
// cut segments welded into closed loops, holes bridged to their outer loop,
// each polygon triangulated. Loops through open or non-manifold stretches
// of the mesh are dropped. Null when there is no face.
KYD_KERNEL_API ox::oxGeometry* BuildClipFaces(const ox::oxGeometry* geometry, const Plane& plane);

} // namespace clip
