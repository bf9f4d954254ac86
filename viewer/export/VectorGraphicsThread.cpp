/*
 * Hands one job back and forth between the GUI thread and the worker that finds the lines. The job
 * has no lock: mBusy alone tells whose turn it is, and the release store that ends run pairs with
 * the acquire load in isIdle, so whoever reads idle also sees the complete results. A cycle is
 * setInput, startIfIdle, the termination signal, takeResults.
 */
#include "viewer/export/VectorGraphicsThread.h"

#include "contouring/features/GeometricFeatures.h"
#include "contouring/features/GeometricFeaturesGenerator.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "system/oxProgressNotifier.h"

namespace kyd {

struct VectorFeaturesJob {
    ctr::GeometricFeaturesGenerator generator;
    std::vector<ctr::GeometricFeatures> results;
    VectorGraphicsThread::MeshClusters meshClusters;
    VectorGraphicsThread::MeshClusters faceClusters;
    ctr::DiscreteProjectionSpace projectionSpace;
    ox::oxProgressNotifierInterface* notifier = nullptr;
};

namespace {

// Swaps a set for its baked visible segments; a null set, or a null or identical return, leaves it
// as it was.
void bakeVisible(ox::oxPointer<ctr::LineSegmentSet>& set)
{
    if (!set)
        return;
    ctr::LineSegmentSet* visible = ctr::LineSegmentSet::BakeVisibleSegments(set.get());
    if (visible && visible != set.get())
        set = visible;
}

} // namespace

VectorGraphicsThread::VectorGraphicsThread() : QThread(nullptr), mJob(std::make_unique<VectorFeaturesJob>())
{}

VectorGraphicsThread::~VectorGraphicsThread()
{
    // The job is a member and dies before the QThread base does, so run must have returned by now.
    wait();
}

bool VectorGraphicsThread::setInput(MeshClusters& meshes, MeshClusters* faces,
                                    const ctr::DiscreteProjectionSpace& space,
                                    ox::oxProgressNotifierInterface* notifier)
{
    if (!isIdle())
        return false;
    // A swap, so the caller gets back the clusters of the run before.
    mJob->meshClusters.swap(meshes);
    if (faces)
        mJob->faceClusters.swap(*faces);
    else
        mJob->faceClusters.clear();
    mJob->projectionSpace = space;
    mJob->notifier = notifier;
    return true;
}

bool VectorGraphicsThread::takeResults(std::vector<ctr::GeometricFeatures>& results)
{
    if (!isIdle())
        return false;
    mJob->results.swap(results);
    return true;
}

bool VectorGraphicsThread::startIfIdle()
{
    if (!isIdle())
        return false;
    // The previous run has finished its work but may not have returned yet:
    // QThread::start would then do nothing while this reported a start.
    if (isRunning())
        wait();
    mBusy.store(true, std::memory_order_release);
    start(QThread::InheritPriority);
    return true;
}

bool VectorGraphicsThread::waitIfBusy()
{
    if (isIdle())
        return true;
    return wait();
}

void VectorGraphicsThread::run()
{
    mBusy.store(true, std::memory_order_release);
    VectorFeaturesJob& job = *mJob;
    job.generator.setProgressNotifier(job.notifier);
    job.generator.setProjectionSpace(job.projectionSpace);
    const MeshCluster noMeshes;
    job.generator.setSingleExportCluster(job.meshClusters.empty() ? noMeshes : job.meshClusters.front(),
                                         job.faceClusters.empty() ? nullptr : &job.faceClusters.front());
    // One result per mesh cluster; with no cluster the list is empty and the signal still goes
    // out.
    job.results.resize(job.meshClusters.size());
    for (size_t i = 0; i < job.results.size(); ++i) {
        ctr::GeometricFeatures& features = job.results[i];
        // takeResults may have swapped old features in here; start from blank ones.
        features = ctr::GeometricFeatures();
        job.generator.computeGeometricFeatures(features, uint32_t(i), true);
        bakeVisible(features.creaseEdges);
        bakeVisible(features.silhouetteEdges);
        bakeVisible(features.intersectionEdges);
    }
    // Cleared before the signal: a slot that calls takeResults at once would otherwise be refused.
    mBusy.store(false, std::memory_order_release);
    emit featuresComputationTerminated();
}

} // namespace kyd
