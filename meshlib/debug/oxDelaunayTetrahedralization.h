#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <string>

namespace ox {

class oxVertexBuffer;

// Files written at most by one call when dumps are asked for.
inline constexpr uint32_t kDelaunayMaxDumps = 1000;

// Tetrahedralises the positions of vertices by incremental Delaunay insertion
// inside a cube around them, checking the whole tetrahedralisation after
// every point and reporting what is inconsistent on standard output ("error:
// ..." and "warning: ..." lines). Nothing is kept: the lines (and the dumps)
// are the only output. The points are centred, scaled to a unit box and
// jittered by up to 0.005 with the library's generator, so that ties of grid
// inputs do not make flat tetrahedra. Time is quadratic in the point count.
//
// With a dumpFolder, the boundary of every point's cavity goes to a new OBJ
// file there, saved through the mesh manager (an OBJ driver must be
// registered): "delaunay_<n>.obj", n counting over the process, created
// exclusively (an existing file is left alone and that dump skipped), at
// most maxDumps files a call. Without one, nothing is written.
OX_MESHLIB_API void ComputeDelaunayTetrahedralization(const oxVertexBuffer& vertices,
                                                      const std::string& dumpFolder = std::string(),
                                                      uint32_t maxDumps = kDelaunayMaxDumps);

} // namespace ox
