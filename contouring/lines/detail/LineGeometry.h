#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox {
class oxIndexBuffer;
class oxTriMesh;
class oxVertexBuffer;
} // namespace ox

namespace ctr {
class LineSegmentSet;
} // namespace ctr

namespace ctr::impl {

// Buffers the contouring library makes itself: the resource controller never
// loads or frees them. Left unfilled: the caller writes every entry.
ox::oxVertexBuffer* newPositionBuffer(int count);
ox::oxIndexBuffer* newIndexBuffer(int count);
// A new set over the given buffers that looks like source: its local and
// world transforms, colour and width.
LineSegmentSet* newSetLike(const LineSegmentSet& source, ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices);

// Lexicographic order of points, exact float comparisons.
inline bool pointLess(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    if (a[0] != b[0])
        return a[0] < b[0];
    if (a[1] != b[1])
        return a[1] < b[1];
    return a[2] < b[2];
}

inline bool pointEqual(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Welds the vertices that entries name by exact position: positions gets each
// distinct position once, in pointLess order, and weldedOf[v] the number of
// v's position there (vertices no entry names keep 0). As numbers follow the
// order of positions, comparing them compares the positions, without reaching
// into the vertex buffer again.
void weldPositions(const ox::oxVertexBuffer& vertices, const int* entries, size_t count,
                   std::vector<uint32_t>& weldedOf, std::vector<Wm4::Vector3<float>>& positions);

// The positions in meshes split into groups, each in list order, where every
// mesh sharing a vertex buffer with another lies in the same group (null
// meshes alone). A set made from a mesh takes a reference on its buffer, and
// reference counts are not atomic: only sets of different groups may be made
// on different threads.
std::vector<std::vector<size_t>> groupsBySharedVertexBuffer(const std::vector<const ox::oxTriMesh*>& meshes);

} // namespace ctr::impl
