#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/export/ExportAndPreviewManager.h"

#include <QtCore/QObject>

namespace kyd {

// The bill-of-materials tab: one CSV file (UTF-8 with a byte-order mark, CR LF
// between rows) with a row per visible component in use and a column per
// metadata key chosen in the export settings. No preview; GUI thread only.
class KYD_VIEWER_API ExportModuleBom : public QObject, public ExportAndPreviewManager::ExportModule {
    Q_OBJECT
public:
    ExportModuleBom(oxDMIApplication* application, ExportAndPreviewManager* manager);
    ~ExportModuleBom() override;

    // Writes "<folder>/<base name>.csv" whatever the chosen extension.
    void exportTo(const QString& fileName, const QString& selectedFilter) override;
    QStringList getFileFilters() const override;

    // The file a chosen name leads to.
    static QString CsvFileName(const QString& fileName);
};

} // namespace kyd
