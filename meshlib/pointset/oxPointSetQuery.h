#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/pointset/oxPointSetProcessing.h"

#include "platform/wm4/Wm4Vector3.h"

#include <memory>

namespace ox {

class oxVertexBuffer;

// An oriented point set (positions, normals, one influence radius per point
// in the point-size channel) prepared for moving-least-squares work:
// centred and scaled into [-1, 1]^3, reordered along the hierarchy's Morton
// order, with neighbour lists and radii. Preparation rewrites the caller's
// buffer in place; the queries are const and allocate nothing.
class OX_MESHLIB_API oxPointSetQuery {
public:
    using oxMiniBVH = oxPointSetProcessing::oxMiniBVH;
    using KNN = oxPointSetProcessing::KNN;
    using Vector3 = Wm4::Vector3<float>;

    static constexpr unsigned kNoVertex = 0xFFFFFFFFu;

    // A hierarchy and neighbour table already built for this buffer, owned
    // by the caller and shared by copies.
    oxPointSetQuery(oxVertexBuffer* points, oxMiniBVH* bvh, KNN* knn);
    // A raw buffer: the query makes its own hierarchy and table (shared by
    // its copies) when it is prepared.
    explicit oxPointSetQuery(oxVertexBuffer* points);
    oxPointSetQuery(const oxPointSetQuery& other);
    oxPointSetQuery(oxPointSetQuery&& other) noexcept;
    oxPointSetQuery& operator=(const oxPointSetQuery& other);
    oxPointSetQuery& operator=(oxPointSetQuery&& other) noexcept;
    ~oxPointSetQuery();

    // The current buffer: after computePointRadii it may be one the query
    // made to hold the radii.
    const oxVertexBuffer* getVertices() const { return mPoints; }
    float getDensityToRadiusRatio() const { return mDensityToRadiusRatio; }
    // Original position = centre + scale * prepared position.
    const Vector3& getCentre() const { return mCentre; }
    float getScale() const { return mScale; }
    const oxMiniBVH* getBVH() const { return mBvh; }
    const KNN* getKNN() const { return mKnn; }

    // Prepares the set: acceleration structure when needed, a point-size
    // channel when the buffer has none (positions and normals copied, the
    // other channels zero), radii from the neighbour lists and node boxes
    // from the radii. Every query needs it first.
    void computePointRadii();

    // Index of the point nearest to `point` other than `excluded`; the first
    // met in the hierarchy's order on equal distances; 0 when none qualifies.
    unsigned getNearestVertex(const Vector3& point, unsigned excluded) const;
    // Points strictly inside the sphere.
    unsigned getNoPointsInSphere(const Vector3& centre, float radius) const;

private:
    void computeAccelerationStructure();
    // No search adapts to the local density yet: the estimate is 0.
    float estimateLocalDensity(unsigned index, float radius) const
    {
        (void)index;
        (void)radius;
        return 0.0f;
    }
    void release();

    oxVertexBuffer* mPoints = nullptr;
    oxMiniBVH* mBvh = nullptr;
    KNN* mKnn = nullptr;
    Vector3 mCentre{0.0f, 0.0f, 0.0f};
    float mScale = 1.0f;
    float mDensityToRadiusRatio = 4.0f;
    bool mDirty = false;
    // Set when the query made the hierarchy and table itself.
    std::shared_ptr<oxMiniBVH> mOwnedBvh;
    std::shared_ptr<KNN> mOwnedKnn;
};

} // namespace ox
