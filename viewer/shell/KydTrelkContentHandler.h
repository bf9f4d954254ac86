#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMComponentId.h"
#include "kernel/document/kydContentHandler.h"
#include "kernel/document/kydDocument.h"
#include "kernel/document/kydDocumentFile.h"
#include "kernel/loading/WorkThread.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ox {
class oxCtmData;
class oxIndexBuffer;
class oxProgressNotifier;
class oxSpatial;
class oxVertexBuffer;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// Loads and saves the viewer's own project documents (".qor3d", ".trelk").
// The file is read and written on the handler's work thread; everything that
// touches the model, the project or the window runs on the GUI thread, when
// the request is prepared and, from the per-frame callback, when it is
// finished. The actions the user asked for behind a save (new, open, close)
// run only once that save has succeeded.
class KYD_VIEWER_API KydTrelkContentHandler : public QObject, public WorkThread, public kydContentHandler {
    Q_OBJECT
public:
    enum Error : int {
        NoError = 0,
        LoadBusy = 1,
        FileNotFound = 2,
        ReadFailed = 3,
        VersionNotSupported = 4,
        FormatNotSupported = 5,
        // The index or a section does not hold together: the file is damaged.
        BadIndex = 6,
        FormatCacheFailed = 7,
        SceneCacheFailed = 8,
        AlreadyLoaded = 9,
        DatabaseImportFailed = 10,
        SceneImportFailed = 11,
        CacheImportFailed = 12,
        StatesLost = 13,
        SaveBusy = 14,
        WriteFileFailed = 15,
        HeaderWriteFailed = 16,
        IndexWriteFailed = 17,
        SceneWriteFailed = 18,
        DatabaseWriteFailed = 19,
        ScreenshotWriteFailed = 20,
        ActionsWriteFailed = 21,
        EndWriteFailed = 22,
        Cancelled = 23,
        CacheFull = 24,
        UnknownError = 25,
        // The file's header is not that of a project document.
        NotAProject = 26,
        // Another program saved over the target while this save wrote:
        // its file was left as it was.
        TargetChangedDuringSave = 27,
    };
    // What the main window's progress shows of the notifier's share.
    static constexpr float kLoadNotifierWeight = 0.7f;
    static constexpr float kSaveNotifierWeight = 0.8f;

    explicit KydTrelkContentHandler(oxDMIApplication* application);
    ~KydTrelkContentHandler() override;

    void onFrameUpdate() override;
    // Returns once the work thread is idle.
    void cancelTreatment() override;
    void requestloadScenes(const QStringList& files, const oxDMComponentId& parent) override;
    void saveScene(const QString& path) override;
    const std::vector<QString>& getSupportedFormats() const override { return mFormats; }
    bool isTrelkContentHandler() const override { return true; }
    // The model goes once the document has been read whole; a document that
    // cannot be read, or a cancelled load, leaves it shown.
    bool takeReplace() override;

    // Posts a load or save of the path without preparing the document.
    void requestload(const QString& path);
    void requestSave(const QString& path);

    // The model's scene with every geometry turned into an OpenCTM one;
    // geometries sharing their buffers share one compressed data object.
    ox::oxSpatial* copyNode(ox::oxSpatial* root);

    int getError() const { return mError.load(std::memory_order_acquire); }
    bool isCancelled() const { return mCancelled.load(std::memory_order_acquire); }
    float getStageProgress() const { return mStageProgress.load(std::memory_order_acquire); }
    // A request waits to be finished on the GUI thread.
    bool isPending() const;

signals:
    void handleLoader();

public slots:
    void onHandleLoadEvent();

protected:
    void runImplementation() override;
    // The document's view into the running save or load (the test's seam).
    virtual kydDocumentFile::Observer& observer() { return mObserver; }
    void setStageProgress(float value) { mStageProgress.store(value, std::memory_order_release); }

private:
    using BufferPair = std::pair<ox::oxIndexBuffer*, ox::oxVertexBuffer*>;
    using SharedData = std::map<BufferPair, ox::oxCtmData*>;

    // Steps of the work thread's save and load: stage progress and cancels.
    class Steps : public kydDocumentFile::Observer {
    public:
        explicit Steps(KydTrelkContentHandler& handler) : mHandler(handler) {}
        bool proceedSave(kydDocumentFile::SaveStep step) override;
        bool proceedLoad(kydDocumentFile::LoadStep step) override;

    private:
        KydTrelkContentHandler& mHandler;
    };

    // Clears the last job's result and progress before a load or save starts.
    void prepareJob();
    void post(const QString& path, bool load);
    void loadDocument(const QString& path);
    void saveTrelkDocument(const QString& path);
    ox::oxSpatial* copyNode(ox::oxSpatial* node, SharedData& shared);
    void finishLoad(const QString& path);
    void finishSave(const QString& path);
    // Adds the code's message (none for 0 and 23) and shows the messages.
    // refusal: the reader's reason for a load that failed, if it gave one.
    void handleError(int code, const QString& path, const QString& refusal = QString());
    void countUsage(const QString& path);
    void setProgress(float value) const;
    QString formatCacheFolder() const;

    kydDocument mDocument;
    oxDMIApplication* mApplication;
    std::atomic<float> mStageProgress{0.0f};
    std::vector<QString> mFormats;
    // Written by the GUI thread under the job mutex, read by the work thread
    // when it takes the job.
    QString mPendingPath;
    std::unique_ptr<ox::oxProgressNotifier> mNotifier;
    std::atomic<int> mError{NoError};
    std::atomic<bool> mCancelled{false};
    bool mIsLoad = false;
    bool mModelWasEmpty = false;
    // The load replaces the model, which stays until the document is read.
    bool mReplacePending = false;
    // Where the load puts the project's scene; GUI thread.
    QString mLoadCacheFile;
    // Filled by the work thread before it turns idle, read after.
    kydDocumentFile::SaveOutcome mSaveOutcome;
    // Why the reader refused the last project, in its words; empty when it
    // gave none. Same hand-over as mSaveOutcome.
    QString mLoadRefusal;
    // The scene read went without the cache (a kydCacheFolderProblem kind),
    // and the system's error number. Same hand-over.
    int mSceneNotCached = 0;
    int mSceneNotCachedError = 0;
    // The project file as the last load opened it; same hand-over.
    kydFileIdentity mLoadIdentity;
    // The save's target as it was when the save was asked for, which is the
    // file the user agreed to replace; set with the job.
    kydFileIdentity mSaveTargetIdentity;
    // Work thread: the target of the running save, and whether it changed
    // before the commit (read once idle, as mSaveOutcome).
    QString mSaveTarget;
    bool mSaveTargetChanged = false;
    Steps mObserver{*this};
};

} // namespace kyd
