#include "viewer/shell/KydTrelkContentHandler.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/loading/kydCacheFolderProblem.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/passes/oxGLPassMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/reports/ActivityReport.h"

#include "drivers/openctm/oxCtmGeometry.h"
#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"
#include "system/oxSafeSave.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtWidgets/QWidget>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

namespace kyd {

namespace {

// OpenCTM MG1 at its fastest level: the save must not keep the user waiting
// longer than a plain copy would.
constexpr int32_t kCompressionMethod = 0x202;
constexpr int kCompressionLevel = 1;
constexpr int kCancelPollMs = 15;
// A temporary file beside the project, named so that a user finds a leftover
// of a crash.
const std::string kTemporaryPrefix = "tmp_";

QString translated(const char* text)
{
    return QCoreApplication::translate("KydTrelkContentHandler", text);
}

// Megabytes with one decimal: a disk a few hundred kilobytes short shows it.
QString megabytes(uint64_t bytes)
{
    return translated("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
}

void logRecord(ox::oxLogType type, const QString& text)
{
    ox::oxLogObject(type, "", ox::oxLog::msInstance, nullptr) << text.toUtf8().constData();
}

// The error a read result turns into, by the step that gave it. Results 5
// and 9 are those of the document format's other readers (cache and
// database versions); they keep their class here. Past a good header and
// type, an index or section that does not hold together is a damaged file
// (cut short, overwritten), not a format this program cannot read.
int loadError(const kydDocumentFile::LoadOutcome& outcome)
{
    using D = kydDocument;
    const int result = outcome.error;
    switch (outcome.failed) {
    case kydDocumentFile::LOAD_OPEN: return KydTrelkContentHandler::FileNotFound;
    case kydDocumentFile::LOAD_HEADER:
        return result == D::OX_DOC_READ_ERROR            ? KydTrelkContentHandler::ReadFailed
               : result == D::OX_DOC_UNSUPPORTED_VERSION ? KydTrelkContentHandler::VersionNotSupported
               : result == D::OX_DOC_NOT_A_DOCUMENT      ? KydTrelkContentHandler::NotAProject
                                                         : KydTrelkContentHandler::UnknownError;
    case kydDocumentFile::LOAD_TYPE: return KydTrelkContentHandler::FormatNotSupported;
    case kydDocumentFile::LOAD_INDEX:
        return result == D::OX_DOC_READ_ERROR  ? KydTrelkContentHandler::ReadFailed
               : result == D::OX_DOC_BAD_INDEX ? KydTrelkContentHandler::BadIndex
                                               : KydTrelkContentHandler::UnknownError;
    case kydDocumentFile::LOAD_3D:
        switch (result) {
        case D::OX_DOC_READ_ERROR: return KydTrelkContentHandler::ReadFailed;
        case D::OX_DOC_MISSING_SECTION:
        case D::OX_DOC_WRONG_CONTENT: return KydTrelkContentHandler::BadIndex;
        case 5: return KydTrelkContentHandler::FormatCacheFailed;
        case D::OX_DOC_NODE_NOT_STORED: return KydTrelkContentHandler::SceneCacheFailed;
        default: return KydTrelkContentHandler::UnknownError;
        }
    case kydDocumentFile::LOAD_DATABASE:
        switch (result) {
        case D::OX_DOC_READ_ERROR: return KydTrelkContentHandler::ReadFailed;
        case D::OX_DOC_MISSING_SECTION:
        case D::OX_DOC_BAD_SECTION:
        case D::OX_DOC_INCONSISTENT_DATABASE: return KydTrelkContentHandler::BadIndex;
        case 9: return KydTrelkContentHandler::FormatNotSupported;
        default: return KydTrelkContentHandler::UnknownError;
        }
    case kydDocumentFile::LOAD_ACTIONS:
    case kydDocumentFile::LOAD_ILLUSTRATE:
    case kydDocumentFile::LOAD_EXPORT_SETTINGS:
        return result == D::OX_DOC_READ_ERROR        ? KydTrelkContentHandler::ReadFailed
               : result == D::OX_DOC_MISSING_SECTION ? KydTrelkContentHandler::BadIndex
                                                     : KydTrelkContentHandler::UnknownError;
    case kydDocumentFile::LOAD_DONE: break;
    }
    return KydTrelkContentHandler::NoError;
}

int saveError(kydDocumentFile::SaveStep step)
{
    switch (step) {
    case kydDocumentFile::SAVE_OPEN: return KydTrelkContentHandler::WriteFileFailed;
    case kydDocumentFile::SAVE_HEADER: return KydTrelkContentHandler::HeaderWriteFailed;
    case kydDocumentFile::SAVE_INDEX: return KydTrelkContentHandler::IndexWriteFailed;
    case kydDocumentFile::SAVE_3D: return KydTrelkContentHandler::SceneWriteFailed;
    case kydDocumentFile::SAVE_DATABASE:
    case kydDocumentFile::SAVE_ILLUSTRATE:
    case kydDocumentFile::SAVE_EXPORT_SETTINGS: return KydTrelkContentHandler::DatabaseWriteFailed;
    case kydDocumentFile::SAVE_SCREENSHOT: return KydTrelkContentHandler::ScreenshotWriteFailed;
    case kydDocumentFile::SAVE_ACTIONS: return KydTrelkContentHandler::ActionsWriteFailed;
    case kydDocumentFile::SAVE_END:
    case kydDocumentFile::SAVE_COMMIT: return KydTrelkContentHandler::EndWriteFailed;
    case kydDocumentFile::SAVE_DONE: break;
    }
    return KydTrelkContentHandler::NoError;
}

// Drops the render passes' bookkeeping: it belongs to this session's renderer.
void dropPassMetadata(ox::oxSpatial& spatial)
{
    if (!spatial.findMetadata(oxGLPassMetaData::MetadataTypeId))
        return;
    std::vector<ox::oxPointer<ox::oxMetadataInterface>> kept;
    for (uint32_t i = 0; i < spatial.getMetadataQuantity(); ++i) {
        ox::oxMetadataInterface* metadata = spatial.getMetadata(i);
        if (metadata && !dynamic_cast<oxGLPassMetaData*>(metadata))
            kept.emplace_back(metadata);
    }
    spatial.clearAllMetadatas();
    for (const auto& metadata : kept)
        spatial.setMetadata(metadata.get());
}

// The buffers the work thread compresses for one pair of live buffers: their
// bytes copied when they are in memory, else an empty twin that reads them
// back from the file they were streamed from. The live buffers stay with the
// scene: the renderer drops their bytes once they are on the GPU, the
// resource controller frees and reloads them at any time, and their reference
// counts are not the work thread's to touch.
ox::oxIndexBuffer* savedCopy(const ox::oxIndexBuffer& live)
{
    const bool resident = live.isCPUResident();
    ox::oxRttiInterface* target = nullptr;
    (void)live.CloneIndexBuffer(target, resident);
    auto* copy = static_cast<ox::oxIndexBuffer*>(target);
    if (!resident)
        live.copyStreamInfo(*copy);
    return copy;
}

ox::oxVertexBuffer* savedCopy(const ox::oxVertexBuffer& live)
{
    const bool resident = live.isCPUResident();
    ox::oxRttiInterface* target = nullptr;
    (void)live.CloneVertexBuffer(target, resident);
    auto* copy = static_cast<ox::oxVertexBuffer*>(target);
    if (!resident)
        live.copyStreamInfo(*copy);
    return copy;
}

} // namespace

bool KydTrelkContentHandler::Steps::proceedSave(kydDocumentFile::SaveStep step)
{
    switch (step) {
    case kydDocumentFile::SAVE_3D: mHandler.setStageProgress(0.1f); break;
    case kydDocumentFile::SAVE_DATABASE:
        mHandler.mNotifier->setCurrentStepMaxProgress(1.0);
        mHandler.setStageProgress(0.9f);
        break;
    default: break;
    }
    // Only the file the user agreed to replace is replaced: another
    // program's save over it meanwhile stays.
    if (step == kydDocumentFile::SAVE_COMMIT &&
        kydFileIdentity::ofFile(mHandler.mSaveTarget) != mHandler.mSaveTargetIdentity) {
        mHandler.mSaveTargetChanged = true;
        return false;
    }
    // The header and index cost nothing: a cancel is looked at from the scene on.
    return step < kydDocumentFile::SAVE_3D || !mHandler.isCancelled();
}

bool KydTrelkContentHandler::Steps::proceedLoad(kydDocumentFile::LoadStep step)
{
    static constexpr float kStage[] = {0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.75f, 0.8f, 0.9f, 0.95f, 1.0f};
    if (step == kydDocumentFile::LOAD_DATABASE)
        mHandler.mNotifier->setCurrentStepMaxProgress(1.0);
    if (step != kydDocumentFile::LOAD_DONE && step > kydDocumentFile::LOAD_TYPE)
        mHandler.setStageProgress(kStage[step]);
    return step <= kydDocumentFile::LOAD_HEADER || !mHandler.isCancelled();
}

KydTrelkContentHandler::KydTrelkContentHandler(oxDMIApplication* application)
    : mApplication(application),
      mFormats{QStringLiteral("qor3d"), QStringLiteral("trelk")},
      mNotifier(std::make_unique<ox::oxProgressNotifier>())
{
    connect(this, &KydTrelkContentHandler::handleLoader, this, &KydTrelkContentHandler::onHandleLoadEvent,
            Qt::QueuedConnection);
    start();
}

KydTrelkContentHandler::~KydTrelkContentHandler()
{
    disconnect(this, &KydTrelkContentHandler::handleLoader, this, &KydTrelkContentHandler::onHandleLoadEvent);
    if (mApplication)
        mApplication->removeFrameUpdater(this);
    cancelTreatment();
    // runImplementation reads the members below: the thread ends first.
    stopThread();
}

QString KydTrelkContentHandler::formatCacheFolder() const
{
    return mApplication->getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString() +
           QStringLiteral("/3DTrelkFormatCache");
}

bool KydTrelkContentHandler::isPending() const
{
    return !mPendingPath.isEmpty();
}

void KydTrelkContentHandler::post(const QString& path, bool load)
{
    std::lock_guard<std::mutex> lock(jobMutex());
    mIsLoad = load;
    mPendingPath = path;
    if (!load)
        mSaveTargetIdentity = kydFileIdentity::ofFile(path);
    if (load) {
        const oxDMManager* manager = mApplication->getDMManager();
        mModelWasEmpty = mReplacePending || !manager || manager->isEmpty();
    }
    handOverLocked();
}

void KydTrelkContentHandler::prepareJob()
{
    mError.store(NoError, std::memory_order_release);
    mCancelled.store(false, std::memory_order_release);
    mNotifier->enableJob();
    mNotifier->setCurrentStepMaxProgress(1.0);
    setStageProgress(0.0f);
}

void KydTrelkContentHandler::requestload(const QString& path)
{
    post(path, true);
}

void KydTrelkContentHandler::requestSave(const QString& path)
{
    post(path, false);
}

bool KydTrelkContentHandler::takeReplace()
{
    if (!isIdle() || isPending())
        return false;
    mReplacePending = true;
    return true;
}

void KydTrelkContentHandler::requestloadScenes(const QStringList& files, const oxDMComponentId&)
{
    if (files.isEmpty()) {
        mReplacePending = false;
        return;
    }
    const QString path = files.front();
    const kydProject* project = mApplication->editProject();
    // The project shown, opened again, replaces itself.
    if (!mReplacePending && project && project->isLoadedFile(path)) {
        handleError(AlreadyLoaded, path);
        return;
    }
    if (!isIdle() || isPending()) {
        handleError(LoadBusy, path);
        return;
    }
    prepareJob();
    oxDMManager* manager = mApplication->getDMManager();
    if (manager)
        manager->cancelSimplification();
    mApplication->setApplicationStatus(AppStatus(AppStatusLoading, std::string()));

    // A project holds its whole scene: a cache folder that cannot be made
    // only keeps the converted files out, and the read says so.
    const QString cacheFolder = formatCacheFolder();
    if (!QDir().mkpath(cacheFolder))
        logRecord(ox::oxLogType::WARNING, QStringLiteral("Could not create %1").arg(cacheFolder));
    const QFileInfo info(path);
    const uint64_t size = info.isFile() ? uint64_t(info.size()) : 0;
    const QString cacheFile = manager ? manager->addTrelkCacheItem(path, size) : QString();
    mLoadCacheFile = cacheFile;
    kydDocumentFile::prepareLoad(mDocument, mReplacePending ? nullptr : manager, cacheFile.toUtf8().toStdString());
    post(path, true);
}

void KydTrelkContentHandler::saveScene(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (std::find(mFormats.begin(), mFormats.end(), suffix) == mFormats.end())
        return;
    if (!isIdle() || isPending()) {
        handleError(SaveBusy, path);
        return;
    }
    prepareJob();
    mApplication->setApplicationStatus(AppStatus(AppStatusBusy, std::string()));

    if (IllustrateData* view = mApplication->editIllustrateData(mApplication->getActiveIllustrateId()))
        view->saveInternalData();
    mDocument.clearDocument();
    // The scene's reference counts are not atomic: every reference this
    // thread holds is dropped before the work thread takes the document.
    {
        oxDMRenderer* renderer = mApplication->getDMRenderer();
        ox::oxPointer<ox::oxSpatial> copy(renderer ? copyNode(renderer->getModelRoot()) : nullptr);
        // The model's own unit: every length the project stores is in it, and
        // the display unit is only how this session shows them. The manager's
        // double, not a float of it: a model loaded beside the reopened
        // project must find the very same factor, or it would be rescaled.
        const oxDMManager* manager = mApplication->getDMManager();
        if (copy && manager && manager->getSceneUnitsFactor() != 0.0)
            copy->setMetadata(new ox::oxWorldUnitsMetaData(manager->getSceneUnitsFactor()));
        ox::oxPointer<ox::oxImage> thumbnail;
        ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
        if (ox::ox3DViewCoreInterface* view = engine ? engine->getView() : nullptr) {
            ox::oxImage* image = nullptr;
            if (view->screenShot(image))
                thumbnail = image;
        }
        if (!thumbnail) {
            // Without a drawn view there is no picture; the project is saved all
            // the same, with a blank one.
            constexpr int kSide = 8;
            auto* pixels = new unsigned char[kSide * kSide * 4];
            std::memset(pixels, 0xff, kSide * kSide * 4);
            thumbnail = new ox::oxImage(ox::oxImage::IT_RGBA8888, kSide, kSide, pixels, "thumbnail");
        }
        kydDocumentFile::gather(mDocument, mApplication,
                                ox::oxPointer<ox::oxNode>(dynamic_cast<ox::oxNode*>(copy.get())), thumbnail);
    }
    post(path, false);
}

void KydTrelkContentHandler::cancelTreatment()
{
    // Nothing of ours runs: the status belongs to whoever set it.
    if (isIdle() && !isPending())
        return;
    mCancelled.store(true, std::memory_order_release);
    mNotifier->cancelJob();
    if (mApplication)
        mApplication->setApplicationStatus(AppStatus(AppStatusCancelling, std::string()));
    // A thread stopped before it took its job never turns idle.
    while (!isIdle() && isRunning()) {
        QCoreApplication::processEvents();
        QThread::msleep(kCancelPollMs);
    }
}

void KydTrelkContentHandler::runImplementation()
{
    QString path;
    bool load = false;
    {
        std::lock_guard<std::mutex> lock(jobMutex());
        path = mPendingPath;
        load = mIsLoad;
    }
    if (path.isEmpty())
        return;
    if (load)
        loadDocument(path);
    else
        saveTrelkDocument(path);
}

void KydTrelkContentHandler::loadDocument(const QString& path)
{
    // What saves of this project killed on the way left beside it (the
    // next save would take them too, but a project only read would keep them).
    (void)ox::oxSafeSave::removeLeftovers(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(),
                                          std::string(), kTemporaryPrefix);
    const kydDocumentFile::LoadOutcome outcome = kydDocumentFile::load(mDocument, path, mNotifier.get(), observer());
    mLoadRefusal = outcome.cancelled ? QString() : QString::fromStdString(outcome.refusal);
    mSceneNotCached = outcome.sceneNotCached;
    mSceneNotCachedError = outcome.sceneNotCachedError;
    mLoadIdentity = outcome.read;
    int error = outcome.cancelled ? int(Cancelled) : loadError(outcome);
    if (error == NoError && isCancelled())
        error = Cancelled;
    mError.store(error, std::memory_order_release);
}

void KydTrelkContentHandler::saveTrelkDocument(const QString& path)
{
    mSaveTarget = path;
    mSaveTargetChanged = false;
    // Renamed over the project only once complete.
    const kydDocumentFile::SaveOutcome outcome =
        kydDocumentFile::save(mDocument, path, mNotifier.get(), observer(), kTemporaryPrefix);
    mSaveOutcome = outcome;
    int error = NoError;
    if (mSaveTargetChanged)
        error = TargetChangedDuringSave;
    else if (outcome.cancelled || (!outcome.succeeded() && isCancelled()))
        error = Cancelled;
    else if (!outcome.succeeded())
        error = saveError(outcome.failed);
    mError.store(error, std::memory_order_release);
    setStageProgress(1.0f);
}

void KydTrelkContentHandler::setProgress(float value) const
{
    if (kydGUIInterface* gui = mApplication->getGUI())
        gui->setProgress(value);
}

void KydTrelkContentHandler::onFrameUpdate()
{
    if (!isIdle()) {
        const float weight = mIsLoad ? kLoadNotifierWeight : kSaveNotifierWeight;
        setProgress(mNotifier->getGlobalProgress() * weight + getStageProgress());
        return;
    }
    if (mPendingPath.isEmpty())
        return;
    setStageProgress(1.0f);
    setProgress(1.0f);
    const QString path = mPendingPath;
    {
        std::lock_guard<std::mutex> lock(jobMutex());
        mPendingPath.clear();
    }
    if (mIsLoad)
        finishLoad(path);
    else
        finishSave(path);
}

void KydTrelkContentHandler::finishLoad(const QString& path)
{
    oxDMManager* manager = mApplication->getDMManager();
    const bool replace = std::exchange(mReplacePending, false);
    int error = getError();
    if (isCancelled())
        error = Cancelled;
    if (replace && error == NoError) {
        mApplication->clearViewerApp();
        // The cleared cache forgot the document it is reading.
        if (manager) {
            const QFileInfo info(path);
            (void)manager->addTrelkCacheItem(path, info.isFile() ? uint64_t(info.size()) : 0);
        }
    }
    // The scene drivers' converted files are not needed past the read, but
    // those of a model that stays (a read that failed or was cancelled, or
    // one added to the model) are that model's own.
    if (error == NoError && mModelWasEmpty)
        (void)ox::oxDirUtils::ClearFolderUtf8(formatCacheFolder().toUtf8().toStdString(), false);
    // The scene's cache file is known to the cache, read or not.
    if (manager && !mLoadCacheFile.isEmpty())
        manager->addCacheFile(mLoadCacheFile.toUtf8().toStdString());
    mLoadCacheFile.clear();
    if (error == Cancelled) {
        // A cancelled open leaves the model it was to replace.
        if (!replace)
            mApplication->clearViewerApp();
    } else if (error == NoError) {
        switch (kydDocumentFile::importSteps(mDocument, mApplication, mModelWasEmpty)) {
        case kydDocumentFile::IMPORT_DATABASE_FAILED: error = DatabaseImportFailed; break;
        case kydDocumentFile::IMPORT_SCENE_FAILED: error = SceneImportFailed; break;
        case kydDocumentFile::IMPORT_CACHE_FAILED: error = CacheImportFailed; break;
        case kydDocumentFile::IMPORT_STATES_LOST: error = StatesLost; break;
        case kydDocumentFile::IMPORT_OK: break;
        }
        if (error >= DatabaseImportFailed && error <= CacheImportFailed)
            mApplication->clearViewerApp();
    }
    mDocument.clearDocument();
    mApplication->setApplicationStatus(AppStatus(AppStatusIdle, std::string()));
    // The states of a view lost on the way do not make the model unusable.
    if (error == NoError || error == StatesLost) {
        kydProject* project = mApplication->editProject();
        if (project) {
            if (mModelWasEmpty) {
                project->setProjectName(path);
                project->setDocumentIdentity(mLoadIdentity);
                project->setModified(false);
            }
            (void)project->addLoadedFile(path);
            std::vector<QString> files;
            if (manager)
                manager->getComponentsTopCacheFiles(files);
            project->importLoadedFiles(files);
        }
        if (oxDMRenderer* renderer = mApplication->getDMRenderer())
            ox::oxAutoRotationSystemMD::CheckAndInitMetadata(renderer->getModelRoot());
        countUsage(path);
        mApplication->updateAfterCompleteLoading(true);
        if (manager && manager->isCacheFilled() && error == NoError)
            error = CacheFull;
        if (mSceneNotCached != kydCacheFolderProblem::NONE)
            if (kydGUIInterface* gui = mApplication->getGUI())
                gui->addErrorMessage(
                    translated("Project opened without the cache"), 1,
                    kydCacheFolderProblem::Describe(kydCacheFolderProblem::Kind(mSceneNotCached),
                                                    manager ? manager->getCacheDirName() : formatCacheFolder(),
                                                    mSceneNotCachedError));
    } else {
        // Nothing was taken over: the panels the load locked take input again.
        mApplication->sendAppEvent(kydAppEventLeftBusy);
    }
    mError.store(error, std::memory_order_release);
    mApplication->removeFrameUpdater(this);
    handleError(error, path, mLoadRefusal);
}

void KydTrelkContentHandler::countUsage(const QString& path)
{
    ActivityReport& report = mApplication->editActivityReport();
    const std::vector<IllustrateData*>& views = mApplication->getIllustrateDatas();
    report.updateCount("authoring/view/count", int(views.size()), true);
    for (const IllustrateData* view : views) {
        report.updateCount("authoring/view/orthographic", view->getCameraData().isPerspective() ? 0 : 1, true);
        report.updateCount("authoring/cutplane/count", int(view->getCutPlaneObjects().size()), true);
        report.updateCount("authoring/measure/count", int(view->getMeasurementObjects().size()), true);
        report.updateCount("authoring/material/count", int(view->getMaterialDifferences().size()), true);
        report.updateCount("authoring/tag/count", int(view->getTagMap().size()), true);
        for (const IllustrateData::Transformation& transformation : view->getTransformations()) {
            const char* kind = transformation.mode == 0   ? "translation"
                               : transformation.mode == 1 ? "rotation"
                               : transformation.mode == 2 ? "scale"
                               : transformation.mode == 4 ? "align"
                                                          : nullptr;
            if (kind)
                report.updateCount(std::string("authoring/transformation/") + kind + "/count", 1, true);
        }
    }
    report.incrementCountExtension("loadedext", QFileInfo(path).suffix().toStdString(), true);
}

void KydTrelkContentHandler::finishSave(const QString& path)
{
    mApplication->setApplicationStatus(AppStatus(AppStatusIdle, std::string()));
    const int error = getError();
    if (error == NoError) {
        if (kydProject* project = mApplication->editProject()) {
            project->setProjectName(path);
            // The next save over it is this one's successor, not another's.
            project->setDocumentIdentity(mSaveOutcome.written);
            (void)project->addLoadedFile(path);
            // Only a save that reached the disk makes the project clean.
            project->setModified(false);
        }
    }
    mDocument.clearDocument();
    mApplication->removeFrameUpdater(this);
    handleError(error, path);
    emit handleLoader();
}

void KydTrelkContentHandler::onHandleLoadEvent()
{
    std::vector<PostSaveEventItem>& events = mApplication->getPostSaveEventVector();
    // What the user asked for behind a save that failed or was cancelled
    // would close the window or clear the model over unsaved work: drop it.
    std::vector<PostSaveEventItem> items;
    items.swap(events);
    if (getError() != NoError)
        return;
    for (const PostSaveEventItem& item : items) {
        switch (item.kind) {
        case 0: mApplication->clearViewerApp(); break;
        case 1: mApplication->loadDocument(true); break;
        case 2: mApplication->loadDocument(item.texts, true); break;
        case 3: (void)mApplication->loadScenes(item.texts, true, oxDMComponentId()); break;
        case 4:
            if (QWidget* window = mApplication->getMainWindow())
                window->close();
            break;
        default: break;
        }
    }
}

void KydTrelkContentHandler::handleError(int code, const QString& path, const QString& refusal)
{
    kydGUIInterface* gui = mApplication->getGUI();
    QString title;
    // Said with the file, after the title's cause.
    QString detail;
    int level = 0;
    switch (code) {
    case NoError:
    case Cancelled: break;
    case LoadBusy:
        title = translated("Files not loaded (application not ready)");
        level = 2;
        break;
    case FileNotFound:
        title = translated("Files not loaded (file not found)");
        level = 1;
        break;
    case ReadFailed:
        title = translated("Files not loaded (read failed)");
        level = 1;
        break;
    case VersionNotSupported:
        title = translated("Files not loaded (version not supported)");
        level = 0;
        break;
    case NotAProject:
        title = translated("Files not loaded (not a project)");
        level = 2;
        break;
    case FormatNotSupported:
        title = translated("Files not loaded (format not supported)");
        level = 2;
        break;
    case BadIndex:
        title = translated("Files not loaded (file damaged)");
        level = 2;
        break;
    // A folder's path in the title runs past the box's edge: it goes with the file.
    case FormatCacheFailed:
        title = translated("Files not loaded (could not update the cache)");
        detail = translated("cache folder %1").arg(formatCacheFolder());
        level = 1;
        break;
    case SceneCacheFailed: {
        const oxDMManager* manager = mApplication->getDMManager();
        title = translated("Files not loaded (could not update the cache)");
        detail = translated("cache folder %1").arg(manager ? manager->getCacheDirName() : QString());
        level = 1;
        break;
    }
    case AlreadyLoaded:
        title = translated("Files already loaded");
        level = 0;
        break;
    case DatabaseImportFailed:
    case SceneImportFailed:
    case CacheImportFailed:
        title = translated("Files that corrupted project (application will be cleared)");
        level = 2;
        break;
    case StatesLost:
        title = translated("Files that lost actions states");
        level = 1;
        break;
    case SaveBusy:
        title = translated("Files not saved (application not ready)");
        level = 2;
        break;
    case WriteFileFailed:
        title = translated("Files not saved (files could not be written)");
        level = 2;
        break;
    case HeaderWriteFailed:
    case IndexWriteFailed:
    case SceneWriteFailed:
    case DatabaseWriteFailed:
    case ScreenshotWriteFailed:
    case ActionsWriteFailed:
    case EndWriteFailed: {
        // The system's own words: a full disk, a removed medium and a
        // refused rename call for different remedies.
        const int number = mSaveOutcome.systemError;
        std::string root;
        const uint64_t freeBytes =
            ox::oxDirUtils::GetAvailableDiskSizeUtf8(QFileInfo(path).absolutePath().toUtf8().toStdString(), root);
        const QString refused = QString::fromStdString(mSaveOutcome.refusal);
        // A step that failed without a system error wrote nothing wrong:
        // "write failed" would send the user to look at the disk.
        // The title names the cause in a few words; what it comes with (the
        // figures, the reader's reason) goes with the file, where the box
        // wraps long lines instead of cutting them.
        QString cause;
        if (number == ENOSPC || number == EDQUOT) {
            cause = translated("the disk is full");
            detail = mSaveOutcome.neededBytes != 0
                         ? translated("the project needs at least %1, the disk has %2 free")
                               .arg(megabytes(mSaveOutcome.neededBytes), megabytes(freeBytes))
                         : translated("the disk has %1 free").arg(megabytes(freeBytes));
        } else if (number != 0) {
            cause = QString::fromLocal8Bit(std::strerror(number));
        } else if (mSaveOutcome.refusedBeforeWriting) {
            cause = translated("it would not open again");
            detail = refused;
        } else if (mSaveOutcome.sceneNotEncoded) {
            cause = translated("the 3D scene could not be encoded");
            detail = refused;
        } else if (!refused.isEmpty()) {
            cause = translated("the model database could not be encoded");
            detail = refused;
        } else {
            cause = translated("internal error, see the log");
        }
        title = translated("Files not saved (%1)").arg(cause);
        level = 2;
        logRecord(ox::oxLogType::CRITICAL, QStringLiteral("Project not saved to %1: step %2, %3%4 (%5 bytes free)")
                                               .arg(path)
                                               .arg(int(mSaveOutcome.failed))
                                               .arg(cause)
                                               .arg(detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)
                                               .arg(freeBytes));
        break;
    }
    case TargetChangedDuringSave:
        title = translated("Files not saved (another program saved over the file meanwhile)");
        level = 2;
        break;
    case CacheFull:
        title = translated("Files that triggered cache overflow (cache is full)");
        level = 1;
        break;
    default:
        title = translated("Unknown error");
        level = 2;
        break;
    }
    // A request refused before it started leaves nothing running: the
    // status the kernel set for it must not keep the viewer busy.
    if ((code == AlreadyLoaded || code == FormatCacheFailed) && isIdle() && !isPending()) {
        mApplication->setApplicationStatus(AppStatus(AppStatusIdle, std::string()));
        mApplication->removeFrameUpdater(this);
    }
    if (!gui)
        return;
    // The reader's own reason goes above the file, as a refused scene
    // stream's does; only a read that failed has one.
    if (!title.isEmpty() && !refusal.isEmpty())
        gui->addErrorMessage(translated("Loading Logs"), 1,
                             translated("The project could not be read: %1").arg(refusal) +
                                 QStringLiteral(" (") + QFileInfo(path).completeBaseName() + QLatin1Char(')'));
    if (!title.isEmpty())
        gui->addErrorMessage(title, level, detail.isEmpty() ? path : path + QStringLiteral(" (") + detail + QLatin1Char(')'));
    gui->showErrorMessages();
}

ox::oxSpatial* KydTrelkContentHandler::copyNode(ox::oxSpatial* root)
{
    SharedData shared;
    return copyNode(root, shared);
}

ox::oxSpatial* KydTrelkContentHandler::copyNode(ox::oxSpatial* node, SharedData& shared)
{
    if (!node)
        return nullptr;
    if (auto* geometry = dynamic_cast<ox::oxGeometry*>(node)) {
        ox::oxIndexBuffer* indices = geometry->getIndexBuffer();
        ox::oxVertexBuffer* vertices = geometry->getVertexBuffer();
        if (!indices || !vertices)
            std::cout << "Copy trelkContent data, on IBuffer or VBuffer is null" << std::endl;
        auto* copy = new ox::oxCtmGeometry(*geometry, kCompressionMethod, kCompressionLevel);
        if (const auto* lod = dynamic_cast<const ox::oxLODNode*>(geometry->getParent()))
            copy->SetName(lod->GetName());
        if (oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr) {
            ox::oxMaterialState* material = nullptr;
            ox::oxTextureState* texture = nullptr;
            const kydMaterialManager* materials = mApplication->getMaterialManager();
            if (materials &&
                materials->getOriginalMaterialsFromInstanceId(manager->getInstanceId(geometry), material, texture)) {
                copy->setMaterialState(material, false);
                copy->setTextureState(texture, false);
            }
        }
        dropPassMetadata(*copy);
        // A pair seen before shares its compressed data, written once.
        const BufferPair pair(indices, vertices);
        const auto found = shared.find(pair);
        if (found == shared.end()) {
            ox::oxCtmData* data = copy->editCtmData().get();
            data->setIndexBuffer(indices ? savedCopy(*indices) : nullptr);
            data->setVertexBuffer(vertices ? savedCopy(*vertices) : nullptr);
            shared.emplace(pair, data);
        } else {
            copy->setCtmData(ox::oxPointer<ox::oxCtmData>(found->second));
        }
        copy->setIndexBuffer(copy->editCtmData()->getIndexBuffer());
        copy->setVertexBuffer(copy->editCtmData()->getVertexBuffer());
        return copy;
    }
    if (auto* lod = dynamic_cast<ox::oxLODNode*>(node)) {
        if (lod->getNbChildren() == 0)
            return nullptr;
        // The finest level stands for the whole node.
        ox::oxSpatial* copy = copyNode(lod->getChild(0), shared);
        if (copy && !lod->getLocalTransform().IsIdentity()) {
            ox::oxGenericTransformation<float> product;
            product.Product(lod->getLocalTransform(), copy->getLocalTransform());
            copy->editLocalTransform(true) = product;
        }
        return copy;
    }
    if (auto* group = dynamic_cast<ox::oxNode*>(node)) {
        ox::oxRttiInterface* target = nullptr;
        if (!group->Clone(target) || !target)
            return nullptr;
        // A node clones into its own type.
        auto* clone = static_cast<ox::oxNode*>(target);
        for (int i = 0; i < group->getNbChildren(); ++i)
            if (ox::oxSpatial* child = copyNode(group->getChild(i), shared))
                (void)clone->replaceChildAt(i, child);
        return clone;
    }
    return nullptr;
}

} // namespace kyd
