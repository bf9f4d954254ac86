/*
 * Finds the axis frame that best fits the face normals of a mesh. Triangles are condensed into
 * area-weighted second and fourth moments of their normals, which can be added, rotated and scaled
 * without going back to the triangles; a scene walk uses this to merge the sums of many geometries
 * in world space. computeBestFrame then searches a shared table of directions for the lowest score
 * and turns a second axis around the winner. The table is built on first use once Initialize has
 * run, and lives until Terminate.
 */
#include "scenegraph/animation/oxAutoRotationSystem.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

// n n^T as xx, xy, xz, yy, yz, zz.
void outer(const Vec3& n, float v[6])
{
    v[0] = n.X() * n.X(), v[1] = n.X() * n.Y(), v[2] = n.X() * n.Z();
    v[3] = n.Y() * n.Y(), v[4] = n.Y() * n.Z(), v[5] = n.Z() * n.Z();
}

// c with n^T A n = sum c_j (u_j . n)^2.
void coefficients(const float a[6], float c[6])
{
    // Expanding (x + y)^2 and its like yields the mixed terms plus unwanted squares, which the
    // first three lines take off again. For d = (1, 1, 0) / sqrt(2), d d^T is 0.5, 0.5, 0, 0.5, 0,
    // 0 and c is 0, 0, 0, 0.5, 0, 0, so (d . n)^2 = 0.5 (x + y)^2.
    c[0] = a[0] - a[1] - a[2];
    c[1] = a[3] - a[1] - a[4];
    c[2] = a[5] - a[2] - a[4];
    c[3] = a[1];
    c[4] = a[2];
    c[5] = a[4];
}

// The off-diagonal entries are stored once but occur twice in the full matrix, hence the factor 2.
float quadratic(const float a[6], float x, float y, float z)
{
    return a[0] * x * x + a[3] * y * y + a[5] * z * z + 2.0f * (a[1] * x * y + a[2] * x * z + a[4] * y * z);
}

// R A R^T for a symmetric A.
void rotate(const Wm4::Matrix3<float>& r, const float a[6], float out[6])
{
    const float m[3][3] = {{a[0], a[1], a[2]}, {a[1], a[3], a[4]}, {a[2], a[4], a[5]}};
    float ra[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ra[i][j] = r(i, 0) * m[0][j] + r(i, 1) * m[1][j] + r(i, 2) * m[2][j];
    // Second half of the product, ra times R^T. The result is symmetric, so six of its nine
    // entries are enough.
    auto at = [&](int i, int j) { return ra[i][0] * r(j, 0) + ra[i][1] * r(j, 1) + ra[i][2] * r(j, 2); };
    out[0] = at(0, 0), out[1] = at(0, 1), out[2] = at(0, 2), out[3] = at(1, 1), out[4] = at(1, 2), out[5] = at(2, 2);
}

// The u_j of coefficients(): the squared dot products with these six directions are enough to
// write any quadratic form of a normal. The diagonals must stay unnormalized, because
// coefficients() counts on plain sums such as x + y.
const Vec3 kBasis[6] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 1, 0), Vec3(1, 0, 1), Vec3(0, 1, 1)};

} // namespace

namespace {

// The table is read without a lock once built; building and freeing it hold
// the lock, so that two first users build it once.
std::mutex gSamplesMutex;
// Read and written under gSamplesMutex only, unlike the table pointer.
bool gSamplesEnabled = false;
std::atomic<oxAutoRotationSystem::SampleDirectionSet*> gSamples{nullptr};

oxAutoRotationSystem::SampleDirectionSet* buildSamples();

} // namespace

// Exact comparison without tolerance; a system holding a NaN is not equal even to itself.
bool oxAutoRotationSystem::operator==(const oxAutoRotationSystem& other) const
{
    for (int i = 0; i < 36; ++i)
        if (!(mFourth[i] == other.mFourth[i]))
            return false;
    for (int i = 0; i < 6; ++i)
        if (!(mSecond[i] == other.mSecond[i]))
            return false;
    return true;
}

// Adds w n n^T to the second moment and w (u_k . n)^2 n n^T to row k of the fourth. The normal
// enters in even powers only, so the winding of the triangle makes no difference.
void oxAutoRotationSystem::addTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    const Vec3 c = (p1 - p0).Cross(p2 - p0);
    // Twice the triangle's area. The common factor 2 scales all scores alike and does not move the
    // minimum. The negated test below drops degenerate triangles and NaN lengths before the
    // division.
    const float w = c.Length();
    if (!(w > 0.0f))
        return;
    const Vec3 n = c / w;
    float v[6];
    outer(n, v);
    for (int i = 0; i < 6; ++i)
        mSecond[i] += w * v[i];
    for (int k = 0; k < 6; ++k) {
        const float f = kBasis[k].Dot(n);
        const float weight = w * f * f;
        for (int i = 0; i < 6; ++i)
            mFourth[6 * k + i] += weight * v[i];
    }
}

// Reads indexed triangles straight from the buffers, optionally transforming each corner. When
// cancelled it returns early and keeps the triangles added so far, so the sums are then partial.
void oxAutoRotationSystem::pushBuffers(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                       const oxGenericTransformation<float>* transformation, const bool* cancel)
{
    if (!vertices || !indices || !indices->getData() || indices->GetIndexQuantity() <= 0)
        return;
    int stride = 0;
    const char* positions = oxBoundingVolume::residentPositions(vertices, stride);
    if (!positions)
        return;
    const int vertexCount = vertices->GetVertexQuantity();
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    auto index = [&](int i) { return wide ? indices->getData()[i] : int(indices->GetShortData()[i]); };
    auto read = [&](int v) {
        float p[3];
        // Copied bytewise, since the stride need not leave the floats aligned.
        std::memcpy(p, positions + ptrdiff_t(v) * stride, sizeof(p));
        const Vec3 point(p[0], p[1], p[2]);
        return transformation ? transformation->ApplyForward(point, true) : point;
    };
    // Stands in for a missing cancel flag, so the loop has one flag to read in either case.
    const bool never = false;
    const bool* flag = cancel ? cancel : &never;
    const int count = indices->GetIndexQuantity();
    // Works in runs of about kRunIndices indices so that the flag is read once per run, not per
    // triangle. A triangle begun inside a run is finished even if it crosses the run's end, and
    // the next run starts after it.
    for (int start = 0; start < count;) {
        const int end = std::min(count, start + kRunIndices);
        int s = start;
        for (; s < end && s + 2 < count; s += 3) {
            const int a = index(s), b = index(s + 1), c = index(s + 2);
            // Indices outside the buffer would read past its data.
            if (unsigned(a) >= unsigned(vertexCount) || unsigned(b) >= unsigned(vertexCount) ||
                unsigned(c) >= unsigned(vertexCount))
                continue;
            addTriangle(read(a), read(b), read(c));
        }
        // One or two leftover indices form no triangle and would keep the loop going forever: with
        // 7 indices, s stops at 6 and cannot advance.
        if (s <= start)
            break;
        start = s;
        // Another thread may set the flag while the triangles are pushed.
        if (std::atomic_ref<bool>(*const_cast<bool*>(flag)).load(std::memory_order_relaxed))
            return;
    }
}

void oxAutoRotationSystem::pushTriangles(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                         const bool* cancel)
{
    pushBuffers(vertices, indices, nullptr, cancel);
}

void oxAutoRotationSystem::pushTriangles(const oxTriangles* geometry, const bool* cancel)
{
    if (geometry)
        pushBuffers(geometry->getVertexBuffer(), geometry->getIndexBuffer(), nullptr, cancel);
}

void oxAutoRotationSystem::pushTransformedTriangles(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                                    const oxGenericTransformation<float>& transformation,
                                                    const bool* cancel)
{
    pushBuffers(vertices, indices, &transformation, cancel);
}

// Goes through the geometry's own triangle access instead of the raw index buffer; triangles it
// does not deliver are skipped.
void oxAutoRotationSystem::pushTransformedTriangles(const oxTriangles* geometry,
                                                    const oxGenericTransformation<float>& transformation)
{
    if (!geometry)
        return;
    Wm4::Triangle3<float> triangle;
    for (int t = 0; t < geometry->GetTriangleQuantity(); ++t)
        if (geometry->GetModelTriangle(t, triangle))
            addTriangle(transformation.ApplyForward(triangle.V[0], true),
                        transformation.ApplyForward(triangle.V[1], true),
                        transformation.ApplyForward(triangle.V[2], true));
}

// Adds the moments other would have if its triangles were transformed. Translation does not affect
// normals, so only a rotation and one scale are used; with unequal scales the averaged factor
// makes the result an approximation.
void oxAutoRotationSystem::addTransformedSystem(const oxAutoRotationSystem& other,
                                                const oxGenericTransformation<float>& transformation)
{
    Wm4::Matrix3<float> r;
    float s = 1.0f;
    if (transformation.IsRSMatrix()) {
        r = transformation.GetRotate();
        const Vec3& scale = transformation.GetScale();
        s = (scale.X() + scale.Y() + scale.Z()) / 3.0f;
    } else {
        const Wm4::Matrix3<float>& m = transformation.GetMatrix();
        // Gram-Schmidt on the columns: each is freed of the directions before it and then
        // normalized, which gives an orthonormal r and three lengths to average. The order
        // matters, as each projection relies on unit vectors.
        Vec3 c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2);
        const float l0 = c0.Normalize();
        c1 -= c0 * c0.Dot(c1);
        const float l1 = c1.Normalize();
        c2 -= c0 * c0.Dot(c2) + c1 * c1.Dot(c2);
        const float l2 = c2.Normalize();
        r = Wm4::Matrix3<float>(c0, c1, c2, true);
        s = (l0 + l1 + l2) / 3.0f;
    }
    // The weights are areas, so they grow with the square of the scale: a scale of 2 multiplies
    // the moments by 4.
    const float s2 = s * s;
    float rotated[6];
    rotate(r, other.mSecond, rotated);
    for (int i = 0; i < 6; ++i)
        mSecond[i] += s2 * rotated[i];
    // The matrix part of each row is rotated first, once per row, because all six target rows
    // below draw on all of them.
    float rotatedRows[6][6];
    for (int j = 0; j < 6; ++j)
        rotate(r, other.mFourth + 6 * j, rotatedRows[j]);
    const Wm4::Matrix3<float> rt = r.Transpose();
    for (int k = 0; k < 6; ++k) {
        float v[6], d[6];
        // The other half of the fourth moment: u_k . (R n) equals (R^T u_k) . n, and R^T u_k is
        // generally not one of the six basis directions. Its square is therefore rewritten as a
        // mix of the rows, with weights d.
        outer(rt * kBasis[k], v);
        coefficients(v, d);
        for (int i = 0; i < 6; ++i) {
            float sum = 0.0f;
            for (int j = 0; j < 6; ++j)
                sum += d[j] * rotatedRows[j][i];
            mFourth[6 * k + i] += s2 * sum;
        }
    }
}

// Sum over the faces of w ((n . d)^2 - (n . d)^4), taken from the moments alone. A face adds
// nothing when its normal is parallel or perpendicular to a unit d and at most w / 4, at 45
// degrees, so lower is better. The score is the same for d and -d.
float oxAutoRotationSystem::score(const Vec3& d) const
{
    float v[6], c[6];
    outer(d, v);
    coefficients(v, c);
    float f = quadratic(mSecond, d.X(), d.Y(), d.Z());
    for (int k = 0; k < 6; ++k)
        f -= c[k] * quadratic(mFourth + 6 * k, d.X(), d.Y(), d.Z());
    return f;
}

void oxAutoRotationSystem::computeBestFrame(Vec3& axis0, Vec3& axis1, Vec3& axis2) const
{
    // Without a single face (nothing loaded, nothing selected) every
    // direction scores zero: the first sample, x, and the first second axis,
    // y, would win, which is the identity frame. The start asks this of an
    // empty gizmo, and the million-direction table need not be built for it.
    const auto zero = [](float value) { return value == 0.0f; };
    const bool empty = std::all_of(std::begin(mSecond), std::end(mSecond), zero) &&
                       std::all_of(std::begin(mFourth), std::end(mFourth), zero);
    const SampleDirectionSet* table = empty ? nullptr : GetSamples();
    // Also reached when Initialize has not run or Terminate has: the table is then null and the
    // identity frame is the answer.
    if (!table || table->count == 0) {
        axis0 = Vec3::UNIT_X, axis1 = Vec3::UNIT_Y, axis2 = Vec3::UNIT_Z;
        return;
    }
    uint32_t chosen = 0;
    // Up to three entries after the last full group are not scored.
    const uint32_t groups = table->count / 4;
    if (groups > 0) {
        // The best entry per position within the groups of four, the first
        // reaching the minimum; then the positions in order, strictly smaller wins.
        float best[4];
        uint32_t at[4];
        for (int p = 0; p < 4; ++p)
            best[p] = std::numeric_limits<float>::infinity(), at[p] = uint32_t(p);
        for (uint32_t g = 0; g < groups; ++g)
            for (int p = 0; p < 4; ++p) {
                const uint32_t i = 4 * g + uint32_t(p);
                const float f = score(Vec3(table->x[i], table->y[i], table->z[i]));
                if (f < best[p])
                    best[p] = f, at[p] = i;
            }
        int pick = 0;
        for (int p = 1; p < 4; ++p)
            if (best[p] < best[pick])
                pick = p;
        chosen = at[pick];
    }
    const Vec3 a(table->x[chosen], table->y[chosen], table->z[chosen]);
    // The cross product with x vanishes when a lies along x, and likewise for z. Both cannot
    // vanish together, so the longer one gives a usable perpendicular.
    Vec3 b1 = Vec3::UNIT_X.Cross(a), b2 = Vec3::UNIT_Z.Cross(a);
    Vec3 p = b1.Length() > b2.Length() ? b1 : b2;
    p.Normalize();
    const Vec3 q = a.Cross(p);
    float bestScore = std::numeric_limits<float>::infinity();
    Vec3 second = p;
    // Half a turn in 2000 steps of 0.09 degrees is enough, as opposite directions score alike. For
    // an axis-aligned cube a is x and p is y; the first step already scores 0 and no later one is
    // strictly smaller, so the frame is x, y, z.
    for (int i = 0; i < 2000; ++i) {
        const float theta = float(i) * 3.1415927f / 2000.0f;
        const Vec3 t = p * std::cos(theta) + q * std::sin(theta);
        const float f = score(t);
        if (f < bestScore)
            bestScore = f, second = t;
    }
    axis0 = a;
    axis1 = second;
    axis2 = a.Cross(second);
}

// Only permits the table; GetSamples builds it when it is first asked for.
void oxAutoRotationSystem::Initialize()
{
    const std::lock_guard<std::mutex> lock(gSamplesMutex);
    gSamplesEnabled = true;
}

// Null until Initialize has run. The acquire load pairs with the release store below, so a reader
// that sees the pointer also sees the finished table.
const oxAutoRotationSystem::SampleDirectionSet* oxAutoRotationSystem::GetSamples()
{
    if (SampleDirectionSet* set = gSamples.load(std::memory_order_acquire))
        return set;
    const std::lock_guard<std::mutex> lock(gSamplesMutex);
    if (!gSamplesEnabled)
        return nullptr;
    // Looked up again under the lock, since another thread may have built the table in the
    // meantime. The lock already orders this load, so relaxed is enough.
    SampleDirectionSet* set = gSamples.load(std::memory_order_relaxed);
    if (!set) {
        set = buildSamples();
        gSamples.store(set, std::memory_order_release);
    }
    return set;
}

// Clearing the flag under the same lock keeps GetSamples from building a new table afterwards. No
// caller may still be using a pointer obtained from GetSamples, as the table is freed here.
void oxAutoRotationSystem::Terminate()
{
    const std::lock_guard<std::mutex> lock(gSamplesMutex);
    gSamplesEnabled = false;
    SampleDirectionSet* set = gSamples.exchange(nullptr, std::memory_order_acq_rel);
    if (!set)
        return;
    ::operator delete(set->x, std::align_val_t(16));
    delete set;
}

namespace {

oxAutoRotationSystem::SampleDirectionSet* buildSamples()
{
    using SampleDirectionSet = oxAutoRotationSystem::SampleDirectionSet;
    constexpr uint32_t kDirectionCount = oxAutoRotationSystem::kDirectionCount;
    auto* set = new SampleDirectionSet;
    const size_t n = kDirectionCount;
    // One allocation holds the three arrays; x is its start and is what Terminate frees, with the
    // same alignment.
    auto* block = static_cast<float*>(::operator new(3 * n * sizeof(float), std::align_val_t(16)));
    set->x = block, set->y = block + n, set->z = block + 2 * n;
    set->capacity = kDirectionCount;
    set->count = 0;
    // Projects the vector onto the unit sphere. The capacity is not checked here, so
    // kDirectionCount has to cover what the loops below append.
    auto append = [set](const Vec3& v) {
        const float length = v.Length();
        set->x[set->count] = v.X() / length;
        set->y[set->count] = v.Y() / length;
        set->z[set->count] = v.Z() / length;
        ++set->count;
    };
    // The exact coordinate axes come first, so that an axis-aligned shape can get a score of
    // exactly 0 and ties go to them.
    append(Vec3(1, 0, 0));
    append(Vec3(0, 1, 0));
    append(Vec3(0, 0, 1));
    const float phi = 1.618034f;
    const Vec3 ico[12] = {Vec3(phi, 1, 0), Vec3(-phi, 1, 0), Vec3(phi, -1, 0), Vec3(-phi, -1, 0),
                          Vec3(1, 0, phi), Vec3(1, 0, -phi), Vec3(-1, 0, phi), Vec3(-1, 0, -phi),
                          Vec3(0, phi, 1), Vec3(0, -phi, 1), Vec3(0, phi, -1), Vec3(0, -phi, -1)};
    for (const Vec3& v : ico)
        append(v);
    static const int faces[20][3] = {{0, 8, 4},  {0, 5, 10}, {2, 4, 9},  {2, 11, 5}, {1, 6, 8},
                                     {1, 10, 7}, {3, 9, 6},  {3, 7, 11}, {0, 10, 8}, {1, 8, 10},
                                     {2, 9, 11}, {3, 11, 9}, {4, 2, 0},  {5, 0, 2},  {6, 1, 3},
                                     {7, 3, 1},  {8, 6, 4},  {9, 4, 6},  {10, 5, 7}, {11, 7, 5}};
    // Each icosahedron edge is cut into 317 parts. With the 3 axes and 12 corners, the 30 edges of
    // 316 inner points and the 20 faces of 49770 make 1004895 directions; a finer cut needs a
    // larger kDirectionCount.
    const float h = 1.0f / 317.0f;
    for (const auto& f : faces) {
        const Vec3 a = ico[f[0]], b = ico[f[1]], c = ico[f[2]];
        const Vec3 edges[3][2] = {{a, b}, {b, c}, {c, a}};
        for (const auto& e : edges) {
            const Vec3 diff = e[1] - e[0];
            float largest = diff.X(), largestAbs = std::fabs(diff.X());
            for (int k = 1; k < 3; ++k)
                if (std::fabs(diff[k]) > largestAbs)
                    largest = diff[k], largestAbs = std::fabs(diff[k]);
            // Two faces share each edge and run along it in opposite directions. Only the run
            // whose largest component is positive is kept, so the edge's points are added once.
            if (largest != largestAbs)
                continue;
            for (int k = 1; k <= 316; ++k)
                append(e[0] + diff * (float(k) * h));
        }
        // Inner points of the face only, as edges and corners are already in. fk + fi is at most
        // 316 / 317, which leaves the third weight at 1 / 317 or more.
        for (int k = 1; k <= 315; ++k)
            for (int i = 1; i <= 316 - k; ++i) {
                const float fk = float(k) * h, fi = float(i) * h;
                append(a * fk + b * fi + c * (1.0f - fk - fi));
            }
    }
    // Fills the rest of the table with copies of the last direction. They score the same as the
    // original and so cannot change the direction found.
    while (set->count < set->capacity) {
        const uint32_t last = set->count - 1;
        set->x[set->count] = set->x[last];
        set->y[set->count] = set->y[last];
        set->z[set->count] = set->z[last];
        ++set->count;
    }
    return set;
}

} // namespace

// Walks the subtree and adds each geometry's stored moments to target, turned by its world
// transform. The world transforms have to be up to date before the call.
void oxAutoRotationSystem::AddAutoRotationSystem(oxSpatial* spatial, oxAutoRotationSystem& target)
{
    if (auto* geometry = oxStaticCast<oxGeometry>(spatial)) {
        oxAutoRotationSystemMD::CheckAndInitMetadata(geometry);
        // A geometry without this metadata even after the check adds nothing.
        if (auto* md = oxStaticCast<oxAutoRotationSystemMD>(
                geometry->findMetadata(oxAutoRotationSystemMD::MetadataTypeId)))
            target.addTransformedSystem(md->getAutoRotationSystem(), geometry->getWorldTransform());
        return;
    }
    // Only the finest level of a level-of-detail node counts: the others are
    // coarser copies of the same surface.
    if (auto* lod = oxStaticCast<oxLODNode>(spatial)) {
        if (lod->getNbChildren() > 0)
            AddAutoRotationSystem(lod->getChild(0), target);
        return;
    }
    // Reached only when the level-of-detail test above has failed; here every child counts.
    if (auto* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            AddAutoRotationSystem(node->getChild(i), target);
}

} // namespace ox
