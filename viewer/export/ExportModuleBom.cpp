/*
 * Writes the components' metadata as a CSV table in one synchronous pass: exportTo reads the
 * settings, writes the header row, then walks the component table, and reports to the manager
 * before it returns. The chosen columns serve twice, as header cells and as lookup keys, so their
 * order fixes the layout of each row. The stream's state is carried through to the end and decides
 * whether the export counts as a success.
 */
#include "viewer/export/ExportModuleBom.h"
#include "viewer/export/ExportTarget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/ComponentData.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"

#include "system/oxCsvFileWriter.h"
#include "system/oxCsvStream.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <QtCore/QFileInfo>

namespace kyd {

namespace {

void logInfo(const char* text)
{
    ox::oxLogObject(ox::oxLogType::INFO, nullptr, ox::oxLog::msInstance, nullptr) << text;
}

// Cuts a setting down to the single byte the CSV writer takes: ";" and ";;" both give ';', and an
// empty setting gives the fallback.
char firstByte(const QString& text, char fallback)
{
    const QByteArray bytes = text.toUtf8();
    return bytes.isEmpty() ? fallback : bytes.front();
}

} // namespace

ExportModuleBom::ExportModuleBom(oxDMIApplication* application, ExportAndPreviewManager* manager)
    : ExportAndPreviewManager::ExportModule(application, manager)
{}

ExportModuleBom::~ExportModuleBom() = default;

QStringList ExportModuleBom::getFileFilters() const
{
    return {QStringLiteral("Comma-separated value CSV (*.csv)")};
}

// Keeps folder and base name and replaces the extension: "out/list.txt" leads to "out/list.csv".
// exportTo splits the name with the same two calls, so both have to change together.
QString ExportModuleBom::CsvFileName(const QString& fileName)
{
    const std::string path = fileName.toUtf8().toStdString();
    return QString::fromStdString(ox::oxStringUtils::ExtractFolder(path) + "/" +
                                  ox::oxStringUtils::ExtractFileBaseName(path) + ".csv");
}

void ExportModuleBom::exportTo(const QString& fileName, const QString&)
{
    logInfo("Begin bom export");
    if (mApplication)
        mApplication->editActivityReport().incrementCountExtension(
            "export/bom", QFileInfo(fileName).suffix().toLower().toUtf8().toStdString(), true);

    const IllustrateExportSettings::BOMExportSettings settings =
        mApplication ? mApplication->getIllustrateExportSettings().getBOMExportSettings()
                     : IllustrateExportSettings::BOMExportSettings();
    const std::string path = fileName.toUtf8().toStdString();
    ox::oxCsvFileWriter writer(ox::oxStringUtils::ExtractFolder(path), ox::oxStringUtils::ExtractFileBaseName(path),
                               2147483647u, firstByte(settings.separator, ','), firstByte(settings.quote, '"'), "\r\n",
                               true);
    ox::oxCsvStream& stream = writer.getStream();
    std::vector<std::string> columns;
    for (const QString& column : settings.columns)
        columns.push_back(column.toUtf8().toStdString());
    for (const std::string& column : columns)
        stream << column;
    stream << ox::oxCsvStream::EndOfRow();

    // Without a model manager the file holds just the header row, and this still counts as
    // written.
    if (const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr) {
        const oxDMDatabase::ComponentTable& table = manager->getDatabase().getComponentDataMap();
        // Stops at the first row after the stream has failed, as later rows could not repair the
        // file.
        for (uint64_t id = 0; id < table.size() && stream.isOk(); ++id) {
            const ComponentData& component = table[id];
            // Metadata hangs on optional details, so both pointers are tested before they are
            // followed below; a component without them gets no row.
            if (!component.used || component.hidden || !component.details || !component.details->metadata)
                continue;
            const ox::oxVariantMapImpl& attributes = component.details->metadata->get();
            for (const std::string& column : columns) {
                const auto found = attributes.find(column);
                // A missing key still writes an empty cell. With the columns Name, Mass and
                // Material, a part without Mass gets three cells, the second empty, and Material
                // stays in its column.
                stream << (found == attributes.end() ? std::string() : found->second.toString());
            }
            stream << ox::oxCsvStream::EndOfRow();
        }
    }
    // A file that could not be created or written is a failed export, not a
    // successful one: the stream and the close say so. A folder that takes
    // no file is the export's end's warning to give, not a writer's fault.
    const bool written = stream.isOk() && writer.close();
    if (!written && ExportTarget::FolderProblem(fileName).isEmpty())
        ox::oxLogObject(ox::oxLogType::CRITICAL, nullptr, ox::oxLog::msInstance, nullptr)
            << "Bom export failed: " << writer.getLastError();
    // Comes after the writer's close, so a success is reported for a finished file.
    if (mManager)
        mManager->exportFinished(written, fileName);
    logInfo("Bom export finished");
}

} // namespace kyd
