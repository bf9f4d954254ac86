#include "kernel/renderer/kydThumbnailManagerThread.h"

#include "system/oxLog.h"

#include <QtCore/QMutexLocker>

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
    QMutexLocker lock(&mMutex);
    mJobs.push_back(Job{image, id, generation});
    mWake.wakeAll();
}

void kydThumbnailManagerThread::cancelJobs()
{
    QMutexLocker lock(&mMutex);
    mResults.clear();
    mJobs.clear();
}

void kydThumbnailManagerThread::getJobs(std::vector<Job>& out)
{
    QMutexLocker lock(&mMutex);
    out.insert(out.end(), mResults.begin(), mResults.end());
    mResults.clear();
}

void kydThumbnailManagerThread::stopThread()
{
    QMutexLocker lock(&mMutex);
    mRunning = false;
    mWake.wakeAll();
}

void kydThumbnailManagerThread::run()
{
    QMutexLocker lock(&mMutex);
    while (mRunning) {
        while (mJobs.empty() && mRunning)
            mWake.wait(&mMutex);
        if (!mRunning)
            break;
        const Job job = mJobs.front();
        const QString path = PathOf(mCacheFolder, job.id);
        lock.unlock();
        const bool saved = job.image.save(path);
        if (!saved && ox::oxLog::msInstance)
            ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                << "Thumbnail " << job.id << " not written to " << path.toStdString();
        lock.relock();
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
