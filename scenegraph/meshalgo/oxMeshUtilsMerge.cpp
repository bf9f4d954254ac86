/*
 * Fuses nearby points into clusters and uses that to merge many geometries into one indexed mesh.
 * Clustering hashes points into a coarse grid, sorts them by hash and compares distances only
 * within runs of equal hash, repeating this over shifted grids so that cell borders hide no close
 * pair. Merging gathers positions and rebased indices, derives the tolerance from their bounding
 * box, then writes one averaged vertex per cluster and redirects the indices to cluster numbers.
 */
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Scrambles one cell coordinate with wrapping unsigned arithmetic. Collisions cost only time,
// because the caller checks real distances before it fuses anything.
uint32_t mixCell(uint32_t c)
{
    const uint32_t y = c ^ (c >> 4);
    const uint32_t r = (y ^ 0xdeadbeefu) + (y << 5);
    return r ^ (r >> 11);
}

// Truncation to 64 bits of a value that may lie beyond that range (a tiny
// tolerance or a far-away point): saturate rather than convert out of range.
uint32_t cellCoordinate(double value)
{
    // The limit lies just under 2^63, so the conversions below stay in range.
    constexpr double kLimit = 9.2e18;
    if (!(value > -kLimit)) // also NaN
        return uint32_t(uint64_t(int64_t(-kLimit)));
    if (value > kLimit)
        return uint32_t(uint64_t(int64_t(kLimit)));
    // Only the low 32 bits are kept, so cells very far apart may share a coordinate.
    return uint32_t(uint64_t(int64_t(value)));
}

// Stable LSD radix sort of the point order by hash, one byte at a time.
void sortByHash(const std::vector<uint32_t>& hashes, std::vector<int>& order, std::vector<int>& scratch)
{
    const int n = int(hashes.size());
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    for (int shift = 0; shift < 32; shift += 8) {
        // Counting one slot higher makes the running sum give each byte's first output position.
        // For the bytes 2, 0, 2 the sums put byte 0 at position 0 and byte 2 at position 1.
        size_t counts[257] = {};
        for (int i = 0; i < n; ++i)
            ++counts[((hashes[size_t(order[size_t(i)])] >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        // Reading in the current order keeps equal bytes in sequence, which preserves the work of
        // the earlier, lower bytes.
        for (int i = 0; i < n; ++i)
            scratch[counts[(hashes[size_t(order[size_t(i)])] >> shift) & 0xFF]++] = order[size_t(i)];
        order.swap(scratch);
    }
}

} // namespace

int oxMeshUtils::ClusterPositions(const std::vector<Vec3>& points, float tolerance, std::vector<int>& clusterOf)
{
    const int n = int(points.size());
    // Each cluster's members form a singly linked list (next, with the head
    // at the representative and a tail for appending): a merge relabels the
    // absorbed list and splices it on, with no allocation per cluster.
    std::vector<int> representative(static_cast<size_t>(n));
    // A next of -1 ends a list; at first each point is a list of its own.
    std::vector<int> next(static_cast<size_t>(n), -1);
    std::vector<int> tail(static_cast<size_t>(n));
    std::vector<char> absorbed(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        representative[size_t(i)] = i;
        tail[size_t(i)] = i;
    }
    const double g = double(tolerance);
    if (n > 1 && g > 0.0 && std::isfinite(g)) {
        // Measuring from the lowest corner keeps finite coordinates at zero or above, where
        // truncation equals rounding down. Otherwise the cell around zero would be twice as wide.
        Vec3 low = points[0];
        for (const Vec3& p : points)
            for (int k = 0; k < 3; ++k)
                low[k] = std::min(low[k], p[k]);
        // Cells are two tolerances wide.
        const double scale = 0.5 / g;
        const double g2 = g * g;
        std::vector<uint32_t> hashes(static_cast<size_t>(n));
        std::vector<int> order(static_cast<size_t>(n)), scratch(static_cast<size_t>(n));
        // Each axis is tried unshifted and shifted by g, half a cell, which gives eight
        // combinations. Two points less than g apart on an axis share a cell in at least one of
        // the two. With g = 1, offsets 1.9 and 2.1 fall in cells 0 and 1, but shifted to 2.9 and
        // 3.1 both fall in cell 1.
        for (int pass = 0; pass < 8; ++pass) {
            const double shift[3] = {(pass & 1) * g, ((pass >> 1) & 1) * g, ((pass >> 2) & 1) * g};
            for (int i = 0; i < n; ++i) {
                uint32_t c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = cellCoordinate((double(points[size_t(i)][k]) - double(low[k]) + shift[k]) * scale);
                hashes[size_t(i)] = std::rotl(mixCell(c[2]), 16) ^ std::rotl(mixCell(c[1]), 8) ^ mixCell(c[0]);
            }
            sortByHash(hashes, order, scratch);
            for (int start = 0; start < n;) {
                int end = start + 1;
                while (end < n && hashes[size_t(order[size_t(end)])] == hashes[size_t(order[size_t(start)])])
                    ++end;
                for (int a = start; a < end; ++a) {
                    const int va = order[size_t(a)];
                    // This can be read once per outer step: merges in the inner loop relabel the
                    // other cluster, never this one.
                    const int ra = representative[size_t(va)];
                    for (int b = a + 1; b < end; ++b) {
                        const int vb = order[size_t(b)];
                        const int rb = representative[size_t(vb)];
                        // Besides saving work, this keeps a list from being spliced onto itself,
                        // which would make it endless.
                        if (ra == rb)
                            continue;
                        const Vec3 d = points[size_t(va)] - points[size_t(vb)];
                        const double dist2 = double(d.X()) * d.X() + double(d.Y()) * d.Y() + double(d.Z()) * d.Z();
                        // Written as a negation so that a NaN distance also counts as too far. It
                        // rejects points that merely share a hash as well.
                        if (!(dist2 < g2))
                            continue;
                        for (int m = rb; m >= 0; m = next[size_t(m)])
                            representative[size_t(m)] = ra;
                        // The old tail must be linked before the next line replaces it.
                        next[size_t(tail[size_t(ra)])] = rb;
                        tail[size_t(ra)] = tail[size_t(rb)];
                        absorbed[size_t(rb)] = 1;
                    }
                }
                start = end;
            }
        }
    }
    // Surviving representatives are numbered by ascending point index. If point 2 of four was
    // absorbed by point 0, the points get the numbers 0, 1, 0 and 2.
    std::vector<int> numberOf(static_cast<size_t>(n), -1);
    int clusters = 0;
    for (int i = 0; i < n; ++i)
        if (!absorbed[size_t(i)])
            numberOf[size_t(i)] = clusters++;
    clusterOf.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        clusterOf[size_t(i)] = numberOf[size_t(representative[size_t(i)])];
    return clusters;
}

oxGeometry* oxMeshUtils::MergeNodeGeometries(oxPointer<oxSpatial> root, float toleranceRatio)
{
    std::vector<oxGeometry*> geometries;
    if (root) {
        GetNodeFunctor<oxGeometry> collect(geometries, false, true);
        oxSceneGraphVisitor(collect).preApply(root.get());
    }
    std::vector<Vec3> points;
    std::vector<int> indices;
    for (oxGeometry* geometry : geometries) {
        const oxVertexBuffer* vb = geometry->getVertexBuffer();
        const oxIndexBuffer* ib = geometry->getIndexBuffer();
        // Taken before this geometry's points are appended, so that adding it to a local index
        // gives the index in the joint list.
        const int base = int(points.size());
        // A geometry without usable positions counts zero vertices, so the index check below drops
        // all its triangles.
        const int count = (vb && vb->getDataByte() && vb->GetAttributes().GetPositionChannels() >= 3)
                              ? vb->GetVertexQuantity()
                              : 0;
        for (int i = 0; i < count; ++i)
            points.push_back(vb->Position3(i));
        if (!ib || !ib->getData() || ib->GetIndexType() != oxIndexBuffer::IBT_32)
            continue;
        // An index naming no vertex of its geometry would name another
        // geometry's vertex, or none: such triangles are left out.
        for (int t = 0; t + 2 < ib->GetIndexQuantity(); t += 3) {
            const int* tri = ib->getData() + t;
            if (std::all_of(tri, tri + 3, [count](int i) { return i >= 0 && i < count; }))
                for (int k = 0; k < 3; ++k)
                    indices.push_back(base + tri[k]);
        }
    }
    // Stays zero when there are no points, and ClusterPositions then skips its grid search.
    float tolerance = 0.0f;
    if (!points.empty()) {
        Vec3 low = points[0], high = points[0];
        for (const Vec3& p : points)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        // A diagonal of 50 and a ratio of 0.01 fuse points closer than 0.5.
        tolerance = (high - low).Length() * toleranceRatio;
    }
    std::vector<int> clusterOf;
    const int clusters = ClusterPositions(points, tolerance, clusterOf);
    std::vector<int> sizes(static_cast<size_t>(clusters), 0);
    for (int c : clusterOf)
        ++sizes[size_t(c)];

    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto vertices = std::make_unique<oxVertexBuffer>(layout, clusters);
    for (size_t i = 0; i < points.size(); ++i) {
        const int c = clusterOf[i];
        // Each point adds its share of the mean, so the positions must start at zero. Members at x
        // = 1, 2 and 6 add up to 3. The divisor is at least 1, since a cluster contains its own
        // representative.
        vertices->Position3(c) += points[i] / float(sizes[size_t(c)]);
    }
    auto indexBuffer = std::make_unique<oxIndexBuffer>(int(indices.size()), oxIndexBuffer::IBT_32);
    // Corners fused together become equal indices here, and the triangle keeps its place in the
    // list.
    for (size_t i = 0; i < indices.size(); ++i)
        indexBuffer->getData()[i] = clusterOf[size_t(indices[i])];
    // The unique pointers let go only once the geometry exists, so a failed allocation of it still
    // frees both buffers.
    auto* merged = new oxGeometry(vertices.get(), indexBuffer.get(), true, -2);
    (void)vertices.release();
    (void)indexBuffer.release();
    return merged;
}

} // namespace ox
