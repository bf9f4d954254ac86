/*
 * Lets the user pick a CSV file, a pivot column and a metadata key, then imports the file's rows
 * into the matching components and instances. parseCsvFile reads the file and fills the column
 * box, fillMetadataKeys fills the key box, and a change of either box's index leads to
 * updateEnrichmentTargets, which gathers the targets again and shows their counts. The import
 * works on the targets gathered last. Separator and delimiter are kept in the settings and reach
 * the reader only after a check.
 */
#include "viewer/idcard/MetadataEnrichmentDialog.h"

#include "ui_MetadataEnrichmentDialog.h"

#include "kernel/application/KydDirectory.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/document/kydProject.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/search/AttributesDictionary.h"

#include "glview/widgets/oxMovableObject.h"
#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtWidgets/QFileDialog>

#include <algorithm>

namespace kyd {

namespace {

const QString kHasHeaderKey = QStringLiteral("CSVDriver/Import/hasHeader");
const QString kSeparatorKey = QStringLiteral("CSVDriver/Import/columnSeparator");
const QString kDelimiterKey = QStringLiteral("CSVDriver/Import/stringDelimiter");

// Text that no installed translator knows comes back unchanged, so the reader's own error messages
// can pass through here too.
QString translated(const char* text)
{
    return QCoreApplication::translate("", text);
}

// The reader splits on one byte: a character of several UTF-8 bytes would be
// cut to its first byte and split the file inside other characters; a line
// end or another control byte would split rows.
bool isOneAsciiCharacter(const QString& text)
{
    // size() counts UTF-16 units, so an emoji already fails here with 2, while "é" has size 1 and
    // fails the range below. Space and tab pass; DEL (0x7F) does not.
    if (text.size() != 1)
        return false;
    const char16_t c = text.at(0).unicode();
    return c == u'\t' || (c >= 0x20 && c < 0x7F);
}

} // namespace

MetadataEnrichmentDialog::MetadataEnrichmentDialog(oxDMIApplication* application, Qt::WindowFlags flags)
    : GenericDialogContainer(flags | Qt::FramelessWindowHint),
      mForm(std::make_unique<Ui::MetadataEnrichmentDialog>()),
      mApplication(application)
{
    QWidget* content = getContentWidget();
    mForm->setupUi(content);
    // The on_..._... slots belong to the dialog, but setupUi was given the content widget;
    // connecting by name on the dialog is what links them to the form's controls.
    QMetaObject::connectSlotsByName(this);
    setWindowTitle(content->windowTitle());
    mMover = std::make_unique<ox::oxMovableObject>();
    mMover->setExpandOnDlbClick(false);
    mMover->setAnchorObject(mForm->headerFrame, this);
    mForm->optionsWidget->hide();
    mForm->optionsWidget->setElevationLevel(0);
}

MetadataEnrichmentDialog::~MetadataEnrichmentDialog() = default;

void MetadataEnrichmentDialog::showError(const QString& text)
{
    mForm->errorLabel->setText(text);
}

int MetadataEnrichmentDialog::exec()
{
    // Forgetting the last path makes selectCsvFile start in the folder from the settings. A
    // cancelled choice then returns 0, the value of QDialog::Rejected.
    mPath.clear();
    mForm->errorLabel->clear();
    mPath = selectCsvFile();
    if (mPath.isEmpty())
        return 0;
    QSettings& settings = mApplication->getSettings();
    {
        // Without the blocker the restored state would fill the column box from the table before
        // the chosen file is parsed.
        const QSignalBlocker blocker(mForm->mCheckBoxBOMHasHeader);
        mForm->mCheckBoxBOMHasHeader->setChecked(settings.value(kHasHeaderKey, true).toBool());
    }
    QString separator = settings.value(kSeparatorKey, QStringLiteral(",")).toString();
    QString delimiter = settings.value(kDelimiterKey, QStringLiteral("\"")).toString();
    // A settings file edited by hand must not make the reader split wrong.
    if (!isOneAsciiCharacter(separator) || !isOneAsciiCharacter(delimiter) || separator == delimiter) {
        // Both are reset, not just the bad one: with a stored separator of " and a delimiter of
        // ab, replacing the delimiter alone would make the two equal.
        separator = QStringLiteral(",");
        delimiter = QStringLiteral("\"");
    }
    {
        // Unblocked, setText would run changeOption, which could write a fallback character to the
        // settings and queue an extra parse.
        const QSignalBlocker separatorBlocker(mForm->mLineEditColumnSeparator);
        const QSignalBlocker delimiterBlocker(mForm->mLineEditStringDelimiter);
        mForm->mLineEditColumnSeparator->setText(separator);
        mForm->mLineEditStringDelimiter->setText(delimiter);
    }
    // The check above leaves exactly one character below 0x80, so at(0) exists and the cast to
    // char loses nothing.
    mEnrichment.setStringDelimiter(char(delimiter.at(0).unicode()));
    mEnrichment.setColumnSeparator(char(separator.at(0).unicode()));
    mEnrichment.setFileName(mPath.toStdString());
    // Columns are filled before keys; targets are gathered only once both boxes have a current
    // entry.
    parseCsvFile();
    fillMetadataKeys();
    return GenericDialogContainer::exec();
}

QString MetadataEnrichmentDialog::selectCsvFile()
{
    QString folder;
    // With a file already chosen, the next choice starts from that file's path.
    if (!mPath.isEmpty())
        folder = QString::fromStdString(ox::oxDirUtils::GetAbsolutePathUtf8(mPath.toStdString()));
    else
        folder = KydDirectory::GetSettingFolder(mApplication->getSettings(), QStringLiteral("folders/lastopenfolder"),
                                                QString::fromStdString(KydDirectory::GetHomeDocumentFolder()));
    return QFileDialog::getOpenFileName(nullptr, translated("Select metadata file"), folder, QStringLiteral("*.csv"));
}

void MetadataEnrichmentDialog::parseCsvFile()
{
    const std::string path = mPath.toStdString();
    // The three-argument arg() replaces all markers in one pass, so a "%2" inside a file name
    // stays as it is.
    mForm->filepathButton->setText(QStringLiteral("%1.%2   (%3)")
                                       .arg(QString::fromStdString(ox::oxStringUtils::ExtractFileBaseName(path)),
                                            QString::fromStdString(ox::oxStringUtils::ExtractFileExtension(path)),
                                            QString::fromStdString(ox::oxStringUtils::ExtractFolder(path))));
    // Clearing a box that had a current entry sets its index to -1, which drops the targets of the
    // previous table before parse() runs.
    mForm->comboBox->clear();
    mForm->errorLabel->clear();
    // A refused file holds nothing to import: the button would only close
    // the dialog as if it had.
    mForm->importButton->setEnabled(false);
    if (!mEnrichment.parse()) {
        showError(translated(mEnrichment.lastError().c_str()));
        return;
    }
    if (mEnrichment.table().empty()) {
        showError(translated("Loaded csv file is empty"));
        return;
    }
    mForm->importButton->setEnabled(true);
    // Called directly because the check box itself has not changed and sends no signal, yet the
    // new table needs its columns listed.
    on_mCheckBoxBOMHasHeader_stateChanged(mForm->mCheckBoxBOMHasHeader->checkState());
}

void MetadataEnrichmentDialog::on_filepathButton_clicked()
{
    // The choice is held locally until it is known not to be empty, so cancelling keeps the file
    // already loaded.
    const QString path = selectCsvFile();
    if (path.isEmpty())
        return;
    mPath = path;
    mEnrichment.setFileName(mPath.toStdString());
    parseCsvFile();
}

void MetadataEnrichmentDialog::on_closeButton_clicked()
{
    reject();
}

void MetadataEnrichmentDialog::on_cancelButton_clicked()
{
    reject();
}

void MetadataEnrichmentDialog::on_importButton_clicked()
{
    mEnrichment.importTargets(mForm->mCheckBoxBOMHasHeader->isChecked());
    // Comes after the import so that the dictionary is initialized from the enriched metadata.
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->editAttributesDictionary().initializeAttributesDictionary();
    mApplication->editActivityReport().updateCount("metadata/enrichment", 1, true);
    // Not undoable, but a close must still ask before the enriched model is lost.
    if (kydProject* project = mApplication->editProject())
        project->setModified(true);
    accept();
}

void MetadataEnrichmentDialog::on_optionsButton_clicked()
{
    // isHidden() tells whether this widget itself was hidden, whatever the visibility of its
    // parents, so each click flips it.
    mForm->optionsWidget->setVisible(mForm->optionsWidget->isHidden());
}

void MetadataEnrichmentDialog::changeOption(const QString& text, bool separator)
{
    QSettings& settings = mApplication->getSettings();
    const QString& key = separator ? kSeparatorKey : kDelimiterKey;
    // The settings hold the last accepted character. The defaults here must equal those in exec(),
    // or an untouched option would count as changed.
    const QString stored = settings.value(key, separator ? QStringLiteral(",") : QStringLiteral("\"")).toString();
    if (text == stored)
        return;
    mForm->errorLabel->clear();
    // textChanged arrives for each edit: replacing "," by deleting it and typing ";" first passes
    // through an empty text. That shows the error and leaves "," in use; the ";" then clears the
    // message and is applied.
    if (text.isEmpty()) {
        showError(separator ? translated("Column separator character can't be empty")
                            : translated("String delimiter character can't be empty"));
        return;
    }
    if (!isOneAsciiCharacter(text)) {
        showError(separator ? translated("Column separator must be one ASCII character")
                            : translated("String delimiter must be one ASCII character"));
        return;
    }
    // The other character in use, not a refused text still in its box.
    const QString other = separator ? settings.value(kDelimiterKey, QStringLiteral("\"")).toString()
                                    : settings.value(kSeparatorKey, QStringLiteral(",")).toString();
    if (text == other) {
        showError(translated("Column separator and string delimiter must differ"));
        return;
    }
    settings.setValue(key, text);
    if (separator)
        mEnrichment.setColumnSeparator(char(text.at(0).unicode()));
    else
        mEnrichment.setStringDelimiter(char(text.at(0).unicode()));
    // The parse waits until control is back in the event loop, so it does not run inside the line
    // edit's signal. With the dialog as context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, this, &MetadataEnrichmentDialog::parseCsvFile);
}

void MetadataEnrichmentDialog::on_mLineEditColumnSeparator_textChanged(const QString& text)
{
    changeOption(text, true);
}

void MetadataEnrichmentDialog::on_mLineEditStringDelimiter_textChanged(const QString& text)
{
    changeOption(text, false);
}

void MetadataEnrichmentDialog::on_mCheckBoxBOMHasHeader_stateChanged(int)
{
    mForm->comboBox->clear();
    const CsvMetadataEnrichment::Table& table = mEnrichment.table();
    // Entries are appended in column order, so an entry's index is its column number, which
    // updateEnrichmentTargets relies on. If the header has 2 cells and the widest row 4, the box
    // lists the two names, then "Column 2" and "Column 3"; without a header it lists "Column 0" to
    // "Column 3".
    int added = 0;
    if (mForm->mCheckBoxBOMHasHeader->isChecked() && !table.empty()) {
        for (const ox::oxVariant& cell : table.front())
            mForm->comboBox->addItem(QString::fromStdString(cell.getString()), added++);
    }
    const int columns = int(mEnrichment.maxColumnCount());
    for (int i = added; i < columns; ++i)
        mForm->comboBox->addItem(translated("Column %1").arg(i), i);
}

void MetadataEnrichmentDialog::fillMetadataKeys()
{
    mForm->metadataKeyCombobox->clear();
    QStringList names;
    if (oxDMManager* manager = mApplication->getDMManager()) {
        QStringList instanceNames;
        manager->getAttributesDictionary().getComponentAttributeNames(names);
        manager->getAttributesDictionary().getInstanceAttributeNames(instanceNames);
        names += instanceNames;
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first. Component
    // names Mass, Name and instance names Name, Id give Id, Mass, Name.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const QString& name : names)
        mForm->metadataKeyCombobox->addItem(name, QVariant());
}

void MetadataEnrichmentDialog::on_metadataKeyCombobox_currentIndexChanged(int)
{
    updateEnrichmentTargets();
}

void MetadataEnrichmentDialog::on_comboBox_currentIndexChanged(int)
{
    updateEnrichmentTargets();
}

void MetadataEnrichmentDialog::updateEnrichmentTargets()
{
    // Cleared before the checks, so that a missing column, key or manager leaves no earlier
    // targets for the import.
    mEnrichment.clearTargets();
    const int pivot = mForm->comboBox->currentIndex();
    const int keyIndex = mForm->metadataKeyCombobox->currentIndex();
    oxDMManager* manager = mApplication->getDMManager();
    if (pivot < 0 || keyIndex < 0 || !manager)
        return;
    mForm->summary->clear();
    mEnrichment.updateTargets(manager->getDatabase(), pivot, mForm->metadataKeyCombobox->currentText().toStdString(),
                              mForm->mCheckBoxBOMHasHeader->isChecked());
    mForm->summary->setText(translated("%1 components metadata and %2 instances metadata will be enriched.")
                                .arg(mEnrichment.componentTargetCount())
                                .arg(mEnrichment.instanceTargetCount()));
}

} // namespace kyd
