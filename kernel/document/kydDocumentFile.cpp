#include "kernel/document/kydDocumentFile.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"
#include "system/oxSafeSave.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>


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

    // A reader sees the old document or the new one, never a part of either.
    ox::oxSafeSave target;
    bool saved = target.open(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    if (saved) {
        QFile file;
        saved = file.open(target.descriptor(), QIODevice::ReadWrite, QFileDevice::DontCloseHandle) &&
                writeSections(document, file, progress) && file.flush();
        file.close();
        saved = saved && target.commit();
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
