#include "kernel/document/kydDocumentFile.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"
#include "system/oxSafeSave.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

namespace kyd {

namespace {

void warn(const QString& text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
        << "kydDocumentFile: " << text.toUtf8().constData();
}

// The plain entry points: nothing watches, nothing cancels.
class Unobserved : public kydDocumentFile::Observer {};

// One section written on a thread of its own; the destructor waits for it.
class BackgroundWrite {
public:
    BackgroundWrite() = default;
    BackgroundWrite(const BackgroundWrite&) = delete;
    BackgroundWrite& operator=(const BackgroundWrite&) = delete;
    ~BackgroundWrite() { (void)wait(); }

    // False when no thread could start: nothing ran.
    bool start(std::function<bool()> write)
    {
        try {
            mThread = std::thread([this, write = std::move(write)] {
                errno = 0;
                mWritten = write();
                mError = errno;
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    bool started() const { return mThread.joinable() || mJoined; }
    // The write's result, with errno as the write left it on its thread.
    bool wait()
    {
        if (mThread.joinable()) {
            mThread.join();
            mJoined = true;
        }
        errno = mError;
        return mWritten;
    }

private:
    std::thread mThread;
    bool mWritten = false;
    bool mJoined = false;
    int mError = 0;
};

// A second handle on the file the first one reads, with a position of its
// own; null when the path no longer names that file (replaced meanwhile).
std::unique_ptr<QFile> reopen(const QFile& file)
{
    auto second = std::make_unique<QFile>(file.fileName());
    struct stat first = {}, other = {};
    if (!second->open(QIODevice::ReadOnly) || ::fstat(file.handle(), &first) != 0 ||
        ::fstat(second->handle(), &other) != 0 || first.st_dev != other.st_dev || first.st_ino != other.st_ino)
        return nullptr;
    return second;
}

// The scene and the model database are independent sections, each about as
// long to read as the other: the scene is read on a thread of its own while
// this thread parses the database. The observer still sees LOAD_3D, and only
// once the scene is in, LOAD_DATABASE; a failed scene fails the load at
// LOAD_3D whatever the database gave.
bool readSceneAndDatabase(kydDocument& document, QFile& file, ox::oxProgressNotifierInterface* progress,
                          kydDocumentFile::Observer& observer, kydDocumentFile::LoadOutcome& outcome)
{
    const auto fail = [&](kydDocumentFile::LoadStep step, kydDocument::kydDocumentError error, bool cancelled) {
        outcome.failed = step;
        outcome.error = error;
        outcome.cancelled = cancelled;
        return false;
    };
    if (!observer.proceedLoad(kydDocumentFile::LOAD_3D))
        return fail(kydDocumentFile::LOAD_3D, kydDocument::OX_DOC_OK, true);
    kydDocument::kydDocumentError sceneError = kydDocument::OX_DOC_OK;
    kydDocument::kydDocumentError databaseError = kydDocument::OX_DOC_OK;
    // Outlives the thread: closed here, on the thread that opened it.
    const std::unique_ptr<QFile> sceneFile = reopen(file);
    // Joined on every way out, a throw from the database's parse included.
    std::jthread scene;
    if (sceneFile) {
        try {
            scene = std::jthread([&document, &sceneError, &sceneFile, progress] {
                sceneError = document.read3dDatabase(*sceneFile, progress);
            });
        } catch (const std::system_error&) {
            // No thread to spare: both are read here, one after the other.
        }
    }
    if (scene.joinable()) {
        databaseError = document.readDMDatabase(file);
        scene.join();
    } else {
        sceneError = document.read3dDatabase(file, progress);
        if (sceneError == kydDocument::OX_DOC_OK)
            databaseError = document.readDMDatabase(file);
    }
    if (sceneError != kydDocument::OX_DOC_OK) {
        outcome.refusal = document.sceneRefusal();
        return fail(kydDocumentFile::LOAD_3D, sceneError, false);
    }
    outcome.sceneNotCached = document.sceneNotCached();
    outcome.sceneNotCachedError = document.sceneNotCachedError();
    if (!observer.proceedLoad(kydDocumentFile::LOAD_DATABASE))
        return fail(kydDocumentFile::LOAD_DATABASE, kydDocument::OX_DOC_OK, true);
    if (databaseError != kydDocument::OX_DOC_OK) {
        outcome.refusal = document.databaseRefusal();
        return fail(kydDocumentFile::LOAD_DATABASE, databaseError, false);
    }
    return true;
}

// The file as it is when opened: one rewritten while it is read is not the
// one the reader saw.
kydDocument::kydDocumentError openForReading(QFile& file, kydFileIdentity& identity)
{
    if (!file.open(QIODevice::ReadOnly))
        return kydDocument::OX_DOC_READ_ERROR;
    identity = kydFileIdentity::ofDescriptor(file.handle());
    return kydDocument::OX_DOC_OK;
}

} // namespace

void kydDocumentFile::gather(kydDocument& document, oxDMIApplication* application,
                             const ox::oxPointer<ox::oxNode>& scene, const ox::oxPointer<ox::oxImage>& screenshot)
{
    document.clearDocument();
    document.setSaveNodeInfo(scene);
    document.setScreenshotInfo(screenshot);
    document.getActionsSates(application);
    if (oxDMManager* manager = application->getDMManager()) {
        document.getDatabaseInfo(manager);
        document.getCacheInfo(manager);
    }
    document.getIllustrateDatas(application);
    document.getIllustrateExportSettings(application);
}

kydDocumentFile::Observer::~Observer() = default;

bool kydDocumentFile::save(kydDocument& document, const QString& path, ox::oxProgressNotifierInterface* progress)
{
    Unobserved observer;
    return save(document, path, progress, observer, ".").succeeded();
}

kydDocumentFile::SaveOutcome kydDocumentFile::save(kydDocument& document, const QString& path,
                                                   ox::oxProgressNotifierInterface* progress, Observer& observer,
                                                   const std::string& temporaryPrefix)
{
    document.setVersion(4, 1);
    document.setDocumentType(kydDocument::kDocumentType);
    std::vector<kydTableEntry>& index = document.editIndexTable();
    index.clear();
    const uint32_t last = document.getVersion() >= ProjectVersion(3, 0) ? kydDocument::SECTION_EXPORT_SETTINGS
                                                                        : kydDocument::SECTION_ACTIONS;
    for (uint32_t type = kydDocument::SECTION_3D; type <= last; ++type)
        index.push_back(kydTableEntry{type, 0, 0});

    SaveOutcome outcome;
    // Whatever opens must save into a file that opens: what the load would
    // refuse is refused here, before anything is written, with its reason.
    uint64_t sceneBytes = 0;
    const bool sceneMeasured = document.measure3dDatabase(sceneBytes);
    if (!sceneMeasured && !document.sceneRefusal().empty()) {
        outcome.failed = SAVE_3D;
        outcome.refusal = document.sceneRefusal();
    } else if (std::string refusal = document.databaseSaveRefusal(); !refusal.empty()) {
        outcome.failed = SAVE_DATABASE;
        outcome.refusal = std::move(refusal);
    }
    if (!outcome.refusal.empty()) {
        outcome.refusedBeforeWriting = true;
        warn(QString("refused to save %1 (step %2): %3, which no load takes back")
                 .arg(path)
                 .arg(int(outcome.failed))
                 .arg(QString::fromStdString(outcome.refusal)));
        document.clearDocument();
        return outcome;
    }

    // Runs one step: false when it was cancelled or failed.
    auto run = [&](SaveStep step, const std::function<bool()>& write) {
        if (!observer.proceedSave(step)) {
            outcome.failed = step;
            outcome.cancelled = true;
            return false;
        }
        // A write that fails without a system call leaves no stale cause.
        errno = 0;
        if (observer.writeStep(step, write))
            return true;
        outcome.failed = step;
        outcome.systemError = errno;
        return false;
    };

    // A reader sees the old document or the new one, never a part of either.
    ox::oxSafeSave target;
    QFile file;
    const std::string targetPath = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    const bool opened = run(SAVE_OPEN, [&] {
        return target.open(targetPath, std::string(), temporaryPrefix) &&
               file.open(target.descriptor(), QIODevice::ReadWrite, QFileDevice::DontCloseHandle);
    });
    if (opened) {
        // The scene and the database are independent and take about as long
        // to write: the database goes on a thread of its own, through a
        // handle of its own, at the offset the scene's measured size gives.
        // It starts once the scene's step does, and the database's step
        // waits for it; without a thread both are written here in turn.
        QFile databaseFile(QFile::decodeName(QByteArray::fromStdString(target.temporaryPath())));
        qint64 databaseEnd = 0;
        // Declared after what its thread writes, so that a throw waits for
        // the thread before those go.
        BackgroundWrite database;
        auto writeScene = [&] {
            const qint64 sceneStart = file.pos();
            if (sceneMeasured && databaseFile.open(QIODevice::ReadWrite) &&
                databaseFile.seek(sceneStart + qint64(sceneBytes)))
                (void)database.start([&] {
                    const bool saved = document.saveDMDatabase(databaseFile) && databaseFile.flush();
                    databaseEnd = databaseFile.pos();
                    return saved;
                });
            if (!document.save3dDatabase(file, progress))
                return false;
            if (database.started() && file.pos() != sceneStart + qint64(sceneBytes)) {
                warn(QString("the scene took %1 bytes, not the %2 measured")
                         .arg(file.pos() - sceneStart)
                         .arg(sceneBytes));
                return false;
            }
            return true;
        };
        auto writeDatabase = [&] {
            if (!database.started())
                return document.saveDMDatabase(file);
            return database.wait() && file.seek(databaseEnd);
        };
        // The buffered tail reaches the file before the index is final.
        const bool written = run(SAVE_HEADER, [&] { return document.saveHeader(file); }) &&
                             run(SAVE_INDEX, [&] { return document.saveIndex(file); }) &&
                             run(SAVE_3D, writeScene) && run(SAVE_DATABASE, writeDatabase) &&
                             run(SAVE_SCREENSHOT, [&] { return document.saveScreenshot(file); }) &&
                             run(SAVE_ACTIONS, [&] { return document.saveActionsState(file); }) &&
                             run(SAVE_ILLUSTRATE, [&] { return document.saveIllustrateData(file); }) &&
                             run(SAVE_EXPORT_SETTINGS, [&] { return document.saveIllustrateExportSettings(file); }) &&
                             run(SAVE_END, [&] { return document.endSave(file) && file.flush(); });
        // A step that failed or was cancelled may have left the database running.
        (void)database.wait();
        databaseFile.close();
        file.close();
        if (written) {
            // Whoever writes over the target after the rename changes it.
            outcome.written = kydFileIdentity::ofDescriptor(target.descriptor());
            (void)run(SAVE_COMMIT, [&] { return target.commit(); });
        }
    }
    if (!outcome.succeeded()) {
        outcome.written = kydFileIdentity();
        if (outcome.failed == SAVE_3D && !outcome.cancelled && document.sceneNotEncoded()) {
            // Whatever errno a library call left meanwhile, no write failed.
            outcome.sceneNotEncoded = true;
            outcome.systemError = 0;
            outcome.refusal = document.sceneRefusal();
        } else if (outcome.failed == SAVE_DATABASE && !outcome.cancelled && outcome.systemError == 0) {
            outcome.refusal = document.databaseRefusal();
        }
        if (outcome.systemError == ENOSPC || outcome.systemError == EDQUOT) {
            // The tables are consumed by their write, or sized from what is
            // left of them when it never ran.
            outcome.neededBytes = kydDocument::kHeaderSize + 4 + kydDocument::kEntrySize * uint64_t(index.size()) +
                                  sceneBytes + document.databaseBytes();
        }
        target.discard();
        warn(QString("could not save %1 (step %2, error %3%4%5%6)")
                 .arg(path)
                 .arg(int(outcome.failed))
                 .arg(outcome.systemError)
                 .arg(outcome.sceneNotEncoded ? QStringLiteral(", the scene could not be encoded") : QString())
                 .arg(outcome.neededBytes != 0 ? QString(", %1 bytes needed").arg(outcome.neededBytes) : QString())
                 .arg(outcome.cancelled ? QStringLiteral(", cancelled") : QString()));
        document.clearDocument();
    }
    return outcome;
}

void kydDocumentFile::prepareLoad(kydDocument& document, const oxDMManager* manager, const std::string& utf8NodeFile)
{
    document.clearDocument();
    document.setLoadNodeInfo(utf8NodeFile);
    document.setDatabaseInfo(manager);
}

kydDocument::kydDocumentError kydDocumentFile::load(kydDocument& document, const QString& path,
                                                    ox::oxProgressNotifierInterface* progress)
{
    Unobserved observer;
    const LoadOutcome outcome = load(document, path, progress, observer);
    if (outcome.failed == LOAD_OPEN)
        return kydDocument::OX_DOC_READ_ERROR;
    if (outcome.failed == LOAD_TYPE)
        return kydDocument::OX_DOC_UNSUPPORTED_VERSION;
    return outcome.error;
}

kydDocumentFile::LoadOutcome kydDocumentFile::load(kydDocument& document, const QString& path,
                                                   ox::oxProgressNotifierInterface* progress, Observer& observer)
{
    LoadOutcome outcome;
    auto run = [&](LoadStep step, const std::function<kydDocument::kydDocumentError()>& read) {
        if (!observer.proceedLoad(step)) {
            outcome.failed = step;
            outcome.cancelled = true;
            return false;
        }
        outcome.error = read();
        if (outcome.error == kydDocument::OX_DOC_OK)
            return true;
        outcome.failed = step;
        return false;
    };
    QFile file(path);
    const bool read =
        run(LOAD_OPEN, [&] { return openForReading(file, outcome.read); }) &&
        run(LOAD_HEADER, [&] { return document.readHeader(file); }) &&
        run(LOAD_TYPE,
            [&] {
                return document.getDocumentType() == kydDocument::kDocumentType ? kydDocument::OX_DOC_OK
                                                                                : kydDocument::OX_DOC_WRONG_CONTENT;
            }) &&
        run(LOAD_INDEX, [&] { return document.readIndex(file); }) &&
        readSceneAndDatabase(document, file, progress, observer, outcome) &&
        run(LOAD_ACTIONS, [&] { return document.readActionsState(file); }) &&
        run(LOAD_ILLUSTRATE, [&] { return document.readIllustrateData(file); }) &&
        run(LOAD_EXPORT_SETTINGS, [&] { return document.readIllustrateExportSettings(file); });
    // A cancel during the last section still counts.
    if (read && !observer.proceedLoad(LOAD_DONE)) {
        outcome.failed = LOAD_DONE;
        outcome.cancelled = true;
    }
    if (outcome.failed != LOAD_DONE || outcome.cancelled) {
        warn(
            QString("could not read %1: step %2, error %3").arg(path).arg(int(outcome.failed)).arg(int(outcome.error)));
        document.clearDocument();
    }
    return outcome;
}

bool kydDocumentFile::import(kydDocument& document, oxDMIApplication* application, bool modelWasEmpty)
{
    const ImportResult result = importSteps(document, application, modelWasEmpty);
    return result == IMPORT_OK || result == IMPORT_STATES_LOST;
}

kydDocumentFile::ImportResult kydDocumentFile::importSteps(kydDocument& document, oxDMIApplication* application,
                                                           bool modelWasEmpty)
{
    oxDMManager* manager = application->getDMManager();
    ImportResult result = IMPORT_OK;
    if (!manager || !document.importDB(manager))
        result = IMPORT_DATABASE_FAILED;
    else if (!document.import3d(manager))
        result = IMPORT_SCENE_FAILED;
    else if (!document.importCache(manager))
        result = IMPORT_CACHE_FAILED;
    else if ((modelWasEmpty && !document.importActionsState(application)) ||
             !document.importIllustrateDatas(application) || !document.importIllustrateExportSettings(application))
        result = IMPORT_STATES_LOST;
    document.clearDocument();
    return result;
}

} // namespace kyd
