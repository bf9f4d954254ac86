#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/idcard/CsvMetadataEnrichment.h"
#include "viewer/mainwindow/GenericDialogContainer.h"

#include <QtCore/QString>

#include <memory>

namespace Ui {
class MetadataEnrichmentDialog;
}

namespace ox {
class oxMovableObject;
}

namespace kyd {

class oxDMIApplication;

// Adds the rows of a CSV file to the metadata of the components and
// instances whose value under a chosen key equals a row's pivot cell. One
// dialog serves one enrichment: exec() asks for the file first and shows
// nothing when none is chosen. The edit is not undoable, but it marks the
// project modified. GUI thread only.
class KYD_VIEWER_API MetadataEnrichmentDialog : public GenericDialogContainer {
    Q_OBJECT
public:
    // The application is not owned and must outlive the dialog.
    explicit MetadataEnrichmentDialog(oxDMIApplication* application, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MetadataEnrichmentDialog() override;

    Ui::MetadataEnrichmentDialog& form() const { return *mForm; }
    const CsvMetadataEnrichment& enrichment() const { return mEnrichment; }
    const QString& getPath() const { return mPath; }

public slots:
    int exec() override;
    void parseCsvFile();
    void on_filepathButton_clicked();
    void on_closeButton_clicked();
    void on_cancelButton_clicked();
    void on_importButton_clicked();
    void on_optionsButton_clicked();
    void on_mLineEditColumnSeparator_textChanged(const QString& text);
    void on_mLineEditStringDelimiter_textChanged(const QString& text);
    void on_mCheckBoxBOMHasHeader_stateChanged(int state);
    void on_metadataKeyCombobox_currentIndexChanged(int index);
    void on_comboBox_currentIndexChanged(int index);

public:
    // The file the user picks, empty when none; a seam for tests.
    virtual QString selectCsvFile();
    void fillMetadataKeys();
    void updateEnrichmentTargets();

private:
    // Applies a typed separator or delimiter: refused when empty, not one
    // ASCII character or equal to the other one, keeping the previous.
    void changeOption(const QString& text, bool separator);
    void showError(const QString& text);

    std::unique_ptr<Ui::MetadataEnrichmentDialog> mForm;
    std::unique_ptr<ox::oxMovableObject> mMover;
    QString mPath;
    oxDMIApplication* mApplication;
    CsvMetadataEnrichment mEnrichment;
};

} // namespace kyd
