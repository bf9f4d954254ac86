#include "kernel/renderer/kydThumbnailManagerThread.h"

#include "system/oxLog.h"


namespace kyd {

kydThumbnailManagerThread::kydThumbnailManagerThread(const QString& cacheFolder) : mCacheFolder(cacheFolder) {}

kydThumbnailManagerThread::~kydThumbnailManagerThread()
{
    stopThread();
    wait();
    mJobs.clear();
    mResults.clear();
}

QString kydThumbnailManagerThread::PathOf(const QString& folder, uint32_t id)
{
    return folder + QLatin1Char('/') + QString::number(id) + QStringLiteral(".png");
}

void kydThumbnailManagerThread::addJob(const QImage& image, uint32_t id, uint64_t generation)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mJobs.push_back(Job{image, id, generation});
    mWake.notify_all();
}

void kydThumbnailManagerThread::cancelJobs()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mResults.clear();
    mJobs.clear();
}

void kydThumbnailManagerThread::getJobs(std::vector<Job>& out)
{
    std::unique_lock<std::mutex> lock(mMutex);
    out.insert(out.end(), mResults.begin(), mResults.end());
    mResults.clear();
}

void kydThumbnailManagerThread::stopThread()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mRunning = false;
    mWake.notify_all();
}

void kydThumbnailManagerThread::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (mRunning) {
        while (mJobs.empty() && mRunning)
            mWake.wait(lock);
        if (!mRunning)
            break;
        const Job job = mJobs.front();
        const QString path = PathOf(mCacheFolder, job.id);
        lock.unlock();
        const bool saved = job.image.save(path);
        if (!saved && ox::oxLog::msInstance)
            ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                << "Thumbnail " << job.id << " not written to " << path.toStdString();
        lock.lock();
        // The jobs may have been cancelled while the file was written: then
        // the front is another job, or there is none.
        if (!mJobs.empty() && mJobs.front().id == job.id && mJobs.front().generation == job.generation) {
            mJobs.pop_front();
            if (saved)
                mResults.push_back(job);
        }
    }
}

} // namespace kyd
