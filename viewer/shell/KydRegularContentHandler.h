#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMComponentId.h"
#include "kernel/document/kydContentHandler.h"
#include "kernel/loading/kydLoadTask.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace ox {
class oxEngineInterface;
class oxProgressNotifier;
}

namespace kyd {

class kydTesselationInfos;
class oxDMIApplication;

// Loads CAD and mesh files through the kernel's load thread, one file at a
// time, the last of a request first; files asked for during a run join it.
// Polled once per frame on the GUI thread: each finished file is collected,
// its driver messages and result reported, and the next one started. At the
// end the viewer is brought up to date and the messages are shown once.
class KYD_VIEWER_API KydRegularContentHandler : public kydContentHandler {
public:
    // Only the first messages of a load are listed, all of them for code 3.
    static constexpr size_t kMaxListedMessages = 2000;
    // How long the destructor waits for a running load, which it has
    // cancelled, before it leaves the progress record to it; the exit then
    // waits for the load again, and gives up on it.
    static constexpr int kDefaultLoadWaitLimitMs = 2000;
    // How long the note of a cancelled run stays.
    static constexpr int kCancelledToastMs = 6000;
    // How much of a frame files the model holds already may take, ended one
    // after the other.
    static constexpr int kHeldLoadsFrameMs = 8;

    explicit KydRegularContentHandler(oxDMIApplication* application);
    ~KydRegularContentHandler() override;

    void onFrameUpdate() override;
    // Returns at once; the file in the load thread finishes, the rest is dropped.
    void cancelTreatment() override;
    void requestloadScenes(const QStringList& files, const oxDMComponentId& parent) override;
    const std::vector<QString>& getSupportedFormats() const override { return mFormats; }
    bool isTrelkContentHandler() const override { return false; }
    // The model goes once every file of the run has been read, and only if
    // one of them was; a cancelled run leaves it shown.
    bool takeReplace() override;

    // Reports one load result; true abandons the rest of the run.
    bool handleLoadError(int code, const std::vector<QString>& messages, const QString& file);

    bool isLoading() const { return mLoading; }
    // Until the run has ended.
    bool isRunning() const { return mCurrent.has_value() || mRunEndPending; }
    bool isCancelled() const { return mCancelled; }
    float getProgress() const { return mProgress; }
    size_t getQueueSize() const { return mQueue.size(); }
    void setLoadWaitLimitMs(int limit) { mLoadWaitLimitMs = limit; }

protected:
    // The kernel's load thread, through the model manager.
    virtual int startLoad(const std::list<QString>& files, const kydTesselationInfos& tessellation);
    virtual bool isLoadFinished() const;
    virtual int endLoad(const oxDMComponentId& component, std::vector<QString>& messages);
    virtual void takeReferencedTasks(std::vector<LoadTask>& out);
    // Of the finished load, before it is ended.
    virtual bool wasRead() const;
    virtual void dropLoad();
    // A finished load kept aside, read but not in the model, until the run's
    // last file has been read: ended in the order kept, or dropped.
    virtual void parkLoad();
    virtual int endParkedLoad(const oxDMComponentId& component, std::vector<QString>& messages);
    virtual void dropParkedLoads();
    virtual bool isInModel(const QString& file) const;

    oxDMIApplication* application() const { return mApplication; }

private:
    void loadScenes(const QStringList& files, const oxDMComponentId& component);
    // Starts the last queued task; a task that cannot start is reported and
    // taken out at once, and the next one is tried.
    void loadNext();
    // One step of the run: the finished file collected and the next one
    // started; false when nothing was started.
    bool collectAndStartNext();
    bool loadScene(const LoadTask& task);
    void finishLoad(const QString& file);
    void endRun();
    // Empties the viewer for the model of the run that replaces it, and puts
    // the files read aside for it into the model.
    void replaceModel();
    // What comes of a file's load that has ended: counted, reported and
    // recorded in the project.
    void takeEndedLoad(const LoadTask& task, int code, const std::vector<QString>& messages);
    bool prepareDriverFolders(const QString& firstFile);
    bool isSupported(const QString& file) const;
    void setGUIProgress(float value) const;
    ox::oxEngineInterface* engine() const;

    oxDMIApplication* mApplication;
    std::vector<LoadTask> mQueue;
    // The task in the load thread, out of the queue while it runs.
    std::optional<LoadTask> mCurrent;
    // Its file is in the model already: the load thread answers it at once.
    bool mCurrentHeld = false;
    std::vector<QString> mFormats;
    uint32_t mTotal = 0;
    float mProgress = 0.0f;
    std::unique_ptr<ox::oxProgressNotifier> mNotifier;
    bool mLoading = false;
    bool mCancelled = false;
    // Every task of the run failed to start: the next frame ends the run.
    bool mRunEndPending = false;
    // The run replaces the model, which stays until the run's last file has
    // been read.
    bool mReplacePending = false;
    // Read for the model that replaces the one shown, in the order read.
    std::vector<LoadTask> mParked;
    // Files added to a model make a change of the project, once one of them
    // is in the model.
    bool mRunMarksProject = false;
    // A file of the run reached the model.
    bool mRunChangedModel = false;
    // The surface draws of the started file, made at the next frame while it is read.
    bool mSurfaceDrawsPending = false;
    QString mLastFile;
    // The files of the run and those of them that reached the model, for the
    // note of a cancelled run.
    uint32_t mRunFiles = 0;
    uint32_t mRunLoaded = 0;
    int mLoadWaitLimitMs = kDefaultLoadWaitLimitMs;
};

} // namespace kyd
