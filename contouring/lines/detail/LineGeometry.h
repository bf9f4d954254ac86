#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox {
class oxIndexBuffer;
class oxVertexBuffer;
} // namespace ox

namespace ctr {
class LineSegmentSet;
} // namespace ctr

namespace ctr::impl {

// Buffers the contouring library makes itself: the resource controller never
// loads or frees them.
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

} // namespace ctr::impl
