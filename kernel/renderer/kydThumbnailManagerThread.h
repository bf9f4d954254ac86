#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtGui/QImage>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <deque>
#include <vector>

namespace kyd {

// Writes thumbnails as PNG files off the GUI thread. A job that was
// cancelled while its file was being written is not reported; a file that
// could not be written is logged and not reported either.
class KYD_KERNEL_API kydThumbnailManagerThread : public QThread {
    Q_OBJECT
public:
    struct Job {
        QImage image;
        uint32_t id = 0;
        // Which request of the id the picture answers: a picture of an id
        // requested again since is stale.
        uint64_t generation = 0;
    };

    explicit kydThumbnailManagerThread(const QString& cacheFolder);
    ~kydThumbnailManagerThread() override;

    void addJob(const QImage& image, uint32_t id, uint64_t generation);
    // Drops the waiting jobs and the unreported results.
    void cancelJobs();
    // Moves the results written since the last call into out.
    void getJobs(std::vector<Job>& out);
    void stopThread();
    // Not locked: set it before jobs are added.
    void setCacheFolder(const QString& folder) { mCacheFolder = folder; }
    QString getCacheFolder() const { return mCacheFolder; }
    // The file of a thumbnail: the id in decimal, so nothing but digits
    // ever becomes part of a path.
    static QString PathOf(const QString& folder, uint32_t id);

protected:
    void run() override;

private:
    // Standard primitives: the race detector sees them, Qt's it does not.
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Job> mJobs;
    std::vector<Job> mResults;
    QString mCacheFolder;
    bool mRunning = true;
};

} // namespace kyd
