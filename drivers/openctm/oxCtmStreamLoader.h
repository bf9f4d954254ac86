#pragma once

#include "drivers/openctm/oxOpenCTMApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/stream/oxDataStreamLoader.h"
#include "system/oxMutex.h"
#include "system/oxThread.h"
#include "system/oxWaitCondition.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ox {

namespace oxCtm {
class CtmBuffer;
}

class oxCtmData;
class oxCtmStreamLoader;
class oxIndexBuffer;
class oxVertexBuffer;

// One decoded image on its way back to the loading thread. Failed images
// carry no buffers.
struct OX_OPENCTM_API oxCtmStreamLoaderResult {
    oxCtmData* target = nullptr;
    oxPointer<oxIndexBuffer> indexBuffer;
    oxPointer<oxVertexBuffer> vertexBuffer;
    bool success = false;
};

// Decodes queued images.
class OX_OPENCTM_API oxCtmStreamThread : public oxThread {
public:
    explicit oxCtmStreamThread(oxCtmStreamLoader* loader) : mLoader(loader) {}
    ~oxCtmStreamThread() override;

    bool isBusy() const { return mBusy.load(); }

protected:
    void run() override;

private:
    friend class oxCtmStreamLoader;
    oxCtmStreamLoader* mLoader;
    std::atomic<bool> mBusy{false};
};

// Appends each decoded pair of buffers to the loader's cache file, one
// headerless section after the other, so that the buffers can be dropped and
// read back from there later.
class OX_OPENCTM_API oxCtmStreamSaverThread : public oxThread {
public:
    oxCtmStreamSaverThread(oxCtmStreamLoader* loader, const std::string& folderUtf8);
    ~oxCtmStreamSaverThread() override;

    bool isBusy() const { return mBusy.load(); }
    // Jobs waiting to be written.
    size_t getJobCount() const { return mJobCount.load(); }
    // A drop asked for and not served yet: served late, it would fail the
    // jobs of the next load.
    bool isDropPending() const { return mDropQueue.load(); }
    // Ends the thread after the job at hand; the queue becomes failed results.
    void stop();
    // Turns the queue into failed results and keeps serving later jobs.
    void dropQueuedJobs();

protected:
    void run() override;

private:
    friend class oxCtmStreamLoader;
    struct Job {
        oxCtmData* target = nullptr;
        oxPointer<oxVertexBuffer> vertexBuffer;
        oxPointer<oxIndexBuffer> indexBuffer;
        uint32_t estimate = 0;
    };
    // False once the thread stopped: the job is the caller's to report.
    bool addJob(Job& job);
    bool writeSection(const Job& job, char* workingArea, int workingSize) const;
    void failQueuedJobs();

    oxCtmStreamLoader* mLoader;
    std::list<Job> mJobs;
    std::atomic<size_t> mJobCount{0};
    std::string mFolder;
    oxMutex mMutex;
    oxWaitCondition mCondition;
    std::atomic<bool> mBusy{false};
    bool mRunning = true;
    std::atomic<bool> mDropQueue{false};
};

// Takes over the oxCtmData payloads of a scene stream it is registered on
// (for oxCtmData::TYPE): the loading thread reads the images and queues them,
// workers decode them, the saver writes the decoded buffers to "Object.veb"
// in the folder, and the loading thread moves the results into the buffers
// the loaded objects already hold. A memory limit (0: none) bounds the
// estimated bytes of images queued and not yet finished. The loaded objects
// must outlive the load's final wait.
class OX_OPENCTM_API oxCtmStreamLoader : public oxDataStreamLoader {
public:
    oxCtmStreamLoader(uint64_t threadCount, uint64_t memoryLimit, const std::string& folderUtf8);
    ~oxCtmStreamLoader() override;

    oxCtmStreamLoader(const oxCtmStreamLoader&) = delete;
    oxCtmStreamLoader& operator=(const oxCtmStreamLoader&) = delete;

    bool onLoadData(oxObject* object, oxBaseStream& stream, oxLink* link) override;
    bool onCheckData() override;
    bool onWaitForFinished(oxProgressNotifierInterface* notifier) override;
    void cancelLoading() override;

    void lockResults() { mMutex.lock(); }
    void unlockResults() { mMutex.unlock(); }
    // With the results locked.
    void addResultNoLock(const oxCtmStreamLoaderResult& result, unsigned estimate);
    // Ends every thread: workers after the image at hand, the saver after the
    // section at hand, its queue turned into failed results.
    void stopThreads();

    uint64_t getMemoryInFlight();

protected:
    bool areThreadWorking() const;
    bool onCheckDataNoLock();

private:
    friend class oxCtmStreamThread;
    struct Job {
        oxCtm::CtmBuffer* image = nullptr;
        oxCtmData* target = nullptr;
        uint32_t estimate = 0;
        uint8_t floatsPerTexCoord = 2;
    };
    void run(oxCtmStreamThread& thread);

    std::list<Job> mPending;
    std::list<oxCtmStreamLoaderResult> mResults;
    std::vector<std::unique_ptr<oxCtmStreamThread>> mWorkers;
    std::unique_ptr<oxCtmStreamSaverThread> mSaver;
    mutable oxMutex mMutex;
    oxWaitCondition mCondition;
    uint64_t mMemoryLimit;
    uint64_t mMemoryInFlight = 0;
    // A failed result taken between two objects: a stream may not look at
    // what onCheckData says, the final wait reports it.
    bool mFailedSinceWait = false;
    bool mRunning = true;
};

} // namespace ox
