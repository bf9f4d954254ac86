/*
 * Decodes CTM payloads on worker threads while the scene stream is still being read. onLoadData
 * copies the compressed bytes out of the stream and queues them, a worker decodes them, and the
 * saver appends the mesh to Object.veb and posts a result. onCheckData and onWaitForFinished then
 * swap the finished buffers into the target objects. The loader's mutex guards the pending jobs,
 * the results and the memory count; the saver's own mutex guards its queue. A job that fails after
 * being queued still posts a result, which is how the wait learns of it.
 */
#include "drivers/openctm/oxCtmStreamLoader.h"

#include "drivers/openctm/detail/CtmVezConvert.h"
#include "drivers/openctm/oxCtmData.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxFileStream.h"
#include "system/oxDirUtils.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"
#include "system/oxSystem.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <new>

namespace ox {

namespace {

// Sleep between two looks, both for memory to be given back and for the work to finish.
constexpr unsigned long kPollMs = 15;
// 1 MiB, allocated once by the saver and lent to the stream of each section.
constexpr int kWorkingAreaSize = 1048576;

} // namespace

// --- workers -----------------------------------------------------------------

oxCtmStreamThread::~oxCtmStreamThread()
{
    // run() uses this object until it returns, so the loader must have been told to stop before
    // this wait.
    waitThread();
}

void oxCtmStreamThread::run()
{
    mLoader->run(*this);
}

void oxCtmStreamLoader::run(oxCtmStreamThread& thread)
{
    mMutex.lock();
    thread.mBusy = true;
    while (mRunning) {
        while (mPending.empty()) {
            thread.mBusy = false;
            if (!mRunning) {
                mMutex.unlock();
                return;
            }
            // The wait gives up the mutex while asleep. wakeAll wakes all the waiting workers for
            // one job, so the queue is tested again afterwards.
            mCondition.wait(&mMutex);
            if (!mRunning) {
                mMutex.unlock();
                return;
            }
            thread.mBusy = true;
        }
        // The worker now owns the image. Decoding runs without the mutex, so several meshes can be
        // decoded at once.
        Job job = mPending.front();
        mPending.pop_front();
        mMutex.unlock();

        oxPointer<oxIndexBuffer> indices(new oxIndexBuffer);
        oxPointer<oxVertexBuffer> vertices(new oxVertexBuffer);
        oxCtm::CtmVezConvert::LoadGeometryFromCtmBufferCtx record{job.image, nullptr};
        bool decoded = oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(record, indices.get(), vertices.get(),
                                                                       job.floatsPerTexCoord);
        delete job.image;
        if (decoded) {
            oxCtmStreamSaverThread::Job saverJob{job.target, std::move(vertices), std::move(indices), job.estimate};
            // A saver that has stopped writes nothing: the image fails.
            decoded = mSaver->addJob(saverJob);
        }
        indices = nullptr;
        vertices = nullptr;

        mMutex.lock();
        if (!decoded) {
            // A decoded mesh stays counted until the saver posts its result; a failed one is given
            // back here. The minimum keeps the unsigned count from wrapping: 500 taken from 300
            // leaves 0.
            mMemoryInFlight -= std::min<uint64_t>(mMemoryInFlight, job.estimate);
            mResults.push_back(oxCtmStreamLoaderResult{job.target, nullptr, nullptr, false});
        }
    }
    thread.mBusy = false;
    mMutex.unlock();
}

// --- saver -------------------------------------------------------------------

oxCtmStreamSaverThread::oxCtmStreamSaverThread(oxCtmStreamLoader* loader, const std::string& folderUtf8)
    : mLoader(loader), mFolder(folderUtf8)
{}

oxCtmStreamSaverThread::~oxCtmStreamSaverThread()
{
    // Stop has to come first: a saver asleep on its condition would never end the wait.
    stop();
    waitThread();
}

void oxCtmStreamSaverThread::stop()
{
    mMutex.lock();
    mRunning = false;
    mCondition.wakeAll();
    mMutex.unlock();
}

void oxCtmStreamSaverThread::dropQueuedJobs()
{
    mMutex.lock();
    // A stopped saver failed its queue as it ended and would never serve it.
    if (mRunning)
        mDropQueue = true;
    mCondition.wakeAll();
    mMutex.unlock();
}

bool oxCtmStreamSaverThread::addJob(Job& job)
{
    mMutex.lock();
    // A refused job loses its buffers below as well, so the caller must not use them after either
    // answer.
    const bool accepted = mRunning;
    if (accepted) {
        mJobs.push_back(std::move(job));
        ++mJobCount;
        mCondition.wakeAll();
    }
    // The references change hands while the queue is locked: the counts are
    // not atomic, and the saver may take the job at once.
    job.indexBuffer = nullptr;
    job.vertexBuffer = nullptr;
    mMutex.unlock();
    return accepted;
}

// With the saver's mutex held; releases and takes it again per job, since the
// two mutexes are never held together.
void oxCtmStreamSaverThread::failQueuedJobs()
{
    // Tested again after each unlocked stretch: jobs added meanwhile fail too.
    while (!mJobs.empty()) {
        Job job = std::move(mJobs.front());
        mJobs.pop_front();
        --mJobCount;
        mMutex.unlock();
        mLoader->lockResults();
        mLoader->addResultNoLock(oxCtmStreamLoaderResult{job.target, job.indexBuffer, job.vertexBuffer, false},
                                 job.estimate);
        job.indexBuffer = nullptr;
        job.vertexBuffer = nullptr;
        mLoader->unlockResults();
        mMutex.lock();
    }
}

bool oxCtmStreamSaverThread::writeSection(const Job& job, char* workingArea, int workingSize) const
{
    const std::string fileName = oxStringUtils::convertCharset(mFolder + "/Object.veb", oxStringUtils::CHARSET_UTF8,
                                                               oxStringUtils::CHARSET_SYSTEM);
    std::ofstream file(fileName, std::ios::binary | std::ios::app);
    if (!file)
        return false;
    // Appending leaves the put position at 0 until the first write: the
    // section's start must be the end of the file.
    file.seekp(0, std::ios::end);
    bool saved = false;
    {
        // The inner block ends the stream, which borrows the working area and the file, before the
        // file is closed.
        oxFileStream stream(workingSize, nullptr, workingArea);
        stream.SetVersion(oxStreamVersion(oxMajorOutputStreamVersion, oxMinorOutputStreamVersion));
        stream.InsertTopLevel(job.indexBuffer.get());
        stream.InsertTopLevel(job.vertexBuffer.get());
        oxIoDeviceStdStreamProxy device(nullptr, &file);
        saved = stream.Save(device, fileName, true);
    }
    file.close();
    // Checked after closing, because the last buffered bytes may reach the disk only then.
    return saved && !file.fail();
}

void oxCtmStreamSaverThread::run()
{
    // Without this memory the thread still runs and fails each job, so the waiting load ends with
    // a failure instead of hanging.
    std::unique_ptr<char[]> workingArea(new (std::nothrow) char[kWorkingAreaSize]());
    mMutex.lock();
    mBusy = true;
    while (mRunning) {
        while (mJobs.empty() || mDropQueue) {
            if (mDropQueue) {
                failQueuedJobs();
                // Cleared only once the queue is empty, with the mutex held again, so the next
                // load's jobs are not dropped.
                mDropQueue = false;
                continue;
            }
            mBusy = false;
            if (!mRunning)
                break;
            mCondition.wait(&mMutex);
            if (!mRunning)
                break;
            mBusy = true;
        }
        // The breaks above leave only the inner loop; this one ends the thread's work.
        if (!mRunning)
            break;
        Job job = std::move(mJobs.front());
        mJobs.pop_front();
        --mJobCount;
        mMutex.unlock();

        // Written without the saver's mutex, so workers can queue meshes meanwhile. Only this
        // thread appends to the file, which keeps sections from mixing.
        const bool success = workingArea && writeSection(job, workingArea.get(), kWorkingAreaSize);
        mLoader->lockResults();
        mLoader->addResultNoLock(oxCtmStreamLoaderResult{job.target, job.indexBuffer, job.vertexBuffer, success},
                                 job.estimate);
        // Released with the results locked: the loading thread swaps and
        // releases the same buffers under that lock.
        job.indexBuffer = nullptr;
        job.vertexBuffer = nullptr;
        mLoader->unlockResults();

        mMutex.lock();
    }
    // Both ways out of the loop arrive here with the mutex held, as failQueuedJobs requires.
    failQueuedJobs();
    mDropQueue = false;
    mBusy = false;
    mMutex.unlock();
}

// --- loader ------------------------------------------------------------------

oxCtmStreamLoader::oxCtmStreamLoader(uint64_t threadCount, uint64_t memoryLimit, const std::string& folderUtf8)
    : mMemoryLimit(memoryLimit)
{
    oxDirUtils::MkpathUtf8(folderUtf8);
    // The saver exists before any worker can hand it a job.
    mSaver = std::make_unique<oxCtmStreamSaverThread>(this, folderUtf8);
    // At least one worker is needed: with none, nothing empties mPending and onWaitForFinished
    // polls until cancelled.
    for (uint64_t i = 0; i < threadCount; ++i)
        mWorkers.push_back(std::make_unique<oxCtmStreamThread>(this));
    for (auto& worker : mWorkers)
        worker->startThread();
    mSaver->startThread();
}

oxCtmStreamLoader::~oxCtmStreamLoader()
{
    // The threads must have ended before the members they use go. Images still pending are held by
    // raw pointers and have to be deleted by hand.
    stopThreads();
    mWorkers.clear();
    mSaver.reset();
    for (Job& job : mPending)
        delete job.image;
    mPending.clear();
    mResults.clear();
}

void oxCtmStreamLoader::stopThreads()
{
    // With the saver stopped first, a worker that is just finishing a decode has its mesh refused
    // and posts a failure.
    mSaver->stop();
    mMutex.lock();
    mRunning = false;
    mCondition.wakeAll();
    mMutex.unlock();
    for (auto& worker : mWorkers)
        worker->waitThread();
    mSaver->waitThread();
}

void oxCtmStreamLoader::addResultNoLock(const oxCtmStreamLoaderResult& result, unsigned estimate)
{
    mMemoryInFlight -= std::min<uint64_t>(mMemoryInFlight, estimate);
    mResults.push_back(result);
}

uint64_t oxCtmStreamLoader::getMemoryInFlight()
{
    mMutex.lock();
    const uint64_t bytes = mMemoryInFlight;
    mMutex.unlock();
    return bytes;
}

bool oxCtmStreamLoader::areThreadWorking() const
{
    // A worker that has handed its mesh over stays busy until it holds mMutex again, and
    // onWaitForFinished holds that mutex during this check.
    for (const auto& worker : mWorkers)
        if (worker->isBusy())
            return true;
    // Queued jobs count as work even before the saver wakes for them, and so
    // does a drop the saver has not woken for: a wait that ended before it
    // would leave it to fail the next load's first jobs.
    return mSaver->isBusy() || mSaver->getJobCount() > 0 || mSaver->isDropPending();
}

bool oxCtmStreamLoader::onLoadData(oxObject* object, oxBaseStream& stream, oxLink*)
{
    // Valid only because the loader is registered for oxCtmData.
    auto* target = static_cast<oxCtmData*>(object);
    uint64_t estimate = 0;
    uint8_t floats = 2;
    const bool header = stream.IsVersionAtLeast(0x60009);
    if (header) {
        uint32_t uncompressed = 0;
        stream.Read(uncompressed);
        stream.Read(floats);
        estimate = uncompressed;
    }
    int32_t size = 0;
    stream.Read(size);
    // The size is the stream's word: nothing is allocated before the bytes are known to be there.
    if (stream.HasReadFailed() || size < 0 || !stream.CheckRemaining(size, 1))
        return false;
    target->setBufferSize(size);
    // Without a header the decoded size is unknown, so five times the compressed size stands in:
    // 200,000 bytes count as 1,000,000.
    if (!header)
        estimate = uint64_t(size) * 5;

    auto* image = new (std::nothrow) oxCtm::CtmBuffer;
    if (!image)
        return false;
    if (!image->setCharData(uint64_t(size), nullptr)) {
        delete image;
        return false;
    }
    if (size > 0)
        stream.Read(size, image->editData());
    if (stream.HasReadFailed()) {
        delete image;
        return false;
    }

    mMutex.lock();
    // Tested before the new estimate is added, so a mesh larger than the limit can still load.
    // With a limit of 100 and 90 in flight, a job of 50 enters and makes 140; the next one waits
    // until the count is back to 100 or less. A limit of 0 means none.
    while (mMemoryLimit != 0 && mMemoryInFlight > mMemoryLimit) {
        mMutex.unlock();
        oxThread::msleep(kPollMs);
        mMutex.lock();
    }
    mMemoryInFlight += estimate;
    mPending.push_back(Job{image, target, uint32_t(std::min<uint64_t>(estimate, UINT32_MAX)), floats});
    mCondition.wakeAll();
    mMutex.unlock();
    // True means queued, not decoded: later failures show in onCheckData or onWaitForFinished.
    return true;
}

bool oxCtmStreamLoader::onCheckDataNoLock()
{
    bool ok = true;
    for (oxCtmStreamLoaderResult& result : mResults) {
        if (result.success && result.target && result.target->getIndexBuffer() && result.target->getVertexBuffer()) {
            // Contents are swapped, not pointers, because the geometry may already share these
            // buffer objects. The caller must hold mMutex.
            result.target->getIndexBuffer()->swapIndexBuffer(*result.indexBuffer);
            result.target->getVertexBuffer()->swapVertexBuffer(*result.vertexBuffer);
        } else {
            ok = false;
        }
    }
    mResults.clear();
    // Remembers a failure collected by onCheckData during the load, so that the final wait reports
    // it too.
    if (!ok)
        mFailedSinceWait = true;
    return ok;
}

bool oxCtmStreamLoader::onCheckData()
{
    mMutex.lock();
    const bool ok = onCheckDataNoLock();
    mMutex.unlock();
    return ok;
}

bool oxCtmStreamLoader::onWaitForFinished(oxProgressNotifierInterface* notifier)
{
    bool allOk = true;
    bool cancelled = false;
    mMutex.lock();
    for (;;) {
        // The call stands before the && so that results are collected even after an earlier
        // failure.
        allOk = onCheckDataNoLock() && allOk;
        if (mPending.empty() && !areThreadWorking())
            break;
        mMutex.unlock();
        // Cancelling happens once, but the loop goes on until the threads are idle, since decodes
        // already running cannot be interrupted.
        if (!cancelled && notifier && notifier->shouldCancel()) {
            cancelled = true;
            cancelLoading();
            // What the saver still holds fails now; it stays for the next load.
            mSaver->dropQueuedJobs();
        }
        oxThread::msleep(kPollMs);
        mMutex.lock();
    }
    // Nothing is queued or running, so any remainder goes: an estimate capped at 32 bits gives
    // back less than was added.
    mMemoryInFlight = 0;
    allOk = onCheckDataNoLock() && allOk && !mFailedSinceWait;
    mFailedSinceWait = false;
    mMutex.unlock();
    // A cancelled wait returns false even when all collected meshes succeeded; those already
    // swapped in stay.
    return allOk && !cancelled;
}

void oxCtmStreamLoader::cancelLoading()
{
    mMutex.lock();
    // Reaches only jobs no worker has taken. Each gives back its memory here, as no thread will do
    // it later.
    for (Job& job : mPending) {
        delete job.image;
        mMemoryInFlight -= std::min<uint64_t>(mMemoryInFlight, job.estimate);
        // The object was read but gets no mesh: the load reports a failure.
        mResults.push_back(oxCtmStreamLoaderResult{job.target, nullptr, nullptr, false});
    }
    mPending.clear();
    mCondition.wakeAll();
    mMutex.unlock();
}

} // namespace ox
