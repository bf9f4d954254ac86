/*
 * Copies a scene subtree, queues it as one or more files and saves them in order on the worker.
 * The queue is also the outcome: runImplementation leaves it filled on success and empties it on
 * failure, and takeResult reads the result from that before releasing the copies. postExport, the
 * worker's failure path and the polling methods meet under the job mutex.
 */
#include "viewer/export/kydExportThread.h"

#include "viewer/export/ExportTarget.h"
#include "viewer/export/ExportTmpMetadata.h"

#include "drivers/vrml/oxVrmlMeshDriver.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <chrono>
#include <thread>

namespace kyd {

kydExportThread::kydExportThread(oxDMIApplication* application) : mApplication(application)
{}

kydExportThread::~kydExportThread()
{
    // The worker walks mQueue, so it has to stop before the queue is emptied and destroyed.
    stopThread();
    std::lock_guard<std::mutex> lock(jobMutex());
    mQueue.clear();
}

void kydExportThread::postExport(ox::oxSpatial* root, bool simplified, const QString& fileName,
                                 const QString& leafExtension, ox::oxProgressNotifierInterface* notifier)
{
    // Held for the whole build, so that a poll cannot meet a posted request whose queue is still
    // half filled.
    std::lock_guard<std::mutex> lock(jobMutex());
    mNotifier = notifier;
    mFailedPath.clear();
    mFailureReason.clear();
    mRequestPosted.store(true, std::memory_order_release);
    mQueue.clear();
    fillCameraOptions();

    ExportSceneBuilder builder(mApplication, simplified, mQueue);
    ox::oxSpatial* exportNode = root;
    int startDepth = 0;
    // Null children do not count. A node holding {null, A} exports A itself at depth -1; one
    // holding {A, B}, or nothing, is exported whole at depth -2. A root that is not a node keeps
    // depth 0.
    if (root && root->IsDerived(ox::oxNode::TYPE)) {
        auto* node = static_cast<ox::oxNode*>(root);
        ox::oxSpatial* only = nullptr;
        int children = 0;
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (ox::oxSpatial* child = node->getChild(i)) {
                only = child;
                ++children;
            }
        if (children == 1) {
            exportNode = only;
            startDepth = -1;
        } else {
            startDepth = -2;
        }
    }
    std::string path = fileName.toUtf8().toStdString();
    const std::string extension = ox::oxStringUtils::ExtractFileExtension(path);
    // These formats place their top node themselves: a transformed single
    // child stays below a root of its own.
    if ((extension == "fbx" || extension == "jt") && exportNode && exportNode != root &&
        !exportNode->getLocalTransform().IsIdentity()) {
        exportNode = root;
        startDepth = -2;
    }
    if (!leafExtension.isEmpty()) {
        const QFileInfo file(fileName);
        path = file.absoluteFilePath().toUtf8().toStdString();
        // For "/out/car.v2.fbx" the leaves go to the folder "/out/car.v2": completeBaseName drops
        // the last suffix only.
        const std::string folder =
            (file.absolutePath() + QLatin1Char('/') + file.completeBaseName()).toUtf8().toStdString();
        builder.setLeafFiles(folder, file.completeBaseName().toUtf8().toStdString(),
                             leafExtension.toUtf8().toStdString());
        (void)ox::oxDirUtils::MkpathUtf8(folder);
    }
    builder.setStartDepth(startDepth);

    bool unreachable = false;
    bool leafBelow = false;
    ox::oxPointer<ox::oxSpatial> copy =
        builder.buildExportNode(exportNode, oxDMInstanceId::null, unreachable, leafBelow);
    builder.assignInstanceDefinitions(copy.get());
    copy = builder.splitIntoLeafFiles(copy.get());
    // Without a copy no main file is queued; if the queue stays empty, takeResult reports Failed
    // or Cancelled.
    if (copy) {
        ClearExportMdFunctor clear;
        ox::oxSceneGraphVisitor(clear).apply(copy.get());
        // Queued after the leaf files. The entry shares the copy, so the transform, units and name
        // set below still reach the file.
        mQueue.push_back({path, copy});
        // The copy has no parents, so their transforms are folded into its own: a node at x = 5
        // under a parent shifted by 10 gets 15.
        copy->editLocalTransform(true) = exportNode->getWorldTransform();
        const float units = mApplication ? mApplication->getSceneUnitsFactor() : 0.0f;
        if (units != 0.0f)
            copy->setMetadata(new ox::oxWorldUnitsMetaData(double(units)));
        if (exportNode != root)
            copy->SetName(ox::oxStringUtils::ExtractFileBaseName(path));
    }
    handOverLocked();
}

void kydExportThread::fillCameraOptions()
{
    // Emptied first, so that a view without a camera does not inherit the one of the previous
    // request.
    mFirstOptions = ox::oxVariantMapImpl();
    if (!mApplication)
        return;
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    if (!view || !view->getCameraData().isSet())
        return;
    const ox::oxCameraFrame& frame = view->getCameraData().getCameraFrame();
    Wm4::Vector3<float> direction, up, right;
    frame.getCamVectors(direction, up, right);
    ox::oxCamera camera;
    camera.SetFrame(frame.mPosition, direction, up, right);
    ox::oxVrmlMeshDriver::CameraToDriverOptions(&camera, mFirstOptions);
}

void kydExportThread::runImplementation()
{
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    // Read without the job mutex: takeResult does not clear the queue before the worker is idle,
    // and the next post has to wait for that result.
    for (size_t i = 0; i < mQueue.size(); ++i) {
        const ExportQueueEntry& entry = mQueue[i];
        const ox::oxVariantMapImpl options = i == 0 ? mFirstOptions : ox::oxVariantMapImpl();
        entry.spatial->UpdateGS_Flags();
        // Queued paths are UTF-8, while saveMesh gets the system charset; messages and the failed
        // path keep the UTF-8 form.
        const std::string path = ox::oxStringUtils::convertCharset(entry.path, ox::oxStringUtils::CHARSET_UTF8,
                                                                   ox::oxStringUtils::CHARSET_SYSTEM);
        const ox::oxPointer<ox::oxObject> object(entry.spatial.get());
        if (!ox::oxIoManager::msInstance ||
            !ox::oxIoManager::edit().editMeshManager().saveMesh(object, path, mNotifier, options, false)) {
            const QString file = QString::fromStdString(entry.path);
            // Tells a format without any save driver from a driver that refused this file, for the
            // reason given to the user.
            const bool writer =
                ox::oxIoManager::msInstance &&
                ox::oxIoManager::get().getMeshManager().getFirstSaveDriver(
                    ox::oxStringUtils::ExtractFileExtension(entry.path), options) != nullptr;
            // A folder that cannot take the file fails every writer: the model
            // was fine, and the export's end warns of the folder.
            QString reason = ExportTarget::FolderProblem(file);
            if (reason.isEmpty()) {
                reason = writer ? ExportTarget::RefusedReason(file) : ExportTarget::NoWriterReason(file);
                ox::oxLogObject(ox::oxLogType::CRITICAL, nullptr, ox::oxLog::msInstance, nullptr)
                    << "Fail to export " << entry.path << ": " << reason.toUtf8().constData();
            }
            std::lock_guard<std::mutex> lock(jobMutex());
            mFailedPath = file;
            mFailureReason = reason;
            failed = true;
            // The first failure ends the run: if the second of three files fails, the first stays
            // on disk and the third is never tried.
            break;
        }
    }
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr)
        << "Time to save export " << float(elapsed);
    // Emptied only after the loop, where entry no longer refers into the queue. The empty queue is
    // what makes takeResult report a failure.
    if (failed) {
        std::lock_guard<std::mutex> lock(jobMutex());
        mQueue.clear();
    }
}

int kydExportThread::takeResult()
{
    std::lock_guard<std::mutex> lock(jobMutex());
    if (!isIdle())
        return Running;
    if (!mRequestPosted.load(std::memory_order_acquire))
        return Done;
    mRequestPosted.store(false, std::memory_order_release);
    int result = Done;
    // A cancel request counts only when the queue was emptied: one that comes after the last file
    // was saved still gives Done.
    if (mQueue.empty())
        result = mNotifier && mNotifier->shouldCancel() ? Cancelled : Failed;
    mQueue.clear();
    return result;
}

QString kydExportThread::getFailureReason(QString& failedPath)
{
    // One lock for both strings, so that path and reason belong to the same failure. They last
    // until the next post.
    std::lock_guard<std::mutex> lock(jobMutex());
    failedPath = mFailedPath;
    return mFailureReason;
}

void kydExportThread::waitUntilIdle()
{
    // Call without holding the job mutex: the worker needs it to record a failure and would never
    // become idle. The result still has to be taken afterwards.
    while (!isIdle())
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

std::vector<std::string> kydExportThread::getQueuedPaths()
{
    std::lock_guard<std::mutex> lock(jobMutex());
    std::vector<std::string> paths;
    for (const ExportQueueEntry& entry : mQueue)
        paths.push_back(entry.path);
    return paths;
}

} // namespace kyd
