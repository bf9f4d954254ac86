#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "system/oxProgressNotifier.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxTriMesh;
class oxCrossFieldTestAccess;

// A smooth cross field over a triangle mesh: per triangle an angle about its
// normal, measured from the unit vector of its first edge, that places one of
// four directions a quarter turn apart. Where the surface is clearly curved
// one way the field follows the principal directions; elsewhere it turns as
// little as possible. compute() also finds the singular vertices, moves them
// where the field gets smoother, cuts the mesh along a graph through them and
// combs the angles off the cut so that neighbours agree without quarter-turn
// offsets. The mesh is the caller's and must outlive the field; the field
// holds no reference on it.
class OX_MESHLIB_API oxCrossField : public oxProgressMonitorable {
public:
    using Vector3 = Wm4::Vector3<float>;

    // A null mesh leaves everything empty and compute() without effect.
    explicit oxCrossField(const oxTriMesh* mesh);
    oxCrossField(const oxCrossField& other);
    oxCrossField(oxCrossField&& other) noexcept;
    oxCrossField& operator=(const oxCrossField& other);
    oxCrossField& operator=(oxCrossField&& other) noexcept;
    ~oxCrossField();

    // For the next compute(): a vertex constrains the field when its stronger
    // curvature exceeds both curvature / extent and (1 + anisotropy) times
    // its weaker one.
    void setCurvatureConstraintThresholds(float curvatureThreshold, float anisotropyThreshold);

    // Recomputes everything from the mesh; a second run overwrites the first.
    void compute();
    // The last compute() refused its mesh (a corner past its vertices) or
    // could not solve its smoothing system, with a WARNING record: the
    // angles are then no field to follow (those the curvature set and
    // +infinity elsewhere).
    [[nodiscard]] bool failed() const { return mFailed; }

    // Valid after compute(); indices are not checked.
    const oxTriMesh* getMesh() const { return mMesh; }
    const Vector3& getTriangleBasis(unsigned t) const { return mTriangleBases[t]; }
    float getTriangleAngle(unsigned t) const { return mTriangleAngles[t]; }
    // Ascending vertex indices.
    const std::vector<uint32_t>& getSingularVertices() const { return mSingularVertices; }
    // One bit per edge of the mesh's edge table, in its order.
    const std::vector<bool>& getCutGraph() const { return mCutGraph; }

    // Callers may ask for the mesh to be moved towards its field; the mesh
    // is the caller's and stays as it is, so the field stays valid for it.
    void optimiseMeshToCrossField() {}

private:
    friend class oxCrossFieldTestAccess;
    struct tComputeData;

    void init();
    void computeConstraints();
    void createAndSolveSystem();
    void computeSingularVertices();
    // Per vertex, the signed quarter turns of the field around it, before
    // whole turns are taken off.
    std::vector<float> vertexQuarterTurnSums() const;
    void refineSingularities();
    void computeCutGraph();
    void computeSpanningTreeCut();
    void connectSingularitiesToCut(float diagonal);
    bool connectNearestSingularity(float diagonal);
    void propagateOrientation();
    void clean();

    tComputeData* mComputeData = nullptr;
    uint32_t mNoVertices = 0;
    uint32_t mNoTriangles = 0;
    float mCurvatureThreshold = 3.0f;
    float mAnisotropyThreshold = 0.8f;
    const oxTriMesh* mMesh = nullptr;
    std::vector<Vector3> mTriangleBases;
    // +infinity marks an angle not yet set while compute() runs.
    std::vector<float> mTriangleAngles;
    std::vector<uint32_t> mSingularVertices;
    // Whole numbers of quarter turns across each interior edge.
    std::vector<float> mEdgePeriods;
    std::vector<bool> mCutGraph;
    bool mFailed = false;
};

// The angle by which a direction turns when carried from one triangle to its
// neighbour across their common edge PA-PB: a direction at angle a from the
// first basis B0 (about N0) lies at a + result from B1 (about N1). In
// [-pi, pi].
OX_MESHLIB_API float edgeTransportAngle(const Wm4::Vector3<float>& n0, const Wm4::Vector3<float>& n1,
                                        const Wm4::Vector3<float>& pa, const Wm4::Vector3<float>& pb,
                                        const Wm4::Vector3<float>& b0, const Wm4::Vector3<float>& b1);

// The number k of quarter turns (0 to 3) that brings angle + k pi/2 nearest,
// on the unit circle, to reference + offset; the first k on a tie. The
// squared chord to that target is written to squaredDistance.
OX_MESHLIB_API unsigned bestQuarterTurn(float reference, float angle, float offset, float& squaredDistance);

} // namespace ox
