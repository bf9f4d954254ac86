/*
 * Answers nearest-surface queries on a triangle mesh, with the distance to the mesh minus an
 * offset as the potential. Construction first fills a record and three cached corners per
 * triangle, then builds the box tree from those corners, so the two steps cannot be swapped. Point
 * queries go through findNearest, which walks the tree and shrinks its search radius with each
 * better triangle; the offset also sets the default radius. The mesh is kept by pointer and read
 * again after construction, so it must outlive those uses.
 */
#include "meshlib/distancefield/oxSurfacicDistanceField.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/distancefield/detail/oxBVHWalk.h"
#include "meshlib/distancefield/detail/oxNearestPoint.h"

#include "addons/bvh/oxGenericBVHBuilder.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ox {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr unsigned kNoTriangle = 0xFFFFFFFFu;
// Twice the area over the squared longest edge: below this the float weights
// of the record lose more than a few digits.
constexpr float kSliverQuality = 0.05f;

float dot3(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return a.X() * b.X() + a.Y() * b.Y() + a.Z() * b.Z();
}

// The builder's item source: one box per triangle from its three corners.
struct TriangleBoxes {
    // Borrowed, with three consecutive entries per triangle; the vector must stay alive and
    // unchanged while the builder reads it.
    const std::vector<Wm4::Vector3<float>>* corners;
    int getQuantity() const { return int(corners->size() / 3); }
    oxBBox getBBox(int i) const
    {
        oxBBox box((*corners)[3 * size_t(i)]);
        box.selfExpand((*corners)[3 * size_t(i) + 1]);
        box.selfExpand((*corners)[3 * size_t(i) + 2]);
        return box;
    }
};

// The values written come from the same buffer, so the narrowing to 16 bits loses nothing.
void writeIndex(oxIndexBuffer& indices, int i, uint32_t v)
{
    if (indices.GetIndexType() == oxIndexBuffer::IBT_32)
        indices[i] = int(v);
    else
        indices.GetShortData()[i] = uint16_t(v);
}

} // namespace

// Although the mesh is passed as const, its index buffer is modified: triangles may have their
// corners rotated in place. Code that remembers which corner of a triangle comes first must read
// it after this constructor.
oxSurfacicDistanceField::oxSurfacicDistanceField(const oxTriMesh* mesh) : mMesh(mesh)
{
    computeUVMatrices();
    computeAccelerationStructure();
}

oxSurfacicDistanceField::oxSurfacicDistanceField(oxSurfacicDistanceField&& other) noexcept
    : oxProgressMonitorable(other),
      mMesh(other.mMesh),
      mRecords(std::move(other.mRecords)),
      mCorners(std::move(other.mCorners)),
      mBVH(std::move(other.mBVH)),
      mSlotBoxes(std::move(other.mSlotBoxes)),
      mOffset(other.mOffset)
{
    // Leaves the source with no records, corners or slot boxes, while its mesh pointer and offset
    // keep their values.
    other.mRecords.clear();
    other.mCorners.clear();
    other.mSlotBoxes.clear();
}

oxSurfacicDistanceField& oxSurfacicDistanceField::operator=(oxSurfacicDistanceField&& other) noexcept
{
    // Without this test a self-assignment would reach the clears below and empty the field.
    if (this != &other) {
        oxProgressMonitorable::operator=(other);
        mMesh = other.mMesh;
        mRecords = std::move(other.mRecords);
        mCorners = std::move(other.mCorners);
        mBVH = std::move(other.mBVH);
        mSlotBoxes = std::move(other.mSlotBoxes);
        mOffset = other.mOffset;
        other.mRecords.clear();
        other.mCorners.clear();
        other.mSlotBoxes.clear();
    }
    return *this;
}

void oxSurfacicDistanceField::setSurfaceOffsetWRTObjectScale(float scale)
{
    oxBBox box;
    const int vertices = mMesh ? detail::vertexCount(*mMesh) : 0;
    for (int v = 0; v < vertices; ++v)
        box.selfExpand(mMesh->getVertexBuffer()->Position3(v));
    oxBBox::tAxis axis;
    mOffset = scale * (vertices > 0 ? box.getMaxExtent(axis) : 0.0f);
}

void oxSurfacicDistanceField::computeUVMatrices()
{
    // A mesh with a corner past its vertices is refused: the field then has
    // no triangle, and every distance is +infinity.
    const int triangles =
        mMesh && !detail::refusesMeshInput(*mMesh, "Surface distance field") ? detail::triangleCount(*mMesh) : 0;
    mRecords.assign(size_t(triangles), tUVMatrix{});
    mCorners.assign(3 * size_t(triangles), Vec3(0.0f, 0.0f, 0.0f));
    if (triangles == 0)
        return;
    oxIndexBuffer& indices = *mMesh->getIndexBuffer();
    const oxVertexBuffer& vertices = *mMesh->getVertexBuffer();
    // Rotating the cycle keeps the orientation; an obtuse corner first lets
    // the nearest-point steps handle one obtuse case only.
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mMesh, t);
        const Vec3 p = vertices.Position3(int(c[0])), q = vertices.Position3(int(c[1])),
                   r = vertices.Position3(int(c[2]));
        std::array<uint32_t, 3> rotated = c;
        // Only one corner can be obtuse, so at most one rotation is needed, and none if it already
        // comes first. With p (0,0,0), q (1,0,0) and r (3,1,0), the dot product at q is -2, so the
        // order becomes q, r, p. Building another field on the same mesh finds the obtuse corner
        // in place and leaves the order alone.
        if (dot3(r - q, p - q) < 0.0f)
            rotated = {c[1], c[2], c[0]};
        else if (dot3(q - r, p - r) < 0.0f)
            rotated = {c[2], c[0], c[1]};
        for (int k = 0; k < 3; ++k) {
            // Mesh and cache get the same order, so corner k of triangle t means the same vertex
            // in both.
            writeIndex(indices, 3 * t + k, rotated[size_t(k)]);
            mCorners[3 * size_t(t) + size_t(k)] = vertices.Position3(int(rotated[size_t(k)]));
        }
    }
    for (int t = 0; t < triangles; ++t) {
        const Vec3& p0 = mCorners[3 * size_t(t)];
        const Vec3& p1 = mCorners[3 * size_t(t) + 1];
        const Vec3& p2 = mCorners[3 * size_t(t) + 2];
        // The edges form a closed loop: b leaves p0, a leaves p1 and c returns from p2 to p0.
        // Because c points towards p0, f is positive exactly when the angle at p0 is obtuse.
        const Vec3 b = p1 - p0, c = p0 - p2, a = p2 - p1;
        // In double: F^2 nears |b|^2 |c|^2 on slivers, and the difference
        // would lose every float digit.
        auto dd = [](const Vec3& x, const Vec3& y) {
            return double(x.X()) * y.X() + double(x.Y()) * y.Y() + double(x.Z()) * y.Z();
        };
        const double bb = dd(b, b), cc = dd(c, c), aa = dd(a, a);
        const double f = dd(b, c);
        const double det = bb * cc - f * f;
        tUVMatrix& r = mRecords[size_t(t)];
        // Equals the direction of (p1 - p0) x (p2 - p0), so the normal follows the triangle's
        // winding.
        const Vec3 n = detail::unitOrZero(c.Cross(b));
        r.m[0] = n.X();
        r.m[1] = n.Y();
        r.m[2] = n.Z();
        // These three entries are the inverse of the symmetric matrix with rows (cc, f) and (f,
        // bb). For p0 (0,0,0), p1 (2,0,0) and p2 (0,1,0), bb is 4, cc is 1 and f is 0, which gives
        // 1, 0 and 0.25.
        r.m[3] = float(bb / det);
        r.m[4] = float(-f / det);
        r.m[5] = float(cc / det);
        r.m[6] = float(-f / cc);
        r.m[7] = float(-f / bb);
        r.m[8] = float(-dd(c, a) / aa);
        // Squared length of the part of c perpendicular to b, which is also det / bb.
        const double reduced = cc - f * f / bb;
        r.m[9] = float(-f / reduced);
        r.m[10] = float(cc / reduced);
        r.m[11] = float(f / bb);
        const Vec3 cross = a.Cross(b);
        // Independent of the triangle's size: an equilateral one gives about 0.87, while one with
        // a longest edge of 1 and a height of 0.01 gives 0.01, a sliver but not degenerate.
        const float q = std::sqrt(dot3(cross, cross)) / float(std::max(aa, std::max(bb, cc)));
        r.setObtuse(f > 0.0f);
        // Written as a negated comparison so that NaN, which coinciding corners produce as 0/0,
        // also counts as degenerate. The weights above may then be infinite or NaN, and the
        // distance methods test this flag before using them.
        r.setDegenerate(!(q > 1e-4f));
        r.setSliver(q < kSliverQuality);
    }
}

void oxSurfacicDistanceField::computeAccelerationStructure()
{
    oxGenericBVHBuilder builder(TriangleBoxes{&mCorners});
    builder.build(mBVH);
    const unsigned slots = unsigned(std::max(0, int(mBVH.getNoPrimitives())));
    // Indexed by the tree's slot, not by triangle number: slot 7 owns floats 42 to 47, three
    // minima followed by three maxima. The boxes must be refilled whenever the tree is rebuilt,
    // since a build decides which triangle sits in which slot.
    mSlotBoxes.resize(6 * std::size_t(slots));
    for (unsigned slot = 0; slot < slots; ++slot) {
        const unsigned t = mBVH.getPrimitive(slot);
        const Vec3 &c0 = corner(t, 0), &c1 = corner(t, 1), &c2 = corner(t, 2);
        float* box = mSlotBoxes.data() + 6 * std::size_t(slot);
        for (int a = 0; a < 3; ++a) {
            box[a] = std::min(std::min(c0[a], c1[a]), c2[a]);
            box[3 + a] = std::max(std::max(c0[a], c1[a]), c2[a]);
        }
    }
}

// For a degenerate triangle the point is infinitely far away, so its squared distance is infinite
// and findNearest never picks it.
oxSurfacicDistanceField::Vec3 oxSurfacicDistanceField::computeNearestTrianglePoint(unsigned t, const Vec3& point) const
{
    const tUVMatrix& r = mRecords[t];
    if (r.isDegenerate())
        return Vec3(kInf, kInf, kInf);
    return detail::nearestTrianglePoint(r, corner(t, 0), corner(t, 1), corner(t, 2), point);
}

float oxSurfacicDistanceField::findNearest(const Vec3& point, Vec3& nearest, unsigned& triangle) const
{
    // With an offset of 0.5 the search starts at radius 1. With an offset of zero, only boxes that
    // contain or touch the point are entered.
    const float radius = 2.0f * mOffset;
    return findNearest(point, radius * radius, nearest, triangle);
}

// Returns the squared distance, or +infinity with nearest set to the point and triangle to
// kNoTriangle when nothing is found. The radius limits which boxes are entered, not which
// triangles are accepted, so a finite result may lie beyond it.
float oxSurfacicDistanceField::findNearest(const Vec3& point, float squaredRadius, Vec3& nearest,
                                           unsigned& triangle) const
{
    float best = kInf;
    nearest = point;
    triangle = kNoTriangle;
    float radius2 = squaredRadius;
    // Boxes at the best distance are entered: a triangle there may tie, and
    // ties go to the smaller index whatever the order of the walk.
    detail::walkLeftFirst(
        mBVH,
        [&](const oxGNode& node) {
            // The gap is zero for a point inside the box, so such a node is entered whatever the
            // radius.
            const Vec3 gap = node.getBBox().projectOntoBBox(point) - point;
            return dot3(gap, gap) <= radius2;
        },
        [&](unsigned t) {
            // Spares the exact computation when the triangle's own box is already too far. The
            // comparison is strict so that a possible tie still reaches the test below.
            if (squaredGapToTriangleBox(t, point) > best)
                return false;
            const Vec3 x = computeNearestTrianglePoint(t, point);
            const Vec3 d = x - point;
            const float s = dot3(d, d);
            // The finite check keeps a degenerate triangle, whose distance is infinite, from tying
            // with the initial value.
            if (s < best || (s == best && best < kInf && detail::winsTie(t, triangle))) {
                best = s;
                nearest = x;
                triangle = t;
                radius2 = s;
            }
            // The walk must go on after a hit, since a later triangle may be nearer.
            return false;
        });
    return best;
}

// Negative inside the offset shell: with an offset of 0.5, a point 0.3 from the surface gets -0.2.
// When the search finds no triangle, the result is +infinity.
float oxSurfacicDistanceField::computePotential(const Vec3& point) const
{
    Vec3 nearest;
    unsigned triangle;
    return std::sqrt(findNearest(point, nearest, triangle)) - mOffset;
}

void oxSurfacicDistanceField::computeGradient(const Vec3& point, Vec3& gradient) const
{
    computePotentialAndGradient(point, gradient);
}

float oxSurfacicDistanceField::computePotentialAndGradient(const Vec3& point, Vec3& gradient) const
{
    Vec3 nearest;
    unsigned triangle;
    const float distance = std::sqrt(findNearest(point, nearest, triangle));
    // On the surface the direction is undefined: zero rather than 0/0.
    if (distance > 0.0f && std::isfinite(distance))
        gradient = (nearest - point) * (1.0f / distance);
    else
        gradient = Vec3(0.0f, 0.0f, 0.0f);
    return distance - mOffset;
}

// Tests one triangle against a whole batch. The bound is a squared distance, and a degenerate
// triangle leaves both samples and bound unchanged.
void oxSurfacicDistanceField::computeTriangleDistanceToSamples(unsigned t, tSamplesDataSOA& samples, unsigned count,
                                                               float& bound) const
{
    const tUVMatrix& r = mRecords[t];
    if (r.isDegenerate())
        return;
    detail::nearestToSamples(r, corner(t, 0), corner(t, 1), corner(t, 2), t, samples.positions.x, samples.positions.y,
                             samples.positions.z, samples.vectors.x, samples.vectors.y, samples.vectors.z,
                             samples.squaredDistances, samples.triangles, count);
    // A triangle farther than the worst sample's current distance cannot improve any sample, so
    // that distance limits the search. Squared distances 1, 4 and 9 lower a bound of 16 to 9; one
    // sample still at infinity leaves it at 16.
    float largest = 0.0f;
    for (unsigned i = 0; i < count; ++i)
        largest = std::max(largest, samples.squaredDistances[i]);
    bound = std::min(bound, largest);
}

// The caller has already grown the box by the distance of interest. Degenerate triangles are not
// filtered out here, unlike in the distance queries, because the test uses the corners and not the
// records.
bool oxSurfacicDistanceField::triangleNearBox(const oxBBox& grownBox) const
{
    return detail::walkLeftFirst(
        mBVH, [&](const oxGNode& node) { return grownBox.strictlyOverlaps(node.getBBox()); },
        [&](unsigned t) { return grownBox.overlapsTriangle(corner(t, 0), corner(t, 1), corner(t, 2)); });
}

// Triangle t of the given mesh is taken as the counterpart of triangle t of this field, so both
// must be numbered alike.
bool oxSurfacicDistanceField::detectInnerTriangles(const oxTriMesh& mesh, float /*threshold*/,
                                                   std::vector<bool>& flags) const
{
    const int triangles = detail::triangleCount(mesh);
    flags.assign(size_t(std::max(0, triangles)), false);
    // Keeps every index returned by findNearest within normals, offsets and flags. On this return
    // the flags are already all false.
    if (size_t(triangles) < mRecords.size())
        return false;
    // Built for its corner rotation of the given mesh only.
    const oxSurfacicDistanceField rotated(&mesh);
    std::vector<Vec3> normals(static_cast<size_t>(triangles));
    std::vector<float> offsets(static_cast<size_t>(triangles));
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(mesh, t);
        const Vec3 p0 = detail::position(mesh, c[0]), p1 = detail::position(mesh, c[1]),
                   p2 = detail::position(mesh, c[2]);
        // A triangle without area gets a zero normal and a zero offset, so the side test below
        // never flags it.
        normals[size_t(t)] = detail::unitOrZero((p1 - p0).Cross(p2 - p0));
        offsets[size_t(t)] = -dot3(normals[size_t(t)], p0);
    }
    const int vertices = detail::vertexCount(*mMesh);
    for (int v = 0; v < vertices; ++v) {
        const Vec3 p = mMesh->getVertexBuffer()->Position3(v);
        Vec3 nearest;
        unsigned t;
        // The vertices belong to this field's own mesh, so the triangle found is normally one that
        // uses the vertex, with ties settled by index.
        findNearest(p, nearest, t);
        // A vertex with no triangle near says nothing about any triangle.
        if (t == kNoTriangle)
            continue;
        // Flags the counterpart when the vertex lies strictly on its front side. With normal
        // (0,0,1) and a plane at z = 2 the offset is -2: a vertex at z = 3 gives 1 and sets the
        // flag, one at z = 2 gives 0 and does not. One such vertex is enough.
        if (dot3(normals[t], p) + offsets[t] > 0.0f)
            flags[t] = true;
    }
    return true;
}

} // namespace ox
