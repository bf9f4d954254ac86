#include "kernel/document/kydDocumentFile.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"
#include "system/oxSafeSave.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>

namespace kyd {

namespace {

void warn(const QString& text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
        << "kydDocumentFile: " << text.toUtf8().constData();
}

// The plain entry points: nothing watches, nothing cancels.
class Unobserved : public kydDocumentFile::Observer {};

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
        // The buffered tail reaches the file before the index is final.
        const bool written = run(SAVE_HEADER, [&] { return document.saveHeader(file); }) &&
                             run(SAVE_INDEX, [&] { return document.saveIndex(file); }) &&
                             run(SAVE_3D, [&] { return document.save3dDatabase(file, progress); }) &&
                             run(SAVE_DATABASE, [&] { return document.saveDMDatabase(file); }) &&
                             run(SAVE_SCREENSHOT, [&] { return document.saveScreenshot(file); }) &&
                             run(SAVE_ACTIONS, [&] { return document.saveActionsState(file); }) &&
                             run(SAVE_ILLUSTRATE, [&] { return document.saveIllustrateData(file); }) &&
                             run(SAVE_EXPORT_SETTINGS, [&] { return document.saveIllustrateExportSettings(file); }) &&
                             run(SAVE_END, [&] { return document.endSave(file) && file.flush(); });
        file.close();
        if (written)
            (void)run(SAVE_COMMIT, [&] { return target.commit(); });
    }
    if (!outcome.succeeded()) {
        target.discard();
        warn(QString("could not save %1 (step %2, error %3%4)")
                 .arg(path)
                 .arg(int(outcome.failed))
                 .arg(outcome.systemError)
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
        run(LOAD_OPEN,
            [&] { return file.open(QIODevice::ReadOnly) ? kydDocument::OX_DOC_OK : kydDocument::OX_DOC_READ_ERROR; }) &&
        run(LOAD_HEADER, [&] { return document.readHeader(file); }) &&
        run(LOAD_TYPE,
            [&] {
                return document.getDocumentType() == kydDocument::kDocumentType ? kydDocument::OX_DOC_OK
                                                                                : kydDocument::OX_DOC_WRONG_CONTENT;
            }) &&
        run(LOAD_INDEX, [&] { return document.readIndex(file); }) &&
        run(LOAD_3D, [&] { return document.read3dDatabase(file, progress); }) &&
        run(LOAD_DATABASE, [&] { return document.readDMDatabase(file); }) &&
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
