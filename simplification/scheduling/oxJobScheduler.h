#pragma once

#include "simplification/records/oxSimplificationRecords.h"
#include "simplification/scheduling/detail/oxBlockingQueue.h"
#include "simplification/scheduling/oxSimplificationJobs.h"

#include "system/oxMutex.h"
#include "system/oxThread.h"

#include "scenegraph/nodes/oxSpatial.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace ox {

class oxAsynchronousDiskWriter;
class oxAsynchronousMeshLoader;
class oxDynamicLoadingResource;
class oxSceneGraphParser;
class oxSimplificationThreadPool;
class oxSpatial;
class oxTriMesh;

namespace impl {
// Told of every byte count the passes load (+) or free (-), under the lock
// that orders those changes; for tests that check the byte budget.
using oxLoadObserver = void (*)(int64_t bytes, void* user);
void setLoadObserver(oxLoadObserver observer, void* user);
} // namespace impl

// One pass: the scheduler thread owns the event queue through which the
// parser, the loader, the workers and the writer report, and applies every
// change to the job table, the result and the scene on its own thread.
class oxJobScheduler : public oxThread {
public:
    oxJobScheduler(oxSpatial* root, const MultiPassSimplification::SchedulerLimits& limits,
                   const MultiPassSimplification::PassParameters& parameters);
    ~oxJobScheduler() override;

    // Any thread.
    void postReleaseJob(SimplificationJob* job, bool erase) { mQueue.push({0, job, erase ? 1u : 0u}); }
    void postUnloadGroup(OutputGroup* group) { mQueue.push({1, group, 0}); }
    void postJobLoaded(SimplificationJob* job) { mQueue.push({2, job, 0}); }
    void postPendingChange(int32_t delta, bool finished)
    {
        mQueue.push({3, nullptr, uint64_t(uint32_t(delta)) | (finished ? uint64_t(1) << 32 : 0)});
    }
    void postJobDone(SimplificationJob* job) { mQueue.push({4, job, 0}); }

    // After the thread ended.
    uint32_t getResult() const { return mResult; }

    // For the parser.
    const MultiPassSimplification::PassParameters& parameters() const { return mParameters; }
    const MultiPassSimplification::SchedulerLimits& limits() const { return mLimits; }
    bool isCanceled() const;
    // The byte budget in units, 0 when unused.
    uint32_t byteBudget() const { return mByteBudget; }
    void acquireJobUnits(SimplificationJob& job, uint64_t bytes, uint32_t meshes);
    void acquireGroupSlot();
    void submit(SimplificationJob* job);

    // For the loader and writer: the buffers of loaded jobs, counted, so that
    // a buffer shared by the meshes of two jobs is freed only by the last.
    void loadJobBuffers(SimplificationJob& job);
    oxMutex& bufferLock() { return mBufferMutex; }

    // For the writer.
    std::fstream* dumpStream() const { return mParameters.mDumpStream; }

protected:
    void run() override;

private:
    struct Event {
        uint32_t kind;
        void* pointer;
        uint64_t extra;
    };
    struct BufferUse {
        int users = 0;
        bool loadedByPass = false;
        uint64_t bytes = 0;
    };

    void onPendingChange(int32_t delta, bool finished);
    void onJobLoaded(SimplificationJob* job);
    void onJobDone(SimplificationJob* job);
    void releaseJob(SimplificationJob* job, bool erase);
    void onUnloadGroup(OutputGroup* group);
    void unloadSubtree(oxSpatial* spatial);
    void freeGroup(OutputGroup* group);
    uint32_t applyOutput(oxTriMesh* mesh, MeshJobSlot& slot);
    void retain(oxDynamicLoadingResource* buffer, bool& wasResident);
    void releaseBuffer(oxDynamicLoadingResource* buffer);

    oxSpatial* mRoot;
    MultiPassSimplification::SchedulerLimits mLimits;
    MultiPassSimplification::PassParameters mParameters;
    impl::oxBlockingQueue<Event> mQueue;
    std::map<SimplificationJob*, std::unique_ptr<JobRecord>> mJobs;
    uint32_t mByteBudget = 0;
    std::unique_ptr<oxSemaphore> mBytes;
    std::unique_ptr<oxSemaphore> mMeshes;
    std::unique_ptr<oxSemaphore> mGroups;
    std::unique_ptr<oxSimplificationThreadPool> mPool;
    std::unique_ptr<oxSceneGraphParser> mParser;
    std::unique_ptr<oxAsynchronousMeshLoader> mLoader;
    std::unique_ptr<oxAsynchronousDiskWriter> mWriter;
    oxMutex mBufferMutex;
    std::map<oxDynamicLoadingResource*, BufferUse> mBuffers;
    // What replaced each mesh of the job being applied (null: erased), so
    // that a group whose node is that mesh saves what took its place.
    std::map<oxTriMesh*, oxPointer<oxSpatial>> mReplacements;
    uint32_t mResult = 0;
    int32_t mPending = 0;
    bool mFinished = false;
};

} // namespace ox
