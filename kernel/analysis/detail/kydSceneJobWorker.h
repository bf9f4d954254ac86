#pragma once

#include "kernel/analysis/kydSceneStatistics.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"

#include "platform/wm4/Wm4Sphere3.h"
#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/bounds/oxCuller.h"
#include "system/ConcurrentPool.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class oxCamera;
class oxLODNode;
class oxRenderableSpatial;
class oxRtti;
class oxLODPolicy;
class oxSpatial;
} // namespace ox

namespace kyd {
class RendererMetaData;
} // namespace kyd

namespace kyd::detail {

// One node to analyse with what its ancestors pass down.
class FlatScene;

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
    // The enclosing group's entry in a walk that copies the tree (FlatScene).
    uint32_t group = 0;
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
    bool isPerspective = false; // the camera's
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
    // Set for a walk that copies the tree instead of culling it.
    FlatScene* copy = nullptr;
};

// The near and far distances for the depths found by a walk (nearest is
// FLT_MAX and farthest 0 when nothing was visible): 0.01 and 1 when nothing
// was, the camera's far for an infinite far, and far / 500 for a near at the
// camera or an infinite one.
void fitDepthRange(float nearest, float farthest, float cameraFar, float& nearOut, float& farOut);

// The side planes of the frustum, with the absolute values of their normals,
// so that a box is tested without recomputing them per node. The near and
// far planes are left out: the analysis is what sets them, and a view that
// once saw nothing (far 1) would otherwise never see a model again.
class SidePlanes {
public:
    void prepare(ox::oxCuller& culler, const ox::oxCamera* camera);

    // The side-plane flags (SpatialContent's) of a box: the inherited ones
    // first, then the planes not yet known to contain an ancestor; the
    // answers match the bound's own box test.
    uint32_t flags(const Wm4::Vector3<float>& center, const Wm4::Vector3<float>& extent, float radius,
                   uint32_t inherited) const
    {
        // An invalid bound straddles every plane, whatever its ancestors showed.
        if (!(radius >= 0.0f && extent[0] >= 0.0f && extent[1] >= 0.0f && extent[2] >= 0.0f))
            return 0;
        // A group's box holds its children's: what it showed holds for them too.
        if (inherited & SpatialContent::SideOutside)
            return inherited & (SpatialContent::SideOutside | SpatialContent::SideInsideMask);
        uint32_t flags = inherited & SpatialContent::SideInsideMask;
        for (int i = 0; i < mCount; ++i) {
            const uint32_t bit = i < kInherited ? uint32_t(SpatialContent::SideInside) << i : 0u;
            if (flags & bit)
                continue;
            // The same sums in the same order as the bound's own box test.
            const Plane& plane = mPlanes[i];
            const float distance = plane.normal[0] * center[0] + plane.normal[1] * center[1] +
                                   plane.normal[2] * center[2] - plane.constant;
            const float reach =
                plane.absNormal[0] * extent[0] + plane.absNormal[1] * extent[1] + plane.absNormal[2] * extent[2];
            if (distance >= reach)
                flags |= bit;
            else if (distance <= -reach)
                return flags | SpatialContent::SideOutside;
        }
        return flags;
    }

private:
    struct Plane {
        float normal[3];
        float absNormal[3];
        float constant;
    };
    // Only the first four planes are remembered for the descendants; any
    // further clip plane is tested at every node.
    static constexpr int kInherited = 4;

    Plane mPlanes[ox::oxCuller::kMaxPlanes] = {};
    int mCount = 0;
};

// What a walk does with a drawable node that passed the side planes: the
// x-ray mark (when xRay and the node may carry one) and the depths of its
// sphere, distance being its centre's from the eye.
void markAndMeasure(const JobContext& context, bool xRay, RendererMetaData* metadata,
                    const Wm4::Vector3<float>& center, float radius, float distance, IntermediateResult& result);

// Whether a drawn level that passed the side planes stays in the visible
// set: lines always (none with the software engine), anything in a parallel
// view, the rest when it spans at least about a pixel.
inline bool keepsLevel(const JobContext& context, bool drawnIsLine, float distance, float radius)
{
    if (context.softwareEngine)
        return !drawnIsLine;
    if (drawnIsLine || !context.camera || !context.isPerspective)
        return true;
    return distance * distance <= context.sizeThreshold * 4.0f * radius * radius;
}

// A culling mode a worker decided; stored on the GUI thread after the walk,
// because setting it marks every ancestor, which other workers read.
struct CullingChange {
    ox::oxSpatial* spatial = nullptr;
    int mode = 0;
};

// The parallel walk of the scene analyser. The root worker only gathers; the
// pool makes one copy per worker (the GUI thread, which submits the walk, is
// one of them), and each copy keeps its own culler, lists and counters, so
// that nothing but the nodes of its own jobs is written during a walk.
class JobWorker : public ox::ConcurrentPool::WalkSolverInterface<SpatialContent, IntermediateResult, JobWorker> {
public:
    explicit JobWorker(std::shared_ptr<JobContext> context);
    // A worker's copy: shares the root's context and joins its list.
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

    // Walks the tree below scene on the calling thread into into: the nodes'
    // counts are this worker's, the drawable leaves and groups go into the
    // copy instead of being culled. The instance states are not applied.
    void copyTree(ox::oxSpatial* scene, FlatScene& into);
    // This worker's part of a copy: 0 for the root, the copies after it.
    uint32_t getSlot() const { return mSlot; }

private:
    uint32_t sideFlags(const ox::oxBoundingVolume& bound, uint32_t inherited) const
    {
        return mSidePlanes.flags(bound.getCenter(), bound.getExtent(), bound.getRadius(), inherited);
    }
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
    SidePlanes mSidePlanes;
    const JobWorker* mParent = nullptr;
    FlatScene* mCopy = nullptr;
    uint32_t mSlot = 0;
    uint64_t mWalk = 0;
};

} // namespace kyd::detail
