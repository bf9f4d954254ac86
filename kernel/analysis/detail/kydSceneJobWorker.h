#pragma once

#include "kernel/analysis/kydSceneStatistics.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"

#include "platform/wm4/Wm4Sphere3.h"
#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/bounds/oxCuller.h"
#include "system/ConcurrentPool.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class oxBoundingVolume;
class oxCamera;
class oxLODNode;
class oxRenderableSpatial;
class oxRtti;
class oxLODPolicy;
class oxSpatial;
} // namespace ox

namespace kyd::detail {

// One node to analyse with what its ancestors pass down.
struct SpatialContent {
    enum Flags : uint32_t {
        XRay = 1,        // test against the x-ray sphere in this walk
        Selected = 2,    // an ancestor instance is selected
        Hidden = 4,      // an ancestor is hidden
        ApplyStates = 8, // write the instance states into the nodes
        // Side plane i wholly contains an ancestor's bound (bit SideInside << i).
        SideInside = 16,
        SideInsideMask = 16 * 0xF,
        // An ancestor's bound lies wholly outside a side plane.
        SideOutside = 256,
    };
    ox::oxSpatial* spatial = nullptr;
    uint32_t flags = 0;
};

struct IntermediateResult {
    float nearest = FLT_MAX;
    float farthest = 0.0f;
    bool changed = false; // an x-ray mark changed
    bool dirty = false;   // a culling mode changed
};

using SceneCounters = kydSceneStatistics;

// What every worker of one analysis reads; filled on the GUI thread before
// the walk and not changed during it.
struct JobContext {
    const DMUChunkVector<InstanceData>* instances = nullptr;
    const ox::oxCamera* camera = nullptr;
    Wm4::Vector3<float> eye = Wm4::Vector3<float>::ZERO;
    Wm4::Vector3<float> direction = Wm4::Vector3<float>::UNIT_Z;
    float planeConstant = 0.0f; // dot(eye, direction)
    const ox::oxLODPolicy* lodPolicy = nullptr;
    bool simplifiedView = false;
    Wm4::Sphere3<float> xRaySphere;
    const std::vector<uint64_t>* states = nullptr;
    int visibleSpace = 0;
    bool softwareEngine = false;
    bool applyStates = false;
    // Squared near distance over the squared pixel diagonal on the near plane.
    float sizeThreshold = FLT_MAX;
    // Counts the walks: a copy kept from a larger pool took no part in this one.
    uint64_t walk = 0;
};

// The near and far distances for the depths found by a walk (nearest is
// FLT_MAX and farthest 0 when nothing was visible): 0.01 and 1 when nothing
// was, the camera's far for an infinite far, and far / 500 for a near at the
// camera or an infinite one.
void fitDepthRange(float nearest, float farthest, float cameraFar, float& nearOut, float& farOut);

// A culling mode a worker decided; stored on the GUI thread after the walk,
// because setting it marks every ancestor, which other workers read.
struct CullingChange {
    ox::oxSpatial* spatial = nullptr;
    int mode = 0;
};

// The parallel walk of the scene analyser. The root worker stays on the GUI
// thread; the pool makes one copy per pool thread, and each copy keeps its
// own culler, lists and counters, so that nothing but the nodes of its own
// jobs is written during a walk.
class JobWorker : public ox::ConcurrentPool::WalkSolverInterface<SpatialContent, IntermediateResult, JobWorker> {
public:
    explicit JobWorker(std::shared_ptr<JobContext> context);
    // A pool thread's copy: shares the root's context and joins its list.
    JobWorker(const JobWorker& root);
    ~JobWorker() override;

    void visit(const SpatialContent& content, std::vector<SpatialContent>& stack, IntermediateResult& result);
    static void combineResult(IntermediateResult& combined, const IntermediateResult& part);
    void prepareSolve() override;

    JobContext& editContext() { return *mJobContext; }
    // The copies of the root, in the order they were made.
    const std::vector<JobWorker*>& getWorkers() const { return *mWorkers; }

    const std::vector<ox::oxRenderableSpatial*>& getVisible() const { return mVisible; }
    const std::vector<CullingChange>& getCullingChanges() const { return mCullingChanges; }
    // Level-of-detail nodes whose chosen level differs from the one they show.
    const std::vector<ox::oxLODNode*>& getLevelChanges() const { return mLevelChanges; }
    const SceneCounters& getCounters() const { return mCounters; }
    // Whether this copy took part in the last walk.
    bool tookPartInLastWalk() const { return mWalk == mJobContext->walk; }

    // Moves this worker's visible list out, leaving it empty.
    void takeVisible(std::vector<ox::oxRenderableSpatial*>& into) { into.swap(mVisible); }

private:
    // A side plane of the frustum with the absolute values of its normal, so
    // that a box is tested without recomputing them per node.
    struct SidePlane {
        float normal[3];
        float absNormal[3];
        float constant;
    };
    // Only the first four planes are remembered for the descendants; any
    // further clip plane is tested at every node.
    static constexpr int kInheritedSidePlanes = 4;

    // The side-plane flags for bound: inherited ones first, then the planes
    // not yet known to contain an ancestor; the answers match whichBoxSide's.
    uint32_t sideFlags(const ox::oxBoundingVolume& bound, uint32_t inherited) const;
    uint32_t stateOf(uint32_t id) const;
    bool isLeafInstance(uint32_t id) const;

    // The answers for the type of the last level met: nearly all levels of
    // a model share one type, and each question walks its chain of bases.
    struct LevelType {
        const ox::oxRtti* type = nullptr;
        bool line = false;
        bool renderable = false;
        bool mesh = false;
    };
    const LevelType& levelType(const ox::oxSpatial& level);
    // Triangles of a level: 0 for anything but a triangle mesh.
    int levelTriangles(const ox::oxSpatial* level);

    std::shared_ptr<JobContext> mJobContext;
    std::shared_ptr<std::vector<JobWorker*>> mWorkers;
    std::unique_ptr<ox::oxCuller> mCuller;
    std::vector<ox::oxRenderableSpatial*> mVisible;
    std::vector<CullingChange> mCullingChanges;
    std::vector<ox::oxLODNode*> mLevelChanges;
    SceneCounters mCounters;
    // Level-1 triangles of every node: summed, never shown.
    uint64_t mSimplifiedTriangleSum = 0;
    LevelType mLevelType;
    SidePlane mSidePlanes[ox::oxCuller::kMaxPlanes] = {};
    int mSidePlaneCount = 0;
    const JobWorker* mParent = nullptr;
    uint64_t mWalk = 0;
};

} // namespace kyd::detail
