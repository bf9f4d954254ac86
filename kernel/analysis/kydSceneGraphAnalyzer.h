#pragma once

#include "kernel/analysis/kydSceneStatistics.h"
#include "kernel/kydKernelApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class ConcurrentPool;
class oxLODNode;
class oxRenderableSpatial;
class oxSpatial;
} // namespace ox

namespace kyd {

class SingleLODPolicy;
class oxDMIApplication;

namespace detail {
class FlatScene;
class JobWorker;
struct JobContext;
} // namespace detail

// Once per changed frame, before drawing: walks the models on the
// process-wide concurrent pool, writes the hidden, ghosted and selected
// states of the instances into the nodes, marks what the x-ray sphere around
// the camera touches, culls, drops objects smaller than about a pixel,
// chooses the level of every level-of-detail node, fits the near and far
// planes to what is visible and counts instances and triangles. Its visible
// set is what the pipeline draws. GUI thread only; the walk itself runs on
// the pool while the GUI thread waits.
class KYD_KERNEL_API kydSceneGraphAnalyzer : public QObject, public ox::oxGenericControllerInterface {
    Q_OBJECT
public:
    using Statistics = kydSceneStatistics;

    explicit kydSceneGraphAnalyzer(oxDMIApplication* application);
    ~kydSceneGraphAnalyzer() override;

    // The frame: the context is not read, the engine is the renderer's.
    void updateController(ox::oxGenericRenderingContext* context) override;
    void clearController() override;
    void setControllerEnabled(bool enabled) override;

    bool isXRayEnabled() const { return mXRayEnabled; }
    // Switching off clears the marks of the models.
    void setXRayEnabled(bool enabled);

    // What the pipeline draws: only renderables, so the occlusion pass can
    // publish the vector itself as the frame's visible set.
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const { return mVisibleSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() { return mVisibleSet; }
    // Not owned.
    void setLODPolicy(SingleLODPolicy* policy) { mLodPolicy = policy; }

    // leaf instances; shown instances (with a simplified level when
    // simplified); selected instances; all triangles; shown triangles (of
    // the simplified level when simplified); selected triangles.
    void getSceneStats(uint64_t& leafInstances, uint64_t& shownInstances, uint64_t& selectedInstances,
                       uint64_t& triangles, uint64_t& shownTriangles, uint64_t& selectedTriangles,
                       bool simplified) const;
    const Statistics& getStatistics() const { return mStatistics; }
    // Takes the counts of a finished analysis and tells the listeners.
    void publishStatistics(const Statistics& statistics);

    oxDMIApplication* getApplication() const { return mApplication; }
    // Whether the last analysis read the copy of the tree that the analyser
    // keeps while the tree stands still, rather than walking the tree.
    bool analysedCopyLastFrame() const { return mAnalysedCopy; }

signals:
    void sceneStatsChanged();

protected:
    // One analysis of the tree below scene into the visible set and the
    // statistics; changed tells that an x-ray mark moved.
    void treatSpatialJobs(ox::oxSpatial* scene, bool xRay, bool applyStates, bool selected, bool& changed);

private:
    void storeStatistics(const Statistics& statistics);
    // The analysis from the copy of the tree when it holds (or, the tree
    // having stood still for a frame, once it was taken again); false,
    // with nothing done, when the tree has to be walked.
    bool analyseCopy(ox::oxSpatial* scene, bool xRay, ox::ConcurrentPool* pool, bool& changed);
    // Copies the tree below scene, on the pool when there is one.
    void copyTree(ox::oxSpatial* scene, ox::ConcurrentPool* pool, int64_t fixedLevel);

    oxDMIApplication* mApplication;
    std::shared_ptr<detail::JobContext> mContext;
    std::unique_ptr<detail::JobWorker> mJobWorker;
    std::unique_ptr<detail::FlatScene> mFlatScene;
    std::vector<ox::oxLODNode*> mLevelChanges;
    SingleLODPolicy* mLodPolicy = nullptr;
    Statistics mStatistics;
    std::vector<ox::oxRenderableSpatial*> mVisibleSet;
    float mNearest = 0.0f;
    float mFarthest = 0.0f;
    bool mXRayEnabled = false;
    bool mForceUpdate = true;
    bool mLastUpdateNeeded = false;
    bool mAnalysedCopy = false;
};

} // namespace kyd
