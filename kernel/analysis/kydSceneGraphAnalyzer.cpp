/*
 * Decides once per frame whether the scene has to be analysed again, and turns the tree into a
 * visible set, a depth range and counts. updateController reads the dirty bits, puts the camera
 * into the shared JobContext and calls treatSpatialJobs, which adds the remaining settings and so
 * needs the camera first. That method tries analyseCopy on the flat copy and otherwise walks the
 * tree on the pool, then merges the workers' lists on the calling thread. Both ways end in
 * storeStatistics, and updateController finally fits the near and far planes.
 */
#include "kernel/analysis/kydSceneGraphAnalyzer.h"

#include "kernel/analysis/detail/kydFlatScene.h"
#include "kernel/analysis/detail/kydSceneJobWorker.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/SingleLODPolicy.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "system/ConcurrentPool.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace kyd {

namespace {

// Scene dirty bits that ask for a new analysis.
constexpr uint32_t kCameraOrCullingBits = 0x14;
constexpr uint32_t kGeometryBits = 0x1009;
// Kept apart from the geometry bits because it is also passed on as applyStates, which rules out
// reading the copy.
constexpr uint32_t kInstanceStatesBit = 0x1000000;

// The usage report keeps its counters as 32-bit values in 64-bit integers.
void reportCount(ActivityReport& report, const char* key, uint64_t value)
{
    ox::oxVariantMapImpl& session = report.getMap(true);
    const auto found = session.find(key);
    // Only an integer entry that exists already is updated; a missing key is not added.
    if (found == session.end() || found->second.getType() != ox::oxVariant::INTEGER)
        return;
    // Only the low 32 bits survive, read as signed: 3000000000 is stored as -1294967296.
    found->second = ox::oxVariant(int64_t(int32_t(uint32_t(value))));
}

// What the copy of the tree below scene depends on, as it stands.
detail::FlatScene::Stamp currentStamp(const oxDMIApplication* application, const detail::JobContext& context,
                                      const ox::oxSpatial* scene)
{
    const oxDMManager* manager = application ? application->getDMManager() : nullptr;
    const oxDMDatabase* database = manager ? &manager->getDatabase() : nullptr;
    return detail::FlatScene::currentStamp(scene, context, database, database ? database->getInstanceRevision() : 0);
}

} // namespace

// Adds field by field, so the workers' counts can be merged in any order. A new counter has to be
// added here by hand, while the defaulted comparison picks it up by itself.
kydSceneStatistics& kydSceneStatistics::operator+=(const kydSceneStatistics& other)
{
    leafInstanceCount += other.leafInstanceCount;
    triangleCount += other.triangleCount;
    selectedInstanceCount += other.selectedInstanceCount;
    displayedInstanceCount += other.displayedInstanceCount;
    displayedTriangleCount += other.displayedTriangleCount;
    displayedSimplifiedTriangleCount += other.displayedSimplifiedTriangleCount;
    simplifiedInstanceCount += other.simplifiedInstanceCount;
    selectedTriangleCount += other.selectedTriangleCount;
    return *this;
}

kydSceneGraphAnalyzer::kydSceneGraphAnalyzer(oxDMIApplication* application)
    : mApplication(application), mContext(std::make_shared<detail::JobContext>()),
      mJobWorker(std::make_unique<detail::JobWorker>(mContext)), mFlatScene(std::make_unique<detail::FlatScene>())
{}

// Defined here because the header only declares JobWorker and FlatScene, and unique_ptr needs the
// complete types to delete them.
kydSceneGraphAnalyzer::~kydSceneGraphAnalyzer() = default;

void kydSceneGraphAnalyzer::getSceneStats(uint64_t& leafInstances, uint64_t& shownInstances,
                                          uint64_t& selectedInstances, uint64_t& triangles,
                                          uint64_t& shownTriangles, uint64_t& selectedTriangles,
                                          bool simplified) const
{
    leafInstances = mStatistics.leafInstanceCount;
    shownInstances = simplified ? mStatistics.simplifiedInstanceCount : mStatistics.displayedInstanceCount;
    selectedInstances = mStatistics.selectedInstanceCount;
    triangles = mStatistics.triangleCount;
    shownTriangles = simplified ? mStatistics.displayedSimplifiedTriangleCount : mStatistics.displayedTriangleCount;
    selectedTriangles = mStatistics.selectedTriangleCount;
}

// Unlike storeStatistics, this signals even when the counts are equal and leaves the activity
// report alone.
void kydSceneGraphAnalyzer::publishStatistics(const Statistics& statistics)
{
    mStatistics = statistics;
    emit sceneStatsChanged();
}

void kydSceneGraphAnalyzer::clearController()
{
    mVisibleSet.clear();
    mForceUpdate = true;
}

void kydSceneGraphAnalyzer::setControllerEnabled(bool enabled)
{
    oxGenericControllerInterface::setControllerEnabled(enabled);
    clearController();
}

void kydSceneGraphAnalyzer::setXRayEnabled(bool enabled)
{
    if (enabled == mXRayEnabled)
        return;
    mXRayEnabled = enabled;
    if (!enabled && mApplication && mApplication->getDMRenderer())
        mApplication->getDMRenderer()->resetXRay();
}

void kydSceneGraphAnalyzer::updateController(ox::oxGenericRenderingContext*)
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (!engine)
        return;
    const ox::oxCamera* camera = engine->getCamera();
    ox::oxSpatial* scene = engine->getScene();
    if (!camera || !scene)
        return;

    const uint32_t flags = scene->getDirtinessFlags();
    // Any one of the bits is enough: 0x4 lies in the camera mask and asks for an analysis, 0x2
    // lies in no mask and does not. Culling mode 1 on the scene overrules both the bits and a
    // forced update.
    const bool needed = ((flags & (kCameraOrCullingBits | kGeometryBits | kInstanceStatesBit)) != 0 || mForceUpdate) &&
                        scene->getCullingMode() != 1;
    const int level = engine->getStatCollector() ? int(engine->getStatCollector()->getInfoLevel()) : 0;
    // The comparison with the last frame grants one more analysis after the changes stop: a
    // changed frame runs with true, the first quiet one runs because false differs from true, and
    // the next is skipped. That extra run is what lets analyseCopy find the tree unchanged since
    // the walk. An info level above 2 analyses every frame.
    if (needed || needed != mLastUpdateNeeded || level > 2) {
        mLastUpdateNeeded = needed;
        mForceUpdate = false;
        const bool xRay =
            mXRayEnabled && (flags & (kCameraOrCullingBits | kGeometryBits)) != 0 && camera->isPerspective();
        // The range starts out inverted, nearest above farthest. treatSpatialJobs can return
        // without setting it, and fitDepthRange then receives these values.
        mVisibleSet.clear();
        mNearest = FLT_MAX;
        mFarthest = 0.0f;
        detail::JobContext& context = *mContext;
        context.camera = camera;
        context.eye = camera->GetLocation();
        context.direction = camera->GetDVector();
        // The depth of a point p along the view is p.Dot(direction) minus this constant. With the
        // eye at (0, 0, 5) looking along (0, 0, -1) the constant is -5, and the origin lies at 0 +
        // 5 = 5.
        context.planeConstant = context.eye.Dot(context.direction);
        // The radius follows the far plane as it stands before this frame's fit: a far distance of
        // 1000 gives 20.
        context.xRaySphere = Wm4::Sphere3<float>(context.eye, camera->GetDMax() / 50.0f);

        bool changed = false;
        treatSpatialJobs(scene, xRay, (flags & kInstanceStatesBit) != 0, false, changed);
        if (changed)
            scene->setDirty(512, false, false);

        float nearest = 0.0f;
        float farthest = 0.0f;
        detail::fitDepthRange(mNearest, mFarthest, camera->GetDMax(), nearest, farthest);
        if (nearest != camera->GetDMin() || farthest != camera->GetDMax())
            engine->setCameraNearFar(nearest, farthest, true);
    }
    // Level 3 also forces the analysis above, so the size is this frame's.
    if (level == 3)
        mStats = "Visible set size : " + std::to_string(mVisibleSet.size());
}

// Completes the context, then takes the result from the copy or from a walk of the tree. The
// workers only record culling and level changes; these are applied to the nodes here, after the
// pool has finished.
void kydSceneGraphAnalyzer::treatSpatialJobs(ox::oxSpatial* scene, bool xRay, bool applyStates, bool selected,
                                             bool& changed)
{
    changed = false;
    ox::ConcurrentPool* pool = ox::concurrent::GetConcurrentPoolPointer();
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (!pool || !scene || !engine)
        return;

    detail::JobContext& context = *mContext;
    context.applyStates = applyStates;
    // An engine was found, so mApplication and renderer cannot be null from here on.
    context.states = &mApplication->getInstanceState();
    context.instances = manager ? &manager->getDatabase().getInstanceDataMap() : nullptr;
    context.lodPolicy = mLodPolicy;
    context.simplifiedView = mLodPolicy && mLodPolicy->getTargetLOD() == 1;
    context.visibleSpace = int(renderer->getVisibleSpace());
    context.softwareEngine = renderer->getEngineType() == oxDMRenderer::SoftwareEngine;
    int width = 0;
    int height = 0;
    engine->getViewport(width, height);
    // Stays at this value when there is no camera or the viewport is empty, which also avoids
    // dividing by zero.
    context.sizeThreshold = FLT_MAX;
    context.isPerspective = context.camera && context.camera->isPerspective();
    if (width > 0 && height > 0 && context.camera) {
        const ox::oxCamera& camera = *context.camera;
        // A pixel of the near plane spans the up extent over the view's
        // height and the right extent over its width.
        const float up = (camera.GetUMax() - camera.GetUMin()) / float(height);
        const float right = (camera.GetRMax() - camera.GetRMin()) / float(width);
        // The squared ratio of distance to size at which an object spans one pixel diagonal in
        // perspective. With a near distance of 1 and pixels of 0.001 by 0.001 it is 1 / 0.000002 =
        // 500000, so an object one unit across reaches that size at a distance of about 707.
        context.sizeThreshold = camera.GetDMin() * camera.GetDMin() / (up * up + right * right);
    }

    uint32_t rootFlags = detail::SpatialContent::ApplyStates;
    if (xRay)
        rootFlags |= detail::SpatialContent::XRay;
    if (selected)
        rootFlags |= detail::SpatialContent::Selected;
    // The copy leaves the states out: a frame that applies them walks.
    mAnalysedCopy = !applyStates && !selected && analyseCopy(scene, xRay, pool, changed);
    // analyseCopy has already stored the visible set, the depth range and the statistics.
    if (mAnalysedCopy)
        return;

    ++context.walk;
    std::vector<detail::SpatialContent*> jobs{new detail::SpatialContent{scene, rootFlags}};
    pool->execute(jobs, *mJobWorker);

    const detail::IntermediateResult& result = mJobWorker->getResult();
    mNearest = result.nearest;
    mFarthest = result.farthest;
    changed = result.changed;
    if (result.dirty)
        scene->setDirty(1, false, false);

    detail::SceneCounters counters;
    // Workers that sat out this walk are skipped, as their lists and counts could stem from an
    // earlier one.
    for (detail::JobWorker* worker : mJobWorker->getWorkers()) {
        if (!worker->tookPartInLastWalk())
            continue;
        // The first list is taken over whole: one thread's walk is never copied.
        if (mVisibleSet.empty())
            worker->takeVisible(mVisibleSet);
        else
            mVisibleSet.insert(mVisibleSet.end(), worker->getVisible().begin(), worker->getVisible().end());
        for (const detail::CullingChange& change : worker->getCullingChanges()) {
            change.spatial->setCullingMode(change.mode);
            change.spatial->setDirty(1, true, false);
        }
        // The chosen level is not used here; the call is made for its effect on the node.
        for (ox::oxLODNode* node : worker->getLevelChanges()) {
            ox::oxSpatial* chosen = nullptr;
            node->computeVisibleLOD(context.camera, context.lodPolicy, chosen);
        }
        counters += worker->getCounters();
    }
    storeStatistics(counters);
    // Taken after the culling and level changes above, so that the next frame is compared with the
    // tree as they left it.
    mFlatScene->noteWalked(currentStamp(mApplication, context, scene));
}

void kydSceneGraphAnalyzer::copyTree(ox::oxSpatial* scene, ox::ConcurrentPool* pool, int64_t fixedLevel)
{
    detail::FlatScene& copy = *mFlatScene;
    detail::JobContext& context = *mContext;
    // With 8 pool workers and 3 known job workers this gives 9 slots. Above kMaxSlots the copy is
    // made on the calling thread alone.
    const size_t slotCount = pool ? std::max<size_t>(mJobWorker->getWorkers().size(), pool->getWorkerCount()) + 1 : 0;
    const bool parallel = pool && slotCount <= detail::FlatScene::kMaxSlots;
    // The drawable leaves are about the leaf instances.
    copy.beginCopy(fixedLevel, std::max<size_t>(copy.getLeafCount(), mStatistics.leafInstanceCount),
                   parallel ? pool->getWorkerCount() : 1);
    if (!parallel) {
        mJobWorker->copyTree(scene, copy);
        copy.endCopy(mJobWorker->getCounters());
        return;
    }
    ++context.walk;
    // Set only while the copying jobs run; it must be null again before the next walk, which
    // shares this context.
    context.copy = &copy;
    std::vector<detail::SpatialContent*> jobs{new detail::SpatialContent{scene, detail::SpatialContent::ApplyStates}};
    pool->execute(jobs, *mJobWorker);
    context.copy = nullptr;
    detail::SceneCounters counters;
    for (const detail::JobWorker* worker : mJobWorker->getWorkers())
        if (worker->tookPartInLastWalk())
            counters += worker->getCounters();
    copy.endCopy(counters);
}

// A tree that stands still passes through three stages: the first frame walks it and notes the
// stamp, the second finds the stamp unchanged and takes the copy, and later ones read the copy
// directly. Any difference in the stamp leads back to a walk.
bool kydSceneGraphAnalyzer::analyseCopy(ox::oxSpatial* scene, bool xRay, ox::ConcurrentPool* pool, bool& changed)
{
    detail::JobContext& context = *mContext;
    const detail::FlatScene::Stamp stamp = currentStamp(mApplication, context, scene);
    detail::FlatScene& copy = *mFlatScene;
    if (!copy.holds(stamp)) {
        if (!copy.unchangedSinceWalk(stamp))
            return false;
        copyTree(scene, pool, stamp.fixedLevel);
        // The stamp is computed afresh, so it describes the tree as it stands after copying.
        copy.setStamp(currentStamp(mApplication, context, scene));
    }

    const detail::IntermediateResult result = copy.runFrame(context, xRay, pool, mVisibleSet, mLevelChanges);
    mNearest = result.nearest;
    mFarthest = result.farthest;
    changed = result.changed;
    for (ox::oxLODNode* node : mLevelChanges) {
        ox::oxSpatial* chosen = nullptr;
        node->computeVisibleLOD(context.camera, context.lodPolicy, chosen);
    }
    // The calls above may have moved the choice revision; without this the copy could look
    // outdated through its own choices.
    if (!mLevelChanges.empty())
        copy.takeChoices(ox::oxLODNode::getChoiceRevision());
    storeStatistics(copy.getCounters());
    return true;
}

// Needs a non-null mApplication, which treatSpatialJobs ensures by returning early when there is
// no engine.
void kydSceneGraphAnalyzer::storeStatistics(const Statistics& statistics)
{
    // Equal counts end here, so a still scene neither rewrites the report nor signals listeners.
    if (statistics == mStatistics)
        return;
    // Stored before the signal, so a listener that asks for the statistics gets the new ones.
    mStatistics = statistics;
    ActivityReport& report = mApplication->editActivityReport();
    reportCount(report, "loadedgeometry", statistics.leafInstanceCount);
    reportCount(report, "loadedpolygon", statistics.triangleCount);
    emit sceneStatsChanged();
}

} // namespace kyd
