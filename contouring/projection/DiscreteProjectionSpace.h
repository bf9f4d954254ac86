#pragma once

#include "contouring/oxContouringApi.h"
#include "contouring/exact/BakedVertex.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>

namespace ctr {

// A range of the parameter along a world edge (0 at its first point, 1 at
// its second); the empty range is start 1, end 0.
struct FloatInterval {
    float start = 0.0f;
    float end = 1.0f;
};

// How the hidden-line computation sees a view: the view-projection with its
// inverse (row vectors on the left), the visible NDC box [-1, 1]^3 and an
// integer grid over it. Points are baked onto the grid, where every
// visibility decision is exact; triangles and edges crossing the box are
// clipped in homogeneous coordinates first.
class OX_CONTOURING_API DiscreteProjectionSpace {
public:
    // Two bits per polygon vertex: which edge of the unclipped triangle ends
    // at it (1: V2->V0, 2: V0->V1, 3: V1->V2; 0: a clipping plane).
    static constexpr uint32_t UNCLIPPED_EDGE_FLAGS = 57;
    // Room each clipping buffer needs: every plane adds at most one vertex.
    static constexpr uint32_t CLIP_BUFFER_SIZE = 9;

    DiscreteProjectionSpace();
    DiscreteProjectionSpace(const DiscreteProjectionSpace&) = default;
    DiscreteProjectionSpace(DiscreteProjectionSpace&&) = default;
    DiscreteProjectionSpace& operator=(const DiscreteProjectionSpace&) = default;
    DiscreteProjectionSpace& operator=(DiscreteProjectionSpace&&) = default;

    // The ratios are not recomputed: setVoxelBitSize does that.
    void setViewProjection(const Wm4::Matrix4<float>& viewProjection, const Wm4::Matrix4<float>& inverse);
    const Wm4::Matrix4<float>& getViewProjection() const { return mViewProjection; }
    const Wm4::Matrix4<float>& getViewProjectionInverse() const { return mViewProjectionInverse; }

    // False, and nothing changed, when an axis gets fewer than 2 or more than
    // 30 bits or 2 x/y + z reaches 60 (the budget of the exact products).
    [[nodiscard]] bool setVoxelBitSize(uint32_t bitsXY, uint32_t bitsZ);
    uint32_t getVoxelBitSizeXY() const { return mBitsXY; }
    uint32_t getVoxelBitSizeZ() const { return mBitsZ; }

    // World distances from the NDC origin to NDC (1, 0, 0) and (0, 1, 0).
    Wm4::Vector2<float> computeFrustumSizeXY() const;

    BakedVertex bakeVertexNDC(const Wm4::Vector3<float>& ndc) const;
    BakedVertex bakeVertexWorld(const Wm4::Vector3<float>& world) const;
    // Clamped into the box: always valid. The point's w must be positive.
    BakedVertex bakeClippedVertex(const Wm4::Vector4<float>& clip) const;
    Wm4::Vector3<float> unbakeVertexNDC(const BakedVertex& vertex) const;
    Wm4::Vector3<float> unbakeVertexWorld(const BakedVertex& vertex) const;

    // Clips the clip-space triangle in polygon[0..2] against the box; both
    // buffers hold CLIP_BUFFER_SIZE points and are exchanged by pointer, so
    // that polygon points at the result. False when nothing is left.
    bool clipTriangle(Wm4::Vector4<float>*& polygon, Wm4::Vector4<float>*& scratch, uint32_t& count,
                      uint32_t& edgeFlags) const;
    // The visible parameter range of the world edge a->b, its baked clipped
    // ends and their w. A range of (1, 0) leaves the outputs untouched.
    FloatInterval clipEdgeWorld(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, BakedVertex& bakedA,
                                BakedVertex& bakedB, float& wA, float& wB) const;

private:
    void updateRatios();

    Wm4::Matrix4<float> mViewProjection;
    Wm4::Matrix4<float> mViewProjectionInverse;
    Wm4::Vector3<float> mNdcMin;
    Wm4::Vector3<float> mNdcMax;
    float mBakeRatio[3] = {1.0f, 1.0f, 1.0f};
    float mUnbakeRatio[3] = {1.0f, 1.0f, 1.0f};
    uint32_t mBitsXY = 20;
    uint32_t mBitsZ = 20;
};

} // namespace ctr
