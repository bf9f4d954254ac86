#pragma once

#include "contouring/oxContouringApi.h"
#include "contouring/exact/BakedVertex.h"

#include "scenegraph/geometry/oxLine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class oxTriMesh;
template <class T>
class oxGenericTransformation;
} // namespace ox

namespace ctr {

// Separate line segments (an oxLine, streamed and typed as one) that also
// carry, per segment, the part inside the view volume and the parts hidden by
// triangles, and optionally whether the segment lies along a straight line of
// the surface. Its static operations are the line toolkit of the hidden-line
// computation; every set they return is new and unreferenced.
// The description interface comes with oxLine (every renderable spatial has it).
class OX_CONTOURING_API LineSegmentSet : public ox::oxLine {
public:
    // The part of a segment inside the view volume: world parameters of its
    // ends (tStart >= tEnd: nothing inside) and the clip w at both.
    struct tClipData {
        float tStart = 0.0f;
        float tEnd = 1.0f;
        float wStart = 1.0f;
        float wEnd = 1.0f;
    };

    LineSegmentSet();
    ~LineSegmentSet() override;

    // The target ends without straight-line flags; a target that is not a
    // segment set gives false.
    bool Clone(ox::oxRttiInterface*& target) const override;

    const std::vector<std::vector<RationalInterval>>& getPerSegmentOcclusionIntervals() const
    {
        return mOcclusionIntervals;
    }
    std::vector<std::vector<RationalInterval>>& editPerSegmentOcclusionIntervals() { return mOcclusionIntervals; }
    const std::vector<tClipData>& getPerSegmentClipData() const { return mClipData; }
    std::vector<tClipData>& editPerSegmentClipData() { return mClipData; }
    // Bit i mod 32 of word i / 32 for segment i; null when the set has none.
    const uint32_t* getStraightLineFlags() const { return mStraightLineFlags.get(); }

    // Segments: index count / 2; an odd last entry belongs to none.
    uint32_t getSegmentQuantity() const;

    // Boundary, non-manifold and crease edges (vertex normals further apart
    // than the angle in degrees) of a triangle list; null without normals,
    // without edges, or when the cancel flag is set.
    static LineSegmentSet* GetCreaseEdgesFromMesh(ox::oxVertexBuffer* vertices, const ox::oxIndexBuffer* indices,
                                                  const ox::oxGenericTransformation<float>& transform,
                                                  const bool* cancel, float angleDegrees, bool straightLineFlags);
    static LineSegmentSet* GetCreaseEdgesFromMesh(const ox::oxTriMesh* mesh, const bool* cancel, float angleDegrees,
                                                  bool straightLineFlags);
    // One set in world coordinates holding every segment of the given sets
    // (null entries skipped), with their occlusion lists and clip data.
    static LineSegmentSet* FuseLineSegmentSets(const std::vector<LineSegmentSet*>& sets);
    // Drops from set every segment whose end points (either order) match a
    // segment of other, in model positions.
    static void RemoveCommonSegments(LineSegmentSet* set, const LineSegmentSet* other);
    // The pieces of every segment inside the view volume and not hidden.
    static LineSegmentSet* BakeVisibleSegments(const LineSegmentSet* set);
    // Welds equal positions and chains the segments head to tail.
    static LineSegmentSet* BuildPolylines(const LineSegmentSet* set);

private:
    std::unique_ptr<uint32_t[]> mStraightLineFlags;
    std::vector<std::vector<RationalInterval>> mOcclusionIntervals;
    std::vector<tClipData> mClipData;
};

} // namespace ctr
