#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace ox {
class oxProgressNotifierInterface;
class oxTriMesh;
} // namespace ox

namespace ctr {
class DiscreteProjectionSpace;
struct GeometricFeatures;
} // namespace ctr

namespace kyd {

struct VectorFeaturesJob;

// Computes the hidden-line features of one view on a thread of its own. The
// GUI thread gives the input, starts, and takes the results after
// featuresComputationTerminated(); every operation that touches the job
// refuses while a computation is under way.
class KYD_VIEWER_API VectorGraphicsThread : public QThread {
    Q_OBJECT
public:
    using MeshCluster = std::vector<const ox::oxTriMesh*>;
    using MeshClusters = std::vector<MeshCluster>;

    VectorGraphicsThread();
    // Waits for a computation under way.
    ~VectorGraphicsThread() override;

    // Takes over the contents of meshes (and of faces when given; none
    // otherwise). The meshes must stay alive and unchanged until the results
    // were taken; the notifier stays the caller's.
    bool setInput(MeshClusters& meshes, MeshClusters* faces, const ctr::DiscreteProjectionSpace& space,
                  ox::oxProgressNotifierInterface* notifier);
    // Exchanges the results with the caller's list.
    bool takeResults(std::vector<ctr::GeometricFeatures>& results);
    bool startIfIdle();
    // True at once when idle.
    bool waitIfBusy();
    bool isIdle() const { return !mBusy.load(std::memory_order_acquire); }

signals:
    void featuresComputationTerminated();

protected:
    void run() override;

private:
    std::unique_ptr<VectorFeaturesJob> mJob;
    // Set by the GUI thread before the start, so that a termination signal
    // still queued from the previous run never finds the new run idle; cleared
    // by the worker once the results are complete.
    std::atomic<bool> mBusy{false};
};

} // namespace kyd
