#pragma once

#include "kernel/clip/clipData.h"
#include "kernel/kydKernelApi.h"

namespace ox {
class oxGeometry;
class oxSpatial;
} // namespace ox

namespace clip {

// The object's world box against world planes: 1 kept whole, 0 cut or
// undecided (the test is conservative), -1 removed whole or a null object.
// No group: 1.
KYD_KERNEL_API int CheckSpatial(const ox::oxSpatial* object, const PEqCNF& planes);

// Whether some part of some triangle is kept. localPlanes and buffer are
// optional scratch objects (made and freed here when null).
KYD_KERNEL_API bool CheckTriangles(const ox::oxGeometry* geometry, const PEqCNF& planes,
                                   EditablePEqCNF* localPlanes, PolygonBuffer* buffer);

// The kept part of the geometry under planes in its local frame: triangles
// kept whole keep their vertices, cut ones are replaced by their kept pieces
// with interpolated unit normals (other attributes of new vertices are zero).
// A geometry kept whole shares the source's buffers. Null when nothing is
// kept. The result has 32-bit indices and belongs to the caller.
KYD_KERNEL_API ox::oxGeometry* ClipGeometryLocal(const ox::oxGeometry* geometry, const PEqCNF& planes,
                                                 PolygonBuffer* buffer);
// The same under world planes.
KYD_KERNEL_API ox::oxGeometry* ClipGeometry(const ox::oxGeometry* geometry, const PEqCNF& planes,
                                            EditablePEqCNF* localPlanes, PolygonBuffer* buffer);

} // namespace clip
