#include "viewer/shell/KydRegularContentHandler.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/document/kydProject.h"
#include "kernel/loading/kydTesselationInfos.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QThread>

#include <algorithm>
#include <utility>

namespace kyd {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("KydRegularContentHandler", text);
}

QString lowerExtension(const QString& file)
{
    return QString::fromStdString(ox::oxStringUtils::ExtractFileExtension(file.toUtf8().toStdString())).toLower();
}

QString baseNameOf(const QString& file)
{
    return QString::fromStdString(ox::oxStringUtils::ExtractFileBaseName(file.toUtf8().toStdString()));
}

void logText(const QString& text)
{
    ox::oxLogObject(ox::oxLogType::INFO, "", ox::oxLog::msInstance, nullptr) << text.toUtf8().constData();
}

template <class Driver>
Driver* registeredDriver()
{
    if (!ox::oxIoManager::msInstance)
        return nullptr;
    for (ox::oxCoreMeshDriver* driver : ox::oxIoManager::get().getMeshManager().getDrivers())
        if (auto* match = dynamic_cast<Driver*>(driver))
            return match;
    return nullptr;
}

bool makeFolder(const QString& folder)
{
    return QDir(folder).exists() || QDir().mkpath(folder);
}

} // namespace

KydRegularContentHandler::KydRegularContentHandler(oxDMIApplication* application)
    : mApplication(application), mNotifier(std::make_unique<ox::oxProgressNotifier>())
{
    if (ox::oxIoManager::msInstance)
        for (const std::string& extension : ox::oxIoManager::get().getMeshManager().getLoadExtensions()) {
            const QString format = QString::fromStdString(extension).toLower();
            if (std::find(mFormats.begin(), mFormats.end(), format) == mFormats.end())
                mFormats.push_back(format);
        }
    const bool coreFormats =
        mApplication->getSettings().value(QStringLiteral("Formats/UseOxCoreFormats"), false).toBool();
    std::vector<QString> excluded{QStringLiteral("vab"), QStringLiteral("oxs"), QStringLiteral("fx")};
    if (!coreFormats) {
        excluded.push_back(QStringLiteral("veb"));
        excluded.push_back(QStringLiteral("vez"));
    }
    mFormats.erase(std::remove_if(mFormats.begin(), mFormats.end(),
                                  [&excluded](const QString& format) {
                                      return std::find(excluded.begin(), excluded.end(), format) != excluded.end();
                                  }),
                   mFormats.end());
}

KydRegularContentHandler::~KydRegularContentHandler()
{
    mApplication->removeFrameUpdater(this);
    mCancelled = true;
    mNotifier->cancelJob();
    if (!mCurrent)
        return;
    // The load thread writes into the notifier until it ends. A load that
    // outlives the wait keeps the notifier: freeing it would let the thread
    // write into freed memory.
    QElapsedTimer waited;
    waited.start();
    while (!isLoadFinished()) {
        if (waited.elapsed() > mLoadWaitLimitMs) {
            ox::oxLogObject(ox::oxLogType::CRITICAL, "", ox::oxLog::msInstance, nullptr)
                << "The file load did not end within " << std::to_string(mLoadWaitLimitMs).c_str()
                << " ms; its progress record is left to it";
            (void)mNotifier.release();
            return;
        }
        QThread::msleep(50);
    }
}

int KydRegularContentHandler::startLoad(const std::list<QString>& files, const kydTesselationInfos& tessellation)
{
    oxDMManager* manager = mApplication->getDMManager();
    return manager ? manager->startAsyncLoad(files, tessellation, mNotifier.get()) : oxDMManager::OX_LOAD_BUSY;
}

bool KydRegularContentHandler::isLoadFinished() const
{
    const oxDMManager* manager = mApplication->getDMManager();
    return !manager || manager->isAsyncLoadFinished();
}

int KydRegularContentHandler::endLoad(const oxDMComponentId& component, std::vector<QString>& messages)
{
    oxDMManager* manager = mApplication->getDMManager();
    return manager ? manager->endAsyncLoad(component, messages) : oxDMManager::OX_LOAD_FAILED;
}

void KydRegularContentHandler::takeReferencedTasks(std::vector<LoadTask>& out)
{
    out.clear();
    oxDMManager* manager = mApplication->getDMManager();
    if (!manager)
        return;
    std::vector<oxDMManager::LoadTask> pending;
    manager->getLoadTasks(pending);
    for (const oxDMManager::LoadTask& task : pending)
        out.push_back(LoadTask{task.fileName, QString(), task.componentId, task.files, QString()});
}

bool KydRegularContentHandler::wasRead() const
{
    const oxDMManager* manager = mApplication->getDMManager();
    return manager && manager->getAsyncLoadResult() == oxDMManager::OX_LOAD_OK;
}

void KydRegularContentHandler::dropLoad()
{
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->dropAsyncLoad();
}

void KydRegularContentHandler::parkLoad()
{
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->parkAsyncLoad();
}

int KydRegularContentHandler::endParkedLoad(const oxDMComponentId& component, std::vector<QString>& messages)
{
    oxDMManager* manager = mApplication->getDMManager();
    return manager ? manager->endParkedLoad(component, messages) : oxDMManager::OX_LOAD_FAILED;
}

void KydRegularContentHandler::dropParkedLoads()
{
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->dropParkedLoads();
}

bool KydRegularContentHandler::isInModel(const QString& file) const
{
    oxDMManager* manager = mApplication->getDMManager();
    return manager && manager->holdsFile(file);
}

bool KydRegularContentHandler::takeReplace()
{
    // Files asked for during a run join it: that run's model stays.
    if (mLoading || mCurrent || mRunEndPending || !mQueue.empty())
        return false;
    mReplacePending = true;
    return true;
}

void KydRegularContentHandler::replaceModel()
{
    mReplacePending = false;
    mApplication->clearViewerApp();
    const std::vector<LoadTask> parked = std::exchange(mParked, {});
    for (const LoadTask& task : parked) {
        // A file whose error abandons the run leaves the rest out, as it
        // leaves out the files not read yet.
        if (mCancelled)
            break;
        std::vector<QString> messages;
        const int code = endParkedLoad(task.component, messages);
        takeEndedLoad(task, code, messages);
    }
    dropParkedLoads();
}

void KydRegularContentHandler::takeEndedLoad(const LoadTask& task, int code, const std::vector<QString>& messages)
{
    // A file read to its end is in the model, also when the run was
    // cancelled meanwhile.
    if (code == oxDMManager::OX_LOAD_OK)
        ++mRunLoaded;
    if (code == oxDMManager::OX_LOAD_OK || code == oxDMManager::OX_LOAD_CACHE_OVERFLOW) {
        mRunChangedModel = true;
        if (mRunMarksProject)
            if (kydProject* project = mApplication->editProject())
                project->setModified(true);
    }
    if (!mCancelled && handleLoadError(code, messages, task.path))
        mCancelled = true;
    if (!mCancelled && code == oxDMManager::OX_LOAD_OK && task.component == oxDMComponentId::null)
        if (kydProject* project = mApplication->editProject())
            (void)project->addLoadedFile(task.path);
}

ox::oxEngineInterface* KydRegularContentHandler::engine() const
{
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    return renderer ? renderer->getEngine() : nullptr;
}

void KydRegularContentHandler::setGUIProgress(float value) const
{
    if (kydGUIInterface* gui = mApplication->getGUI())
        gui->setProgress(value);
}

bool KydRegularContentHandler::prepareDriverFolders(const QString& firstFile)
{
    const QString cache = mApplication->getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString();
    if (ox::oxObjMeshDriver* obj = registeredDriver<ox::oxObjMeshDriver>()) {
        const QString folder = cache + QStringLiteral("/3DTrelkFormatCache/obj");
        if (!makeFolder(folder)) {
            (void)handleLoadError(oxDMManager::OX_LOAD_OBJ_FOLDER_FAILED, {}, firstFile);
            return false;
        }
        obj->setUtf8TempFolder(folder.toUtf8().toStdString());
        obj->setUseOutOfCore(false);
    }
    if (ox::oxFBXMeshDriver* fbx = registeredDriver<ox::oxFBXMeshDriver>()) {
        const QString outOfCore = cache + QStringLiteral("/3DTrelkFormatCache/fbx");
        const QString media = cache + QStringLiteral("/3DTrelkFormatCache/fbxmedia");
        if (!makeFolder(outOfCore)) {
            (void)handleLoadError(oxDMManager::OX_LOAD_FBX_FOLDER_FAILED, {}, firstFile);
            return false;
        }
        if (!makeFolder(media)) {
            (void)handleLoadError(oxDMManager::OX_LOAD_FBX_MEDIA_FOLDER_FAILED, {}, firstFile);
            return false;
        }
        fbx->setUtf8MediaFolder(media.toUtf8().toStdString());
        fbx->setUtf8OutOfCoreFolder(outOfCore.toUtf8().toStdString());
    }
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->cancelSimplification();
    return true;
}

void KydRegularContentHandler::requestloadScenes(const QStringList& files, const oxDMComponentId& parent)
{
    if (files.isEmpty())
        return;
    mNotifier->enableJob();
    if (!mLoading && !mCurrent && !prepareDriverFolders(files.front())) {
        mReplacePending = false;
        return;
    }
    mCancelled = false;
    // A model file opened into a new, untitled project stays on disk as the
    // user's own: closing the project loses nothing, so nothing is asked.
    // Added to a model, to a saved project or under a component, it makes
    // a project that exists nowhere else, once it is in the model: a file
    // that is not read changes nothing.
    const oxDMManager* manager = mApplication->getDMManager();
    const bool added = !mReplacePending && manager && !manager->isEmpty();
    if (const kydProject* project = mApplication->editProject())
        if (added || (!mReplacePending && !project->getPath().isEmpty()) || !(parent == oxDMComponentId::null))
            mRunMarksProject = true;
    loadScenes(files, parent);
    mProgress = 0.0f;
}

void KydRegularContentHandler::loadScenes(const QStringList& files, const oxDMComponentId& component)
{
    // A file loaded into a component is placed by the kernel under that
    // component's instances; a null component makes a top-level model.
    for (const QString& file : files)
        mQueue.push_back(LoadTask{file, QString(), component, {}, QString()});
    mRunFiles += uint32_t(files.size());
    mTotal = uint32_t(mQueue.size() + (mCurrent ? 1 : 0));
    if (!mLoading && !mCurrent)
        loadNext();
}

bool KydRegularContentHandler::isSupported(const QString& file) const
{
    auto served = [this](const QString& extension) {
        return !extension.isEmpty() && std::find(mFormats.begin(), mFormats.end(), extension) != mFormats.end();
    };
    // "part.obj.2" is recognised by its inner extension.
    return served(lowerExtension(file)) || served(lowerExtension(baseNameOf(file)));
}

bool KydRegularContentHandler::loadScene(const LoadTask& task)
{
    mApplication->setApplicationStatus(AppStatus(AppStatusLoading, std::string()));
    QSettings& settings = mApplication->getSettings();
    settings.sync();
    kydTesselationInfos tessellation;
    tessellation.qualitySet = settings.value(QStringLiteral("Tesselation/TesselationQualitySet"), false).toBool();
    tessellation.maxFaceSagSet = settings.value(QStringLiteral("Tesselation/TesselationMaxFaceSagSet"), false).toBool();
    tessellation.maxFaceLengthSet =
        settings.value(QStringLiteral("Tesselation/TesselationMaxFaceLengthSet"), false).toBool();
    tessellation.maxFaceAngleSet =
        settings.value(QStringLiteral("Tesselation/TesselationMaxFaceAngleSet"), false).toBool();
    tessellation.isHighQuality = settings.value(QStringLiteral("Tesselation/TesselationIsHighQuality"), false).toBool();
    tessellation.maxFaceSag = settings.value(QStringLiteral("Tesselation/TesselationMaxFaceSag"), 0.0).toDouble();
    tessellation.maxFaceLength = settings.value(QStringLiteral("Tesselation/TesselationMaxFaceLength"), 0.0).toDouble();
    tessellation.maxFaceAngle = settings.value(QStringLiteral("Tesselation/TesselationMaxFaceAngle"), 45.0).toDouble();

    int code = oxDMManager::OX_LOAD_UNSUPPORTED_FORMAT;
    if (isSupported(task.path)) {
        // A file the model already holds would be taken from the model
        // rather than read again: that model goes first, and the files read
        // for the next one go into it.
        if (mReplacePending && isInModel(task.path))
            replaceModel();
        std::list<QString> files = task.files;
        files.push_back(task.path);
        code = startLoad(files, tessellation);
    }
    if (code == oxDMManager::OX_LOAD_OK) {
        // The draws that the model's first frames need and an empty view
        // skipped wait for the next frame, and are made then only if the
        // file is still being read: the GUI waits for that read anyway. A
        // read already over (a small file) lets the camera's move to frame
        // the model start at once instead, since the move's first step
        // covers at most 100 ms of the time since the previous frame and
        // these draws would take the rest from the move.
        mSurfaceDrawsPending = true;
        // What the old scene's frames kept goes once the view rests during a
        // long read, all but the picture on the screen.
        if (ox::oxEngineInterface* engine = this->engine())
            engine->releaseSceneResourcesWhenStill();
        return true;
    }
    // A busy load thread has no entry of its own, but the file is dropped:
    // the user must learn that it was not loaded.
    if (code == oxDMManager::OX_LOAD_BUSY)
        code = oxDMManager::OX_LOAD_FAILED;
    if (handleLoadError(code, {}, task.path)) {
        mCancelled = true;
        mQueue.clear();
    }
    return false;
}

void KydRegularContentHandler::loadNext()
{
    while (!mQueue.empty()) {
        LoadTask task = std::move(mQueue.back());
        mQueue.pop_back();
        if (loadScene(task)) {
            mCurrentHeld = isInModel(task.path);
            mCurrent = std::move(task);
            mLoading = true;
            return;
        }
        // Reported already and never in the load thread: there is no result
        // to collect for it.
        mLastFile = task.path;
    }
    mRunEndPending = true;
}

void KydRegularContentHandler::onFrameUpdate()
{
    // A file the model holds already (every further reference of an
    // assembly to one part) is answered by the load thread at once, from the
    // model: such loads end many to a frame, where a part placed a thousand
    // times would otherwise take a thousand frames.
    QElapsedTimer frame;
    frame.start();
    while (collectAndStartNext() && mCurrentHeld) {
        while (!isLoadFinished() && frame.elapsed() < kHeldLoadsFrameMs)
            QThread::yieldCurrentThread();
        if (frame.elapsed() >= kHeldLoadsFrameMs)
            return;
    }
}

bool KydRegularContentHandler::collectAndStartNext()
{
    if (!mCurrent && !mRunEndPending)
        return false;
    if (mCurrent && !isLoadFinished()) {
        if (std::exchange(mSurfaceDrawsPending, false))
            if (ox::oxEngineInterface* engine = this->engine())
                engine->prepareSurfaceDraws();
        setGUIProgress(mTotal != 0 ? mProgress + mNotifier->getGlobalProgress() / float(mTotal) : mProgress);
        return false;
    }
    mSurfaceDrawsPending = false;

    QString file;
    if (mCurrent) {
        const LoadTask task = std::move(*mCurrent);
        mCurrent.reset();
        mLoading = false;
        const oxDMManager* manager = mApplication->getDMManager();
        const bool read = wasRead();
        // A model shown that the run is to replace stays whole until the
        // run's last file has been read: each file read meanwhile waits
        // aside, so that a cancel at any moment leaves the model as it was.
        const bool keeping = mReplacePending && manager && !manager->isEmpty();
        if (keeping && mCancelled) {
            std::vector<QString> messages;
            if (read)
                dropLoad();
            else
                (void)endLoad(task.component, messages);
            dropParkedLoads();
            mParked.clear();
        } else if (keeping && read && !mQueue.empty()) {
            parkLoad();
            mParked.push_back(task);
        } else {
            // A file that cannot be read leaves the model until the run's
            // last file; then what was read replaces it.
            if (mReplacePending && (read || !mParked.empty()) && (mQueue.empty() || !keeping))
                replaceModel();
            std::vector<QString> messages;
            const int code = endLoad(task.component, messages);
            takeEndedLoad(task, code, messages);
        }
        file = task.path;
    } else {
        // The files left could not start: what was read replaces the model.
        if (mReplacePending && !mParked.empty() && !mCancelled)
            replaceModel();
        file = mLastFile;
    }
    mRunEndPending = false;
    if (mCancelled)
        mQueue.clear();

    if (mQueue.empty()) {
        finishLoad(file);
        mTotal = uint32_t(mQueue.size());
        logText(QCoreApplication::translate("Logs", "End loading files"));
    }
    mProgress = mTotal != 0 ? float(mTotal - mQueue.size()) / float(mTotal) : 0.0f;
    if (mQueue.empty()) {
        endRun();
        return false;
    }
    setGUIProgress(mProgress);
    loadNext();
    return mCurrent.has_value();
}

void KydRegularContentHandler::endRun()
{
    const bool cancelled = mCancelled;
    const uint32_t files = std::exchange(mRunFiles, 0u);
    const uint32_t loaded = std::exchange(mRunLoaded, 0u);
    const bool changed = std::exchange(mRunChangedModel, false);
    mRunMarksProject = false;
    mLoading = mCancelled = false;
    mRunEndPending = false;
    mApplication->removeFrameUpdater(this);
    // A run that replaced nothing, or added nothing, leaves the model, its
    // views, states and undo steps as they were: only what the run locked is
    // released.
    if (std::exchange(mReplacePending, false) || !changed) {
        dropParkedLoads();
        mParked.clear();
        mApplication->sendAppEvent(kydAppEventLeftBusy);
    } else {
        mApplication->updateAfterCompleteLoading(false);
    }
    const oxDMManager* manager = mApplication->getDMManager();
    if (!manager || manager->isEmpty()) {
        if (kydProject* project = mApplication->editProject())
            project->setModified(false);
        mApplication->clearViewerApp();
    }
    mApplication->setApplicationStatus(AppStatus());
    kydGUIInterface* gui = mApplication->getGUI();
    if (cancelled) {
        // The user stopped the load: what came of it is not an error, but the
        // model shown may be a part of what was asked for.
        const QString note = tr("Loading cancelled: %1 of %2 files loaded").arg(loaded).arg(files);
        logText(note);
        if (gui)
            gui->showToastMessage(note, QString(), nullptr, nullptr, kCancelledToastMs, 0, false);
    }
    if (gui)
        gui->showErrorMessages();
}

void KydRegularContentHandler::finishLoad(const QString&)
{
    std::vector<LoadTask> tasks;
    takeReferencedTasks(tasks);
    if (tasks.empty() || mCancelled)
        return;
    if (const oxDMManager* manager = mApplication->getDMManager())
        for (LoadTask& task : tasks)
            (void)manager->getComponentName(task.component, task.componentName);
    kydGUIInterface* gui = mApplication->getGUI();
    const bool accepted = gui && gui->showXRefDialog(tasks, mFormats);
    for (const LoadTask& task : tasks) {
        if (accepted && !task.resolvedPath.isEmpty()) {
            mQueue.push_back(LoadTask{task.resolvedPath, QString(), task.component, task.files, QString()});
            ++mRunFiles;
        } else {
            logText(QCoreApplication::translate("Logs", "Loading, file not found %1").arg(task.path));
        }
    }
}

void KydRegularContentHandler::cancelTreatment()
{
    mCancelled = true;
    mNotifier->cancelJob();
}

bool KydRegularContentHandler::handleLoadError(int code, const std::vector<QString>& messages, const QString& file)
{
    kydGUIInterface* gui = mApplication->getGUI();
    const QString base = baseNameOf(file);
    const size_t listed = code == oxDMManager::OX_LOAD_BUSY ? messages.size()
                                                            : std::min(messages.size(), kMaxListedMessages);
    if (gui)
        for (size_t i = 0; i < listed; ++i)
            gui->addErrorMessage(tr("Loading Logs"), 1, messages[i] + QStringLiteral(" (") + base + QLatin1Char(')'));

    const QString cache = mApplication->getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString();
    QString title;
    int level = 0;
    QString text = file;
    bool abandon = false;
    switch (code) {
    case 0:
    case 3:
        return false;
    case 1:
        title = tr("Unsupported file format or bad file type");
        level = 1;
        break;
    case 2:
        title = tr("Failed Load Files");
        level = 2;
        break;
    case 4:
        title = tr("Empty Files");
        break;
    case 5: {
        const oxDMManager* manager = mApplication->getDMManager();
        std::string root;
        const uint64_t free = manager ? ox::oxDirUtils::GetAvailableDiskSizeUtf8(
                                            manager->getCacheDirName().toUtf8().toStdString(), root)
                                      : 0;
        title = tr("3D Trelk Cache File Errors");
        level = 2;
        text = tr("Not enough free space on disk for file \"%1\", disk has %2 MB free space")
                   .arg(file)
                   .arg(qulonglong(free >> 20));
        abandon = true;
        break;
    }
    case 6: {
        const oxDMManager* manager = mApplication->getDMManager();
        title = tr("3D Trelk Cache File Errors");
        level = 2;
        text = tr("Cache Folder in \"%1\" could not be created (for \"%2\")")
                   .arg(manager ? manager->getCacheDirName() : QString(), file);
        abandon = true;
        break;
    }
    case 7:
        title = tr("Already Loaded Files ");
        break;
    case 8:
        title = tr("3D Trelk Cache File overflow (loading has been cancelled)");
        level = 1;
        break;
    case 9:
        title = tr("Cache write Errors (%1)").arg(cache + QStringLiteral("/3DTrelkFormatCache/obj"));
        break;
    case 10:
        title = tr("Cache write Errors (%1)").arg(cache + QStringLiteral("/3DTrelkFormatCache/fbx"));
        break;
    case 11:
        title = tr("Cache write Errors (%1)").arg(cache + QStringLiteral("/3DTrelkFormatCache/fbxmedia"));
        break;
    case 12:
        title = tr("File is unreachable");
        level = 2;
        break;
    default:
        title = tr("Unknown load error");
        level = 2;
        break;
    }
    if (gui)
        gui->addErrorMessage(title, level, text);
    return abandon;
}

} // namespace kyd
