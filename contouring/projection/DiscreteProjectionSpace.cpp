/*
 * Carries points from world space through the view-projection matrix onto an integer grid over the
 * NDC box and back, and cuts triangles and edges down to that box. Clipping works in homogeneous
 * coordinates before the divide by w, plane after plane in one fixed order, and the ends of a
 * clipped edge then go to the clamping bake. Baking and unbaking share one set of grid ratios,
 * which only the constructor and setVoxelBitSize compute, so a new matrix must be set before the
 * bit sizes.
 */
#include "contouring/projection/DiscreteProjectionSpace.h"

#include <cmath>
#include <utility>

namespace ctr {

namespace {

Wm4::Vector4<float> toClip(const Wm4::Vector3<float>& p, const Wm4::Matrix4<float>& m)
{
    return Wm4::Vector4<float>(p[0], p[1], p[2], 1.0f) * m;
}

Wm4::Vector3<float> project(const Wm4::Vector3<float>& p, const Wm4::Matrix4<float>& m)
{
    const Wm4::Vector4<float> h = toClip(p, m);
    return Wm4::Vector3<float>(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
}

// Plane k of the box in clipping order: x min, x max, y min, y max, z min, z max.
struct ClipPlane {
    int axis;
    float bound;
    bool isMax;

    // Comparing with bound * w needs no divide and also sorts out points behind the eye: x = 0
    // with w = -1 fails the x max test because 0 > -1. A point exactly on the plane counts as
    // inside.
    bool outside(const Wm4::Vector4<float>& h) const
    {
        return isMax ? h[axis] > bound * h[3] : h[axis] < bound * h[3];
    }
};

ClipPlane planeOf(int k, const Wm4::Vector3<float>& min, const Wm4::Vector3<float>& max)
{
    const int axis = k / 2;
    const bool isMax = (k & 1) != 0;
    return {axis, isMax ? max[axis] : min[axis], isMax};
}

// Measured from the midpoint so that the segment clipped from either end gives
// bit-identical points. Returns the parameter along p->q minus 0.5.
float crossing(const ClipPlane& plane, const Wm4::Vector4<float>& p, const Wm4::Vector4<float>& q,
               Wm4::Vector4<float>& out)
{
    Wm4::Vector4<float> mid, dir;
    for (int c = 0; c < 4; ++c) {
        mid[c] = (p[c] + q[c]) * 0.5f;
        dir[c] = q[c] - p[c];
    }
    // Solves mid[a] + s * dir[a] = bound * (mid[3] + s * dir[3]) for s. Swapping p and q negates
    // both dir and s, so their product stays the same.
    const int a = plane.axis;
    const float s = (plane.bound * mid[3] - mid[a]) / (dir[a] - plane.bound * dir[3]);
    for (int c = 0; c < 4; ++c)
        out[c] = mid[c] + s * dir[c];
    return s;
}

} // namespace

DiscreteProjectionSpace::DiscreteProjectionSpace()
    : mViewProjection(Wm4::Matrix4<float>::IDENTITY), mViewProjectionInverse(Wm4::Matrix4<float>::IDENTITY),
      mNdcMin(-1.0f, -1.0f, -1.0f), mNdcMax(1.0f, 1.0f, 1.0f)
{
    updateRatios();
}

void DiscreteProjectionSpace::setViewProjection(const Wm4::Matrix4<float>& viewProjection,
                                                const Wm4::Matrix4<float>& inverse)
{
    mViewProjection = viewProjection;
    mViewProjectionInverse = inverse;
}

// The range tests run before the sum, so huge arguments cannot wrap it. For example, 20 and 19
// bits give 59 and pass.
bool DiscreteProjectionSpace::setVoxelBitSize(uint32_t bitsXY, uint32_t bitsZ)
{
    // Beyond 30 bits a grid coordinate leaves the signed 32-bit baked vertex;
    // the sum alone would let up to 55 bits of z through.
    if (bitsXY < 2 || bitsZ < 2 || bitsXY > 30 || bitsZ > 30 || 2 * bitsXY + bitsZ >= 60)
        return false;
    mBitsXY = bitsXY;
    mBitsZ = bitsZ;
    updateRatios();
    return true;
}

Wm4::Vector2<float> DiscreteProjectionSpace::computeFrustumSizeXY() const
{
    const Wm4::Vector3<float> o = project(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), mViewProjectionInverse);
    const Wm4::Vector3<float> x = project(Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), mViewProjectionInverse);
    const Wm4::Vector3<float> y = project(Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), mViewProjectionInverse);
    return Wm4::Vector2<float>((x - o).Length(), (y - o).Length());
}

void DiscreteProjectionSpace::updateRatios()
{
    const Wm4::Vector2<float> size = computeFrustumSizeXY();
    const float spanX = mNdcMax[0] - mNdcMin[0];
    const float spanY = mNdcMax[1] - mNdcMin[1];
    const float spanZ = mNdcMax[2] - mNdcMin[2];
    const float wx = spanX * size[0];
    const float wy = spanY * size[1];
    // 2^bits grid points are one step fewer apart. Above 24 bits the float rounds up to 2^bits, so
    // a 30-bit coordinate can reach 2^30, which still fits int32_t.
    const float n = float((uint64_t(1) << mBitsXY) - 1);
    float stepsX = n, stepsY = n;
    // The longer side gets every step, the other proportionally fewer: grid
    // steps are square in world units.
    if (wx >= wy) {
        stepsY = (wy * n) / wx;
        // At least one step keeps the unbake ratio bounded for a very thin view.
        if (stepsY < 1.0f)
            stepsY = 1.0f;
    } else {
        stepsX = (wx * n) / wy;
        if (stepsX < 1.0f)
            stepsX = 1.0f;
    }
    const float nz = float((uint64_t(1) << mBitsZ) - 1);
    mBakeRatio[0] = stepsX / spanX;
    mBakeRatio[1] = stepsY / spanY;
    mBakeRatio[2] = nz / spanZ;
    mUnbakeRatio[0] = spanX / stepsX;
    mUnbakeRatio[1] = spanY / stepsY;
    mUnbakeRatio[2] = spanZ / nz;
}

BakedVertex DiscreteProjectionSpace::bakeVertexNDC(const Wm4::Vector3<float>& ndc) const
{
    for (int c = 0; c < 3; ++c) {
        // Written so that a NaN coordinate is rejected too.
        if (!(ndc[c] >= mNdcMin[c] && ndc[c] <= mNdcMax[c]))
            return BakedVertex::invalid();
    }
    // The offsets cannot be negative here, so the cast rounds down: at 20 bits NDC 0 gives
    // 524287.5 and bakes to 524287.
    return {int32_t((ndc[0] - mNdcMin[0]) * mBakeRatio[0]), int32_t((ndc[1] - mNdcMin[1]) * mBakeRatio[1]),
            int32_t((ndc[2] - mNdcMin[2]) * mBakeRatio[2])};
}

BakedVertex DiscreteProjectionSpace::bakeVertexWorld(const Wm4::Vector3<float>& world) const
{
    const Wm4::Vector4<float> h = toClip(world, mViewProjection);
    // Must come before the divide: a negative w flips the signs, and a point behind the eye could
    // land inside the box. A NaN w fails here too.
    if (!(h[3] > 0.0f))
        return BakedVertex::invalid();
    return bakeVertexNDC(Wm4::Vector3<float>(h[0] / h[3], h[1] / h[3], h[2] / h[3]));
}

BakedVertex DiscreteProjectionSpace::bakeClippedVertex(const Wm4::Vector4<float>& clip) const
{
    int32_t q[3];
    for (int c = 0; c < 3; ++c) {
        // Cut points are rounded, so the divide can leave them a hair past a bound; the clamps
        // below keep the grid coordinate in range.
        float v = clip[c] / clip[3];
        if (v > mNdcMax[c])
            v = mNdcMax[c];
        if (v < mNdcMin[c])
            v = mNdcMin[c];
        q[c] = int32_t((v - mNdcMin[c]) * mBakeRatio[c]);
    }
    return {q[0], q[1], q[2]};
}

Wm4::Vector3<float> DiscreteProjectionSpace::unbakeVertexNDC(const BakedVertex& vertex) const
{
    return Wm4::Vector3<float>(float(vertex.x) * mUnbakeRatio[0] + mNdcMin[0],
                               float(vertex.y) * mUnbakeRatio[1] + mNdcMin[1],
                               float(vertex.z) * mUnbakeRatio[2] + mNdcMin[2]);
}

Wm4::Vector3<float> DiscreteProjectionSpace::unbakeVertexWorld(const BakedVertex& vertex) const
{
    const Wm4::Vector4<float> h = toClip(unbakeVertexNDC(vertex), mViewProjectionInverse);
    const float inverseW = 1.0f / h[3];
    return Wm4::Vector3<float>(h[0] * inverseW, h[1] * inverseW, h[2] * inverseW);
}

bool DiscreteProjectionSpace::clipTriangle(Wm4::Vector4<float>*& polygon, Wm4::Vector4<float>*& scratch,
                                           uint32_t& count, uint32_t& edgeFlags) const
{
    uint32_t n = 3;
    // 57 is 1 + 2 * 4 + 3 * 16: vertices 0, 1 and 2 end edges 1, 2 and 3.
    uint32_t flags = UNCLIPPED_EDGE_FLAGS;
    for (int k = 0; k < 6; ++k) {
        const ClipPlane plane = planeOf(k, mNdcMin, mNdcMax);
        bool out[CLIP_BUFFER_SIZE];
        uint32_t outside = 0;
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = plane.outside(polygon[i]);
            outside += out[i] ? 1 : 0;
        }
        if (outside == 0)
            continue;
        // count and edgeFlags stay unwritten, though earlier planes may already have exchanged the
        // buffers.
        if (outside == n)
            return false;
        uint32_t m = 0;
        uint32_t newFlags = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t prev = i == 0 ? n - 1 : i - 1;
            const uint32_t flagQ = (flags >> (2 * i)) & 3u;
            if (out[prev] != out[i]) {
                crossing(plane, polygon[prev], polygon[i], scratch[m]);
                // When vertex i is outside, the cut ends the kept part of the original edge and
                // takes its flag. When i is inside, the edge arriving at the cut runs along the
                // plane, hence 0. With only V1 beyond one plane the result is V0, cut, cut, V2
                // with flags 1, 2, 0, 3.
                newFlags |= (out[i] ? flagQ : 0u) << (2 * m);
                ++m;
            }
            if (!out[i]) {
                scratch[m] = polygon[i];
                newFlags |= flagQ << (2 * m);
                ++m;
            }
        }
        std::swap(polygon, scratch);
        n = m;
        flags = newFlags;
    }
    count = n;
    edgeFlags = flags;
    return true;
}

FloatInterval DiscreteProjectionSpace::clipEdgeWorld(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b,
                                                     BakedVertex& bakedA, BakedVertex& bakedB, float& wA,
                                                     float& wB) const
{
    Wm4::Vector4<float> ha = toClip(a, mViewProjection);
    Wm4::Vector4<float> hb = toClip(b, mViewProjection);
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 6; ++k) {
        const ClipPlane plane = planeOf(k, mNdcMin, mNdcMax);
        const bool outA = plane.outside(ha);
        const bool outB = plane.outside(hb);
        if (outA && outB)
            return {1.0f, 0.0f};
        if (!outA && !outB)
            continue;
        Wm4::Vector4<float> cut;
        const float s = crossing(plane, ha, hb, cut);
        // s + 0.5 is measured along the piece left by earlier planes, so it is scaled into t0 ..
        // t1. The transform is linear before the divide, which makes t the world parameter as
        // well: x from 0 to 3 against the bound 1 gives s = -1/6 and t = 1/3.
        const float t = t0 + (t1 - t0) * (s + 0.5f);
        if (outA) {
            ha = cut;
            t0 = t;
        } else {
            hb = cut;
            t1 = t;
        }
    }
    bakedA = bakeClippedVertex(ha);
    bakedB = bakeClippedVertex(hb);
    wA = ha[3];
    wB = hb[3];
    return {t0, t1};
}

} // namespace ctr
