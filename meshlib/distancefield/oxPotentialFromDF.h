#pragma once

#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/dualoctree/oxPotentialField.h"

namespace ox {

// A distance field seen by the dual octree: the potential is the distance to
// the mesh minus the offset, the gradient the unit vector away from the
// nearest surface point. Lives on its creator's stack for one remeshing or
// one projection.
class OX_MESHLIB_API oxSurfacicDistanceField::tPotentialFromDF : public oxDualOctree::oxPotentialFieldInterface {
public:
    // nearestTriangles, when given, receives every batch sample's nearest
    // triangle and must hold the sample count rounded up to four.
    tPotentialFromDF(const oxSurfacicDistanceField* field, float targetPotential, unsigned* nearestTriangles = nullptr)
        : oxPotentialFieldInterface(targetPotential), mField(field), mNearestTriangles(nearestTriangles)
    {}

    // Exact: no search radius.
    float samplePotentialAndGradient(const Vec3& point, Vec3& gradient) const override;
    // One shared traversal for all samples, pruned per group of four samples
    // and per sample by the distances found so far (batches above 256 samples:
    // by the query box grown by the largest of them).
    void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, unsigned count, const oxBBox& box,
                                         float* values, tSOAMultipleVector3f& gradients) const override;
    // Whether a triangle comes within the offset of the box.
    bool isosurfaceInsideBBox(const oxBBox& box) const override;
    // Samples origin + parameters[i] * direction (parameters ascending): each
    // gets the parameter distance to the nearest place where the line enters
    // or leaves the offset shell. A sample whose incoming value is not
    // positive is skipped and gets +inf (the lowest bit of its parameter
    // records that). values are the potentials, in and out.
    void multiSamplePotentialAndGradientAlongLine(const Vec3& origin, const Vec3& direction, unsigned count,
                                                  float* values, float* parameters,
                                                  tSOAMultipleVector3f& gradients) const override;

private:
    static constexpr unsigned kSeedCapacity = 8;

    const oxSurfacicDistanceField* mField;
    unsigned* mNearestTriangles;
    // Nearest triangles of the last batch, tried first by the next one: the
    // adapter serves one caller at a time.
    mutable unsigned mSeeds[kSeedCapacity] = {};
    mutable unsigned mSeedCount = 0;
    // Each sample's nearest triangle in the last batch: consecutive batches
    // hold neighbouring points in the same order (sibling cells, the steps of
    // a root search), so a group's last winners bound it tightly at once.
    static constexpr unsigned kLastWinnerCapacity = 256;
    mutable unsigned mLastWinners[kLastWinnerCapacity];
    mutable unsigned mLastWinnerCount = 0;
    // The last single query's nearest triangle, tried first by the next one.
    mutable unsigned mSingleSeed = 0xFFFFFFFFu;
};

} // namespace ox
