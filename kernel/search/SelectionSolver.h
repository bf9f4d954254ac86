#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/loading/WorkThread.h"
#include "kernel/materials/MaterialId.h"

#include "scenegraph/bounds/oxBoundingVolume.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/Qt>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox {
class oxSpatial;
}

namespace kyd {

class AttributeSelectorVisitor;
class ComputeBoxingVisitor;
class ComputeMinVolumeVisitor;
class oxDMIApplication;

// The selection's background thread: converts picked instances by the
// picking selection mode (0 instance, 1 component, 2 material, 3 boxing,
// 4 minimum volume, 5 component attribute, 6 instance attribute) into the
// ids the selection applies on a later frame.
//
// The GUI thread hands a request over with startSolver and polls
// checkSolving; it reads the results, the material, the minimum volume, the
// box and the error only once checkSolving is true, and touches the
// visitors and the result list itself only after cancelSolver. The run reads
// the model without a lock: the GUI thread does not change it meanwhile.
class KYD_KERNEL_API SelectionSolver : public QObject, public WorkThread {
    Q_OBJECT
public:
    // The owner starts the thread (start) and deletes it.
    explicit SelectionSolver(oxDMIApplication* application);
    // Cancels the run, then joins the thread.
    ~SelectionSolver() override;

    // The mode, the attribute and the boxing-overlapped flag are taken from
    // the application's selection here, on the caller's thread: the run
    // never reads the selection while the GUI edits it.
    void startSolver(const std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers modifiers);
    // Returns once no request is pending; a run in progress is told to stop
    // early and keeps what it found so far. The flag stays set until the
    // next startSolver.
    void cancelSolver();
    // True when no request is pending: the results are final.
    bool checkSolving();

    const std::vector<oxDMInstanceId>& getInstances() const { return mResult; }
    const MaterialId& getMaterial() const { return mMaterial; }
    float getMinVolume() const { return mMinVolume; }
    void setMinVolume(float volume) { mMinVolume = volume; }
    const QString& getLastError() const { return mLastError; }
    const ox::oxBoundingVolume& getBoxingBoundingVolume() const { return mBox; }

    // On the calling thread, into the result list.
    void computeAttributes(const std::string& name, const std::set<std::string>& values);
    void computeMinVolume();
    void computeBoxing();
    // Extent (-1, -1, -1): the box is empty; its centre stays.
    void resetBoxingBoundingVolume();

    // The union of the world bounds of the non-null nodes, as corners; with
    // none, the corners of an empty volume.
    static void ComputeBestAABB(const std::vector<ox::oxSpatial*>& nodes, Wm4::Vector3<float>& min,
                                Wm4::Vector3<float>& max);
    // Appends the displayed instances that use the view material; an id the
    // table does not know as a live, reachable instance stands for its
    // parent. May append an id more than once. Stops when *cancel is set.
    static void GetInstanceFromMaterialId(MaterialId material, std::vector<oxDMInstanceId>& out,
                                          oxDMIApplication* application, const std::atomic<bool>* cancel);

signals:
    // The box's centre, half extents and sphere radius, from the solver thread.
    void boxComputed(float cx, float cy, float cz, float ex, float ey, float ez, float radius);

protected:
    // The picking attribute's value of the instance (mode 5: of its
    // component) as text; empty when it has none.
    std::string getInstanceMetadataValue(const oxDMInstanceId& id);
    void runImplementation() override;

private:
    bool cancelled() const { return mCancel.load(std::memory_order_relaxed); }
    void solveComponents(const std::vector<oxDMInstanceId>& input);
    void solveMaterials(const std::vector<oxDMInstanceId>& input);
    void solveBoxing(const std::vector<oxDMInstanceId>& input, Qt::KeyboardModifiers modifiers);
    void solveMinVolume(const std::vector<oxDMInstanceId>& input);
    void solveAttributes(const std::vector<oxDMInstanceId>& input);

    oxDMIApplication* mApplication;
    std::unique_ptr<ComputeBoxingVisitor> mBoxingVisitor;
    std::unique_ptr<ComputeMinVolumeVisitor> mMinVolumeVisitor;
    std::unique_ptr<AttributeSelectorVisitor> mAttributeVisitor;

    // The request, written by startSolver and read by the run under the
    // thread's job mutex.
    std::vector<oxDMInstanceId> mInput;
    Qt::KeyboardModifiers mModifiers;
    int32_t mRequestMode = 0;
    std::string mRequestAttribute;
    bool mRequestOverlapped = false;
    // Requests handed over and requests finished: equal when nothing is
    // pending. A count rather than the input list, which may be empty.
    uint64_t mRequests = 0;
    uint64_t mSolved = 0;
    std::condition_variable mSolvedCondition;

    // The run's copy of its request.
    int32_t mMode = 0;
    std::string mAttribute;
    bool mOverlapped = false;

    std::vector<oxDMInstanceId> mResult;
    MaterialId mMaterial;
    ox::oxBoundingVolume mBox;
    QString mLastError;
    float mMinVolume = 0.0f;
    // Written by the GUI thread, polled by the run.
    std::atomic<bool> mCancel{false};
};

} // namespace kyd
