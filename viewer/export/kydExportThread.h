#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/export/ExportSceneBuilder.h"

#include "kernel/loading/WorkThread.h"

#include "system/oxVariant.h"

#include <QtCore/QString>

#include <atomic>
#include <string>
#include <vector>

namespace ox {
class oxProgressNotifierInterface;
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// Writes the files of a 3D export in the background. The copy of the model
// is built on the GUI thread when the export is posted (postExport); the
// worker writes the queued files in order through the mesh drivers, which the
// extension of each file chooses; the GUI polls takeResult once per frame.
// One request at a time: post again only once the result was taken.
class KYD_VIEWER_API kydExportThread : public WorkThread {
public:
    enum Result { Running = 0, Done = 1, Failed = 2, Cancelled = 3 };

    explicit kydExportThread(oxDMIApplication* application);
    ~kydExportThread() override;

    // GUI thread. leafExtension not empty: every leaf part goes to a file of
    // its own in a folder named after the file, the main file references
    // them. The notifier is the caller's and must outlive the request.
    void postExport(ox::oxSpatial* root, bool simplified, const QString& fileName, const QString& leafExtension,
                    ox::oxProgressNotifierInterface* notifier);
    // Running while the worker writes; then once Done, Failed or Cancelled
    // for a posted request (the copy is released), Done when none was posted.
    int takeResult();
    // Why the last request failed, and the file it failed on (a leaf file of
    // its own, or the main one); empty when it did not fail in a writer.
    QString getFailureReason(QString& failedPath);
    // Polls every 15 ms.
    void waitUntilIdle();

    // The files of the request being written, in order (leaves first). For
    // tests, between posting and taking the result.
    std::vector<std::string> getQueuedPaths();
    const ox::oxVariantMapImpl& getFirstFileOptions() const { return mFirstOptions; }

protected:
    void runImplementation() override;

private:
    void fillCameraOptions();

    std::vector<ExportQueueEntry> mQueue;
    oxDMIApplication* mApplication;
    ox::oxProgressNotifierInterface* mNotifier = nullptr;
    // Camera of the active illustrate view, for the first file only. Read on
    // the GUI thread when posting: the views belong to it.
    ox::oxVariantMapImpl mFirstOptions;
    // Written by the poster, read and cleared by the poller; atomic so that a
    // read without the lock is never a race.
    std::atomic<bool> mRequestPosted{false};
    // Under the job mutex: written by the worker, read by the poller.
    QString mFailedPath;
    QString mFailureReason;
};

} // namespace kyd
