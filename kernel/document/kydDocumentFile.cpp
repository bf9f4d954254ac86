#include "kernel/document/kydDocumentFile.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace kyd {

namespace {

void warn(const QString& text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
        << "kydDocumentFile: " << text.toUtf8().constData();
}

bool writeSections(kydDocument& document, QFile& file, ox::oxProgressNotifierInterface* progress)
{
    return document.saveHeader(file) && document.saveIndex(file) && document.save3dDatabase(file, progress) &&
           document.saveDMDatabase(file) && document.saveScreenshot(file) && document.saveActionsState(file) &&
           document.saveIllustrateData(file) && document.saveIllustrateExportSettings(file) &&
           document.endSave(file);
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

bool kydDocumentFile::save(kydDocument& document, const QString& path, ox::oxProgressNotifierInterface* progress)
{
    document.setVersion(4, 1);
    document.setDocumentType(kydDocument::kDocumentType);
    std::vector<kydTableEntry>& index = document.editIndexTable();
    index.clear();
    const uint32_t last = document.getVersion() >= ProjectVersion(3, 0) ? kydDocument::SECTION_EXPORT_SETTINGS
                                                                        : kydDocument::SECTION_ACTIONS;
    for (uint32_t type = kydDocument::SECTION_3D; type <= last; ++type)
        index.push_back(kydTableEntry{type, 0, 0});

    // Same folder as the target, so that the final rename stays on one file system.
    const QFileInfo target(path);
    QTemporaryFile file(target.absolutePath() + "/." + target.fileName() + ".XXXXXX");
    file.setAutoRemove(true);
    bool saved = file.open() &&
                 file.setPermissions(target.exists() ? QFile::permissions(path)
                                                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther) &&
                 writeSections(document, file, progress) && file.flush() &&
                 ::fsync(file.handle()) == 0;
    if (saved) {
        // rename(2) replaces the target in one step: a reader sees the old
        // document or the new one, never a part of either.
        saved = std::rename(QFile::encodeName(file.fileName()).constData(),
                            QFile::encodeName(target.absoluteFilePath()).constData()) == 0;
        if (saved)
            file.setAutoRemove(false);
    }
    if (!saved) {
        warn("could not save " + path);
        document.clearDocument();
    }
    return saved;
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
    QFile file(path);
    kydDocument::kydDocumentError error = kydDocument::OX_DOC_READ_ERROR;
    if (file.open(QIODevice::ReadOnly)) {
        error = document.readHeader(file);
        if (error == kydDocument::OX_DOC_OK && document.getDocumentType() != kydDocument::kDocumentType)
            error = kydDocument::OX_DOC_UNSUPPORTED_VERSION;
        if (error == kydDocument::OX_DOC_OK)
            error = document.readIndex(file);
        if (error == kydDocument::OX_DOC_OK)
            error = document.read3dDatabase(file, progress);
        if (error == kydDocument::OX_DOC_OK)
            error = document.readDMDatabase(file);
        if (error == kydDocument::OX_DOC_OK)
            error = document.readActionsState(file);
        if (error == kydDocument::OX_DOC_OK)
            error = document.readIllustrateData(file);
        if (error == kydDocument::OX_DOC_OK)
            error = document.readIllustrateExportSettings(file);
    }
    if (error != kydDocument::OX_DOC_OK) {
        warn(QString("could not read %1: %2").arg(path).arg(int(error)));
        document.clearDocument();
    }
    return error;
}

bool kydDocumentFile::import(kydDocument& document, oxDMIApplication* application, bool modelWasEmpty)
{
    oxDMManager* manager = application->getDMManager();
    bool imported = manager && document.importDB(manager);
    imported = imported && document.import3d(manager);
    imported = imported && document.importCache(manager);
    if (imported && modelWasEmpty)
        document.importActionsState(application);
    if (imported) {
        document.importIllustrateDatas(application);
        document.importIllustrateExportSettings(application);
    }
    document.clearDocument();
    return imported;
}

} // namespace kyd
