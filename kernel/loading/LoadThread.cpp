/*
 * Converts one model file per job on the worker thread and leaves a result code and messages for
 * the manager. startLoad stores the job under the job mutex and wakes the thread;
 * runImplementation then prepares the cache folder and the CAD driver, and loadFile reads the
 * scene, translates the driver's messages, writes the converted file and sends the scene to the
 * manager. A failed write goes through keepWithoutCache, which decides whether the scene can still
 * be used. Outside startLoad the members are used without a lock, so callers may touch them only
 * while the thread is idle.
 */
#include "kernel/loading/LoadThread.h"

#include "kernel/loading/kydCacheFolderProblem.h"

#include "kernel/materials/KydCheckMaterialVisitor.h"
#include "kernel/model/oxDMManager.h"

#include "drivers/coretechno/oxCaoMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/stream/oxFileStream.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxTimer.h"
#include "system/oxTypeName.h"
#include "system/oxVariant.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kyd {

namespace {

std::string lowerExtension(const std::string& path)
{
    std::string extension = ox::oxStringUtils::ExtractFileExtension(path);
    ox::oxStringUtils::toLower(extension);
    return extension;
}

// A whole decimal number in the int range, not 0: the mark of a numbered copy.
bool isCopyNumber(const std::string& extension)
{
    if (extension.empty())
        return false;
    // strtol sets errno on overflow but does not clear it, so an old error would make a good
    // number fail. "3" passes; "3a" stops at the a, and "0" is ruled out by its value.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(extension.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value != 0 && value >= INT_MIN && value <= INT_MAX;
}

} // namespace

LoadThread::LoadThread(oxDMManager* manager) : mManager(manager), mImageCatalog("MainCatalog")
{
    // Keys are the drivers' type names as the tree spells them everywhere;
    // the three kernel loaders come with the loader plug-ins.
    mTranslators[ox::demangledTypeName(typeid(ox::oxObjMeshDriver))] = &kydLoadMessages::TranslateObj;
    mTranslators["kyd::kydNewVrmlLoader"] = &kydLoadMessages::TranslateVrml;
    mTranslators["kyd::kydFBXLoader"] = &kydLoadMessages::TranslateFbx;
    mTranslators["kyd::kydMeshLoader"] = &kydLoadMessages::TranslateCad;
    mTranslators["ox::GltfMeshDriver"] = &kydLoadMessages::TranslateGltf;
    for (const char* stream : {"ox::oxFileStreamMeshDriver", "ox::oxUniversalStreamMeshDriver",
                               "ox::oxCompressedFileStreamMeshDriver"})
        mTranslators[stream] = &kydLoadMessages::TranslateSceneStream;
    mNoteFilters[ox::demangledTypeName(typeid(ox::oxObjMeshDriver))] = &kydLoadMessages::IsObjNote;
    mNoteFilters["kyd::kydFBXLoader"] = &kydLoadMessages::IsFbxNote;
}

// WorkThread's destructor also stops the thread, but by then this class's members and its
// runImplementation are gone.
LoadThread::~LoadThread()
{
    // The loop reads the members below: it must end before they go.
    stopThread();
    mMessages.clear();
    mImageCatalog.Clear();
}

// handOverLocked needs the job mutex held, so the job is stored and handed over under one lock.
// progress is kept as a plain pointer and must live until the job ends. Of files only the last one
// is loaded.
void LoadThread::startLoad(const std::list<QString>& files, uint64_t fileTime, const QString& cacheFile,
                           const kydTesselationInfos& tessellation, ox::oxProgressNotifierInterface* progress,
                           bool loadHiddenObjects)
{
    std::lock_guard<std::mutex> lock(jobMutex());
    mCadSettingsUsed = false;
    mProgress = progress;
    mFileTime = fileTime;
    mCacheFile = cacheFile;
    mFiles = files;
    mTesselation = tessellation;
    mLoadHiddenObjects = loadHiddenObjects;
    mResult = 0;
    handOverLocked();
}

void LoadThread::takeMessages(std::vector<QString>& out)
{
    out = mMessages;
    mMessages.clear();
}

// Keeps a clone, so the worker thread does not use the caller's own object. Null, or a clone that
// fails, leaves no default material, and loadFile then skips the material check.
void LoadThread::setDefaultMaterial(ox::oxMaterialState* material)
{
    mDefaultMaterial = nullptr;
    if (!material)
        return;
    ox::oxRttiInterface* clone = nullptr;
    if (material->Clone(clone))
        mDefaultMaterial = ox::oxStaticCast<ox::oxMaterialState>(clone);
    else
        delete clone;
}

void LoadThread::clearImageCatalog()
{
    mImageCatalog.Clear();
}

void LoadThread::translateMessages(const std::vector<ox::oxErrorMessage>& records, const std::string& driverTypeName)
{
    mMessages.clear();
    const auto found = mTranslators.find(driverTypeName);
    if (found == mTranslators.end())
        return;
    const auto filter = mNoteFilters.find(driverTypeName);
    if (filter == mNoteFilters.end()) {
        if (found->second == &kydLoadMessages::TranslateCad) {
            // records is const, so NameUnreadableCadFile gets a copy it may change, and the
            // translator sees that copy afterwards. mCurrentFile must be set by now;
            // runImplementation does so before loadFile.
            std::vector<ox::oxErrorMessage> rest = records;
            kydLoadMessages::NameUnreadableCadFile(mCurrentFile, rest, mMessages);
            found->second(rest, mMessages);
            return;
        }
        found->second(records, mMessages);
        return;
    }
    // Of three records with one note among them, two reach the user's messages and one goes to the
    // log. The same translator words both.
    std::vector<ox::oxErrorMessage> problems;
    std::vector<ox::oxErrorMessage> notes;
    for (const ox::oxErrorMessage& record : records)
        (filter->second(record) ? notes : problems).push_back(record);
    found->second(problems, mMessages);
    std::vector<QString> lines;
    kydLoadMessages::SummariseNotes(notes, found->second, lines);
    if (!ox::oxLog::msInstance)
        return;
    const std::string file = mCurrentFile.toUtf8().toStdString();
    for (const QString& line : lines)
        ox::oxLogObject(ox::oxLogType::INFO, "", ox::oxLog::msInstance, nullptr)
            << "Left out of " << file << ": " << line.toUtf8().constData();
}

bool LoadThread::readTessellationFile(const QString& path, kydTesselationInfos& out)
{
    return kydTesselationInfos::ReadFile(path, out);
}

// For part.prt.3 the extension 3 is a copy number, so 1 + 1 of the 10 characters are cut and
// part.prt gives prt. Only one number is cut: part.prt.3.4 gives 3.
std::string LoadThread::LoadExtension(const QString& file)
{
    const std::string path = file.toUtf8().toStdString();
    const std::string extension = lowerExtension(path);
    if (!isCopyNumber(extension))
        return extension;
    return lowerExtension(path.substr(0, path.size() - extension.size() - 1));
}

void LoadThread::runImplementation()
{
    // translateMessages empties the list too, but it does not run when the job ends early or no
    // driver is found; the last job's messages would then remain.
    mMessages.clear();
    const QString file = mFiles.empty() ? QString() : mFiles.back();
    const std::string extension = LoadExtension(file);

    const std::string folder = ox::oxStringUtils::ExtractFolder(mCacheFile.toUtf8().toStdString());
    if (!ox::oxDirUtils::DirExistsUtf8(folder) && !ox::oxDirUtils::MkpathUtf8(folder)) {
        // A folder that cannot be written or a full disk only keep the
        // converted file out: the file itself still loads.
        int error = errno;
        // errno was copied first, since the calls here may change it. Any other kind of failure
        // ends the job with 6 before the file is read.
        const kydCacheFolderProblem::Kind kind = kydCacheFolderProblem::Classify(QString::fromStdString(folder), error);
        if (kind != kydCacheFolderProblem::NOT_WRITABLE && kind != kydCacheFolderProblem::DISK_FULL) {
            mResult = 6;
            return;
        }
    }

    // Stays empty for a file the CAD driver does not take; loadFile then writes no tessellation
    // file.
    QString tessellationFile;
    if (mCadDriver) {
        const std::vector<std::string> extensions = mCadDriver->getLoadExtensions();
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
            const QString cacheExtension =
                QLatin1Char('.') + QString::fromStdString(ox::oxStringUtils::ExtractFileExtension(
                                       mCacheFile.toUtf8().toStdString()));
            tessellationFile = mCacheFile;
            tessellationFile.replace(cacheExtension, QStringLiteral(".dat"), Qt::CaseSensitive);
            // The settings must be in the driver before the load starts; loadFile reads them back
            // from it for the tessellation file.
            mTesselation.applyTo(*mCadDriver);
            mManager->mUsedPluginToLoad.store(true, std::memory_order_relaxed);
            mCadSettingsUsed = true;
        }
    }

    mCurrentFile = file;
    mResult = mCurrentFile.isEmpty() ? 4 : loadFile(mCurrentFile, mCacheFile, tessellationFile);
}

int LoadThread::loadFile(const QString& file, const QString& cacheFile, const QString& tessellationFile)
{
    // If the manager already knows a component for this file and time, the job succeeds without
    // reading, writing or sending anything.
    if (mManager->getComponentIdFromCache(file, mFileTime) != oxDMComponentId())
        return 0;

    const std::string path = file.toUtf8().toStdString();
    ox::oxFileInfoUtf8 info;
    ox::oxDirUtils::GetFileInfoUtf8(path, info);
    if (!info.exists)
        return 12;

    ox::oxVariantMapImpl options;
    options[ox::oxMeshManager::sOptionLoadMetadata] = ox::oxVariant(true);
    options[ox::oxMeshManager::sOptionLoadAnnotations] = ox::oxVariant(false);
    options[ox::oxMeshManager::sOptionAddOriginalFileNameInMetadata] = ox::oxVariant(false);
    options[ox::oxMeshManager::sOptionLoadHiddenObjects] = ox::oxVariant(mLoadHiddenObjects);

    ox::oxMeshManager& meshes = ox::oxIoManager::edit().editMeshManager();
    oxHighResTimer timer;
    timer.start();
    // File names are UTF-8 here: the path goes to the drivers as it is.
    ox::oxPointer<ox::oxObject> loaded;
    const bool ok = meshes.loadMesh(loaded, path, mProgress, options, &mImageCatalog, nullptr);
    ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr)
        << "Time to load file " << uint64_t(timer.getElapsedTimeInMilliSec()) << " ms";

    // The driver is looked up by extension to ask it for its messages. The cast gives
    // std::make_pair the pointer type; a bare nullptr would make it std::nullptr_t.
    ox::oxCoreMeshDriver* driver =
        meshes.getFirstLoadDriver(std::make_pair(static_cast<ox::oxIoDevice*>(nullptr), LoadExtension(file)),
                                  ox::oxVariantMapImpl());
    if (driver) {
        std::vector<ox::oxErrorMessage> records;
        driver->getLastErrorsAndWarnings(records);
        // typeid of the object gives the driver's own class, not oxCoreMeshDriver, and the
        // translator tables are keyed by that name.
        translateMessages(records, ox::demangledTypeName(typeid(*driver)));
    }
    // Tested only now, so that a failed load still passes on the driver's messages. The result is
    // 2 with a driver and 1 without.
    if (!ok)
        return driver ? 2 : 1;

    // An unnamed node without children counts as an empty file and gives 4, as a job without a
    // file does.
    if (auto* node = ox::oxStaticCast<ox::oxNode>(loaded.get()); node && node->getNbChildren() == 0 &&
                                                                 node->GetName().empty())
        return 4;
    ox::oxPointer<ox::oxSpatial> scene = ox::oxStaticCast<ox::oxSpatial>(loaded.get());

    if (scene && mDefaultMaterial) {
        KydCheckMaterialVisitor check(*mDefaultMaterial);
        ox::oxSceneGraphVisitor(check).apply(scene.get());
        // Has to follow translateMessages, which would empty the list again.
        if (check.hasRemovedTransparency())
            mMessages.push_back(kydLoadMessages::TransparencyRemovedText());
    }
    if (!scene)
        return 2;

    // Cleared so that the number passed on belongs to this write. If it stays 0, keepWithoutCache
    // words a plain write failure as EIO.
    errno = 0;
    if (!meshes.saveMesh(ox::oxPointer<ox::oxObject>(scene.get()), cacheFile.toUtf8().toStdString(),
                         nullptr, ox::oxVariantMapImpl(), false))
        return keepWithoutCache(scene, cacheFile, tessellationFile, errno);
    errno = 0;
    if (!tessellationFile.isEmpty() &&
        (!mCadDriver || !kydTesselationInfos::FromDriver(*mCadDriver).writeFile(tessellationFile)))
        return keepWithoutCache(scene, cacheFile, tessellationFile, errno);
    mManager->sendLoadedFile(scene.get(), cacheFile, tessellationFile);
    return 0;
}

int LoadThread::keepWithoutCache(const ox::oxPointer<ox::oxSpatial>& scene, const QString& cacheFile,
                                 const QString& tessellationFile, int error)
{
    // The caller passes the error number in because these removals may change errno. They come
    // first so that every return below leaves no partial file.
    QFile::remove(cacheFile);
    if (!tessellationFile.isEmpty())
        QFile::remove(tessellationFile);
    // The stream's own checks, run again without writing: a scene it refuses
    // is refused wherever it goes, and says why.
    ox::oxFileStream probe(8);
    probe.SetVersion(ox::oxStreamVersion::fromPacked(ox::oxStreamVersionNewest));
    probe.InsertTopLevel(scene.get());
    // Asked before the folder is looked at: a scene the stream refuses fails even when the disk is
    // full as well.
    if (!probe.CanSave(false)) {
        const std::string reason = probe.GetRefusal().empty() ? std::string("the scene stream refused it")
                                                              : probe.GetRefusal();
        mMessages.push_back(QCoreApplication::translate("LoadThread", "The scene cannot be stored: %1")
                                .arg(QString::fromStdString(reason)));
        return 2;
    }
    const QString folder = QFileInfo(cacheFile).absolutePath();
    // The same two kinds that runImplementation lets pass: they keep the scene and give 0, while
    // other write failures give 2.
    const kydCacheFolderProblem::Kind kind = kydCacheFolderProblem::Classify(folder, error);
    if (kind == kydCacheFolderProblem::NOT_WRITABLE || kind == kydCacheFolderProblem::DISK_FULL) {
        const QString cacheFolder = mManager->getCacheDirName();
        mMessages.push_back(
            QCoreApplication::translate("LoadThread", "Loaded without the cache: %1")
                .arg(kydCacheFolderProblem::Describe(kind, cacheFolder.isEmpty() ? folder : cacheFolder, error)));
        mManager->sendLoadedFile(scene.get(), QString(), QString());
        return 0;
    }
    // Not a lack of space: the box must not send the user to free some.
    mMessages.push_back(QCoreApplication::translate("LoadThread", "The converted file could not be written to %1: %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO))));
    return 2;
}

} // namespace kyd
