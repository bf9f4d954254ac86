/*
 * Checks index ranges, welds vertices that share a grid cell, and removes repeated triangles.
 * Welding turns each position into a 63-bit cell key, sorts the keys, averages each run of equal
 * keys into one vertex, then renumbers the indices and drops triangles that have become identical.
 * The same sort and work array serve vertices first and triangles afterwards, so the phases must
 * stay in order. Both kinds of duplicate removal compare triangles after rotating the smallest
 * index to the front.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxRadixSortUInt64.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace ox {

namespace {

// Scale that spreads a coordinate between 0 and 1 over the 32-bit range.
constexpr double kQuantum = 4294967295.0;

// A double's truncation as unsigned 64 bits: negatives wrap as their two's
// complement, values past the 64-bit range saturate and NaN gives 0, so that
// no conversion leaves the integer range.
uint64_t truncateToUInt64(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value < -limit)
        return uint64_t(std::numeric_limits<int64_t>::min());
    return uint64_t(int64_t(value));
}

// The quantised coordinate, clamped to 2^32 - 1: a maximum that rounds past 1
// must not spill into the next field of the cell key.
uint64_t quantise(float coordinate, float minimum, float inverseExtent)
{
    const double scaled = double((coordinate - minimum) * inverseExtent) * kQuantum;
    // Written as a negation so that NaN also ends here, along with zero and negatives.
    if (!(scaled > 0.0))
        return 0;
    return scaled >= kQuantum ? uint64_t(4294967295u) : uint64_t(scaled);
}

// Clears every bit up to the highest one set in t, for t below 2^32, so cells are a power of two
// wide: more than the tolerance and at most twice it. For t = 20 the shifts fill h to 31 and the
// cell spans 32 steps; t = 0 clears nothing.
uint64_t cellMask(uint64_t t)
{
    uint64_t h = t;
    h |= h >> 1;
    h |= h >> 2;
    h |= h >> 4;
    h |= h >> 8;
    return ~(h | (h >> 16));
}

// Keeps the upper 21 of 32 bits per axis, so three axes fit in 63 bits. The dropped 11 bits make a
// cell at least 2048 steps wide, even with a tolerance of 0.
uint64_t cellKey(const std::array<uint64_t, 3>& q, uint64_t mask)
{
    uint64_t key = 0;
    for (int axis = 0; axis < 3; ++axis)
        key |= (((q[size_t(axis)] & mask) >> 11) & 0x1FFFFFu) << (21 * axis);
    return key;
}

// Below 2^21 the shifted part is 0 and the result is x XOR a constant, so different indices stay
// different; larger ones also mix in their upper 11 bits.
uint64_t keyPart(uint32_t x)
{
    return uint64_t(uint32_t((x >> 21) * 1664525u + 1013904223u) ^ (x & 0x1FFFFFu));
}

// A key for sorting, not an identity. Parts can be wider than their 21-bit step and overlap in the
// OR, so equal triangles share a key but a shared key proves nothing; the caller still compares
// corners.
uint64_t triangleKey(const std::array<uint32_t, 3>& t)
{
    const uint64_t high = keyPart(t[2]) | ~uint64_t(0x1FFFFF);
    return (((high << 21) | keyPart(t[1])) << 21) | keyPart(t[0]);
}

// The rotation that keeps the orientation and brings the smallest index first.
std::array<uint32_t, 3> rotated(const std::array<uint32_t, 3>& t)
{
    // {5, 2, 9} becomes {2, 9, 5}. Sorting instead would make a triangle equal to its reverse.
    if (t[2] < std::min(t[0], t[1]))
        return {t[2], t[0], t[1]};
    if (t[1] < t[0])
        return {t[1], t[2], t[0]};
    return t;
}

// Reads and writes triangle corners of 16- and 32-bit index buffers alike.
struct IndexAccess {
    oxIndexBuffer& buffer;
    uint32_t get(int i) const
    {
        return buffer.GetIndexType() == oxIndexBuffer::IBT_32 ? uint32_t(buffer[i]) : buffer.GetShortData()[i];
    }
    void set(int i, uint32_t value)
    {
        if (buffer.GetIndexType() == oxIndexBuffer::IBT_32)
            buffer[i] = int(value);
        else
            buffer.GetShortData()[i] = uint16_t(value);
    }
};

} // namespace

bool oxMeshProcessing::CheckMeshSanity(oxTriMesh& mesh)
{
    if (detail::refusesMeshInput(mesh, "Mesh sanity check"))
        return false;
    const oxIndexBuffer* indices = mesh.getIndexBuffer();
    if (!indices || indices->GetIndexQuantity() < 3)
        return false;
    const uint32_t vertices = uint32_t(detail::vertexCount(mesh));
    // The accessor wants a mutable buffer, but only get() is used here. Unlike the check above,
    // the loop also covers trailing indices that form no whole triangle.
    IndexAccess access{const_cast<oxIndexBuffer&>(*indices)};
    for (int i = 0; i < indices->GetIndexQuantity(); ++i)
        if (access.get(i) >= vertices)
            return false;
    return true;
}

void oxMeshProcessing::WeldSimilarVertices(oxTriMesh& mesh, float tolerance, bool relative)
{
    if (detail::refusesMeshInput(mesh, "Vertex welding"))
        return;
    oxVertexBuffer* vertexBuffer = mesh.getVertexBuffer();
    oxIndexBuffer* indexBuffer = mesh.getIndexBuffer();
    if (!vertexBuffer || !indexBuffer)
        return;
    const size_t vertices = size_t(vertexBuffer->GetVertexQuantity());
    const size_t triangles = size_t(indexBuffer->GetIndexQuantity() / 3);
    if (vertices == 0)
        return;

    Wm4::Vector3<float> low = vertexBuffer->Position3(0);
    Wm4::Vector3<float> high = low;
    for (size_t v = 1; v < vertices; ++v) {
        const Wm4::Vector3<float>& p = vertexBuffer->Position3(int(v));
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    const float extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    // A zero extent puts every vertex at the box minimum: one cell, no
    // division by zero.
    const float inverseExtent = extent > 0.0f && std::isfinite(extent) ? 1.0f / extent : 0.0f;
    // From here the tolerance is a fraction of the longest box side: an absolute 0.5 in a box of
    // 100 becomes 0.005.
    const float t = relative ? tolerance : (extent > 0.0f ? tolerance / extent : 0.0f);
    const uint64_t mask = cellMask(truncateToUInt64(double(t) * kQuantum));

    // Vertices and triangles are sorted in the same three arrays, so these must hold the larger
    // count.
    const size_t size = std::max(vertices, triangles);
    std::vector<uint64_t> work(size, 0);
    std::vector<uint64_t> order(size);
    std::vector<uint64_t> scratch(size);
    for (size_t v = 0; v < vertices; ++v) {
        const Wm4::Vector3<float>& p = vertexBuffer->Position3(int(v));
        work[v] = cellKey({quantise(p[0], low[0], inverseExtent), quantise(p[1], low[1], inverseExtent),
                           quantise(p[2], low[2], inverseExtent)},
                          mask);
    }
    radixSortUInt64Keys(work.data(), order.data(), scratch.data(), vertices);

    // Each run of equal keys is one cell. Its keys are overwritten with the representative's index
    // only once the end of the run is known, and later runs still hold theirs. Two close points on
    // either side of a cell border stay separate.
    for (size_t start = 0; start < vertices;) {
        const uint64_t key = work[order[start]];
        size_t end = start + 1;
        while (end < vertices && work[order[end]] == key)
            ++end;
        const uint64_t representative = order[start];
        Wm4::Vector3<float> sum(0.0f, 0.0f, 0.0f);
        for (size_t k = start; k < end; ++k)
            sum += vertexBuffer->Position3(int(order[k]));
        vertexBuffer->Position3(int(representative)) = sum * (1.0f / float(end - start));
        for (size_t k = start; k < end; ++k)
            work[order[k]] = representative;
        start = end;
    }

    uint64_t kept = 0;
    // Compacts in place: the target never lies past the source, so no unread vertex is
    // overwritten. Representatives {0, 1, 0, 3} become new indices {0, 1, 0, 2}. A follower reads
    // its representative's new number, so the representative must have the lowest index of its
    // cell, which relies on the sort listing equal keys in index order.
    for (size_t v = 0; v < vertices; ++v) {
        if (work[v] == v) {
            if (kept != v)
                oxMeshUtils::CopyVertexData(vertexBuffer, vertexBuffer, int(v), int(kept));
            work[v] = kept++;
        } else {
            work[v] = work[work[v]];
        }
    }
    vertexBuffer->resizeVertexBuffer(int(kept));

    IndexAccess indices{*indexBuffer};
    const int indexCount = int(3 * triangles);
    for (int i = 0; i < indexCount; ++i) {
        const uint32_t v = indices.get(i);
        // An index past the vertices has no cell; it is left for the sanity
        // check to report.
        if (v < vertices)
            indices.set(i, uint32_t(work[v]));
    }

    std::vector<std::array<uint32_t, 3>> corners(triangles);
    for (size_t t = 0; t < triangles; ++t) {
        // The corners are copied out here, which later lets the survivors be written back over the
        // same index buffer. A triangle with two corners welded together stays in the list; only
        // repeats go.
        corners[t] = rotated({indices.get(int(3 * t)), indices.get(int(3 * t + 1)), indices.get(int(3 * t + 2))});
        work[t] = triangleKey(corners[t]);
    }
    radixSortUInt64Keys(work.data(), order.data(), scratch.data(), triangles);
    std::vector<bool> removed(triangles, false);
    for (size_t k = 0; k < triangles; ++k) {
        const uint64_t t = order[k];
        if (removed[t])
            continue;
        // Different triangles can share a key: the look-ahead runs over the
        // whole run of the key, past other triangles and removed repeats.
        for (size_t next = k + 1; next < triangles && work[order[next]] == work[t]; ++next)
            if (!removed[order[next]] && corners[order[next]] == corners[t])
                removed[order[next]] = true;
    }
    int written = 0;
    for (size_t t = 0; t < triangles; ++t) {
        if (removed[t])
            continue;
        for (int c = 0; c < 3; ++c)
            indices.set(written++, corners[t][size_t(c)]);
    }
    // Also cuts off trailing indices that formed no whole triangle.
    indexBuffer->SetIndexQuantity(written);
}

void oxMeshProcessing::RemoveDuplicateTriangles(oxTriMesh& mesh, bool keepOpposite)
{
    if (detail::refusesMeshInput(mesh, "Duplicate triangle removal"))
        return;
    const oxVertexBuffer* vertexBuffer = mesh.getVertexBuffer();
    const oxIndexBuffer* indexBuffer = mesh.getIndexBuffer();
    if (!vertexBuffer || !indexBuffer)
        return;
    const int triangles = detail::triangleCount(mesh);
    // One set per smallest corner, holding the other two in winding order. After (4, 7, 9), a
    // triangle (9, 4, 7) rotates to the same entry and is dropped; (4, 9, 7) is its opposite and
    // stays only with keepOpposite. Otherwise the first orientation met wins.
    std::vector<std::set<std::pair<uint32_t, uint32_t>>> sets(size_t(vertexBuffer->GetVertexQuantity()));
    size_t total = 0;
    for (int t = 0; t < triangles; ++t) {
        const auto [a, d, e] = rotated(detail::corners(mesh, t));
        if (a >= sets.size())
            continue;
        auto& set = sets[a];
        if (!keepOpposite && set.count({e, d}))
            continue;
        // Counts only real insertions, so the new buffer is sized exactly.
        total += set.insert({d, e}).second ? 1 : 0;
    }
    auto* rebuilt = new oxIndexBuffer(int(3 * total), oxIndexBuffer::IBT_32);
    int written = 0;
    // Triangles come out ordered by their corners, not in their former order, and always with
    // 32-bit indices.
    for (uint32_t a = 0; a < sets.size(); ++a)
        for (const auto& [d, e] : sets[a]) {
            (*rebuilt)[written++] = int(a);
            (*rebuilt)[written++] = int(d);
            (*rebuilt)[written++] = int(e);
        }
    mesh.setIndexBuffer(rebuilt);
}

} // namespace ox
