#pragma once

#include "measure/oxMeasureApi.h"

#include "addons/bvh/oxGenericBVH.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector2.h"

#include <cstdint>
#include <memory>

namespace ctr {
class LineSegmentSet;
}

namespace ox {

class oxCamera;
class oxIndexBuffer;
class oxLine;
class oxMeasureThread;
class oxSingleFeature;
class oxTriMesh;
class oxVertexBuffer;

// The measurable edges of one triangle mesh: its crease edges chained into
// polylines and cut into straight-line and arc features (lines first, then
// arcs, then the leftover segments that belong to no feature), with a
// hierarchy over the features for picking.
//
// A feature index is the feature number in bits 0-29, bit 31 for its start
// point, bit 30 for its end point, 0xFFFFFFFF for nothing.
//
// Filled once on a measure worker, read-only afterwards; reference counted
// with a plain counter on the GUI thread.
class OX_MEASURE_API oxEdgeFeaturesData {
public:
    static constexpr std::uint32_t kNothing = 0xFFFFFFFFu;
    static constexpr std::uint32_t kStartPoint = 0x80000000u;
    static constexpr std::uint32_t kEndPoint = 0x40000000u;
    static constexpr std::uint32_t kFeatureMask = 0x3FFFFFFFu;

    oxEdgeFeaturesData();
    oxEdgeFeaturesData(const oxEdgeFeaturesData&) = delete;
    oxEdgeFeaturesData& operator=(const oxEdgeFeaturesData&) = delete;
    ~oxEdgeFeaturesData();

    void IncrementReferences() const { ++mReferences; }
    void DecrementReferences() const;
    std::int32_t GetReferences() const { return mReferences; }

    std::uint32_t getNbFeatures() const { return mLines + mArcs; }
    std::uint32_t getNbLines() const { return mLines; }
    std::uint32_t getNbArcs() const { return mArcs; }
    // The polylines must exist.
    oxVertexBuffer* getLineVertexBuffer() const;
    oxIndexBuffer* getLineIndexBuffer() const;
    bool hasPolylines() const { return mPolylines.get() != nullptr; }
    // No check: feature must be below getNbFeatures().
    void getIndexPosition(unsigned feature, unsigned& first, unsigned& end) const
    {
        first = mOffsets[feature];
        end = mOffsets[feature + 1];
    }
    const oxGenericTransformation<float>& getWorldInverse() const { return mWorldInverse; }
    const oxGenericBVH& getBVH() const { return mBVH; }

    // The feature under the screen position (tolerance pixels, origin at the
    // bottom left) nearer than *depth, which it then lowers; end points win
    // over their feature.
    std::uint32_t pickFeature(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                              const Wm4::Vector2<float>& screenPosition, const oxGenericTransformation<float>& T,
                              float tolerance, float* depth) const;
    // A new, unreferenced feature for an index, or null (out of range, or an
    // arc whose refit fails).
    oxSingleFeature* getFeature(unsigned index) const;
    // All polylines as one line set under T * W, or null when there are none
    // or T's shape is not the one the data was extracted under.
    oxLine* createFeaturesRepresentation(const oxGenericTransformation<float>& T) const;
    std::uint64_t getCPUSize() const;

protected:
    friend class oxMeasureThread;

    bool computeEdgeFeatures(const oxTriMesh* mesh, bool* cancel, float creaseAngle);
    // The crease edges (angle in degrees) of the triangles under T, classified.
    // False without crease edges or when cancelled; nothing is installed then.
    bool computeEdgeFeatures(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                             const oxGenericTransformation<float>& T, bool* cancel, float creaseAngle);
    bool computeFeaturesBVH(bool* cancel);
    void setWorldInverse(const oxGenericTransformation<float>& W) { mWorldInverse = W; }
    // Installs classified polylines (segment pairs over the positions).
    bool installChains(const std::vector<Wm4::Vector3<float>>& positions, const std::vector<std::uint32_t>& segments,
                       const std::vector<bool>& straight, bool* cancel);

private:
    std::unique_ptr<std::uint32_t[]> mOffsets;
    oxGenericTransformation<float> mWorldInverse;
    oxGenericBVH mBVH;
    oxPointer<ctr::LineSegmentSet> mPolylines;
    mutable std::int32_t mReferences = 0;
    std::uint32_t mLines = 0;
    std::uint32_t mArcs = 0;
};

} // namespace ox
