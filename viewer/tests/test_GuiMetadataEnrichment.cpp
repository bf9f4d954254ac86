// The metadata enrichment from CSV files: one table of generated files
// through the dialog (pivot list, summary, written entries, error line), the
// options and their settings, cancelling and rejecting, the card after an
// import, the real file dialog, and a table of hostile files that must end in
// a message or a result, never in a half import.

#include "kydCutPlaneFixture.h"

#include "viewer/idcard/CsvMetadataEnrichment.h"
#include "viewer/idcard/IdCardTool.h"
#include "viewer/idcard/MetadataEnrichmentDialog.h"
#include "viewer/idcard/MetadataItem.h"

#include "ui_MetadataEnrichmentDialog.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/document/kydProject.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/search/AttributesDictionary.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace kyd::test {
namespace {

// Replaces the file dialog by a queue of paths, so that a test can run the enrichment dialog
// without anyone choosing a file. The paths must be set before run(), because the question comes
// when the dialog is executed.
class ScriptedEnrichmentDialog : public MetadataEnrichmentDialog {
public:
    using MetadataEnrichmentDialog::MetadataEnrichmentDialog;
    QString selectCsvFile() override
    {
        ++asked;
        // An exhausted queue answers with an empty string, which the dialog takes as a cancelled
        // choice. A test that sets no answers thereby tests cancelling.
        if (answers.empty())
            return QString();
        const QString answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<QString> answers;
    // Counts the questions, including those answered with an empty string.
    int asked = 0;
};

// Entries as "name=text:type" for an easy comparison.
std::map<std::string, std::string> enrichmentEntries(const ox::oxVariantMapImpl& map)
{
    // The key is the attribute name and the value its text and type: a Mass of 12.5 becomes "Mass"
    // with "12.5:REAL", an empty text becomes ":STRING". The type is included so that 12 as a
    // number and "12" as a text compare as different.
    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : map)
        entries[key] = value.toString() + ":" + value.getTypeAsString();
    return entries;
}

class GuiMetadataEnrichment : public CutPlaneTest {
protected:
    void SetUp() override
    {
        application->manager();
        // The three parts separate the kinds of match. "0123" is found on a component and on an
        // instance, "ABC" on a component alone, and "0612345678" on an instance alone, whose
        // component has no metadata at all.
        i1 = placed({{"Ref", "0123"}, {"Kind", "bolt"}}, {{"Ref", "0123"}}, true, 0);
        i2 = placed({{"Ref", "ABC"}}, {{"Ref", "P-2"}}, true, 3);
        i3 = placed({}, {{"Ref", "0612345678"}}, false, 6);
        c1 = database().getComponentId(i1);
        c2 = database().getComponentId(i2);
        c3 = database().getComponentId(i3);
        // Comes after the parts are placed, so that the dictionary starts with their attribute
        // names. A name found in it later that no part had, such as Mass, proves that it was built
        // again.
        application->manager().editAttributesDictionary().initializeAttributesDictionary();
        ASSERT_TRUE(mFolder.isValid());
    }

    oxDMDatabase& database() { return application->manager().editDatabase(); }
    using Pairs = std::initializer_list<std::pair<const char*, const char*>>;
    // A selectable box; its component has metadata only when asked.
    oxDMInstanceId placed(Pairs componentPairs, Pairs ownPairs, bool withComponentMetadata, float x)
    {
        // The id indexes the database's instance map directly, and the record found there leads on
        // to the component. Own entries go into the instance's details, the others into a new
        // metadata object attached to the component.
        const oxDMInstanceId id = box(Wm4::Vector3<float>(x, 0, 0));
        const InstanceData& record = database().getInstanceDataMap()[id.id];
        for (const auto& [key, value] : ownPairs)
            record.details->metadata.insert({key, ox::oxVariant(std::string(value))});
        if (withComponentMetadata) {
            auto* metadata = new ox::oxSemanticMetaData;
            for (const auto& [key, value] : componentPairs)
                metadata->edit().insert({key, ox::oxVariant(std::string(value))});
            database().getComponentDataMap()[record.componentId.id].details->metadata = metadata;
        }
        // One entry of the state array serves 16 instances: 3 instances need 3 / 16 + 1 = 1 entry,
        // 16 need 2. It is resized after each placement so that the new instance has its place.
        application->editInstanceState().resize(database().getNbInstances() / 16 + 1, 0);
        return id;
    }
    std::map<std::string, std::string> componentEntries(oxDMComponentId id)
    {
        ox::oxVariantMapImpl map;
        (void)database().getComponentMetaData(id, map);
        return enrichmentEntries(map);
    }
    // The database hands out the component's entries and the instance's own ones in separate maps.
    // The own ones alone are returned, so inherited values cannot hide a missing import.
    std::map<std::string, std::string> instanceEntries(oxDMInstanceId id)
    {
        ox::oxVariantMapImpl component;
        ox::oxVariantMapImpl own;
        database().getInstanceMetaData(id, component, own, nullptr, nullptr, nullptr);
        return enrichmentEntries(own);
    }
    // Binary mode keeps line ends and odd bytes as given. The stream is a temporary, so the file
    // is closed and complete before the path is returned. The same name used twice overwrites the
    // file.
    QString file(const std::string& name, const std::string& bytes)
    {
        const QString path = mFolder.filePath(QString::fromStdString(name));
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // Runs the dialog; during() acts inside its loop, and a dialog still
    // open afterwards is rejected.
    int run(ScriptedEnrichmentDialog& dialog, const std::function<void()>& during)
    {
        // Reset for each run, so that a dialog which does not appear cannot inherit the value of
        // an earlier one.
        shown = false;
        // exec() blocks, so the actions are queued beforehand and run from the event loop it
        // starts.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            during();
            // Without this a refused import, or a during() that presses nothing, would leave
            // exec() waiting for ever. It is also the reason why such runs return 0.
            if (dialog.isVisible())
                dialog.reject();
        });
        const int result = dialog.exec();
        // If exec() returned before the queued call was delivered, it is delivered here, while the
        // dialog and the locals it refers to still exist.
        QCoreApplication::processEvents();
        return result;
    }
    static void chooseKey(ScriptedEnrichmentDialog& dialog, const char* key)
    {
        // Picks the attribute of the model that the pivot column is compared with. The column
        // itself is chosen in the other combobox, the one pivots() reads.
        dialog.form().metadataKeyCombobox->setCurrentText(QString::fromUtf8(key));
    }
    static QStringList pivots(ScriptedEnrichmentDialog& dialog)
    {
        QStringList texts;
        for (int i = 0; i < dialog.form().comboBox->count(); ++i)
            texts << dialog.form().comboBox->itemText(i);
        return texts;
    }
    int64_t enrichments()
    {
        // Grows over the life of the application, so tests compare it with a reading taken before
        // the import.
        return application->editActivityReport().getMap(true).editValuePath("metadata/enrichment").toInteger();
    }

    oxDMComponentId c1, c2, c3;
    oxDMInstanceId i1, i2, i3;
    bool shown = false;

private:
    // Deletes the folder and the generated files together with the fixture.
    QTemporaryDir mFolder;
};

using Entries = std::map<std::string, std::string>;

TEST_F(GuiMetadataEnrichment, OneTableOfFilesThroughTheDialog)
{
    struct Row {
        const char* name;
        std::string bytes;
        bool header;
        // Index of the column whose cells are looked up in the model.
        int pivot;
        QStringList pivots;
        size_t components;
        size_t instances;
        // An empty text means that the file is accepted: the button is enabled, the import runs
        // and the dialog returns 1. A message means the opposite in all three.
        QString error;
        Entries c1After;
        Entries i1After;
    };
    // The expected entries for rows that must leave c1 as it was, either because no cell matches
    // or because the file is refused.
    const Entries c1Before{{"Kind", "bolt:STRING"}, {"Ref", "0123:STRING"}};
    const Entries i1Before{{"Ref", "0123:STRING"}};
    // In the first row "0123" finds c1 and i1 and "ABC" finds c2, hence 2 components and 1
    // instance. In the row with leading zeros "0123" finds c1 and i1 and "0612345678" finds i3,
    // hence 1 and 2. Without a header the columns get numbered names, and the pivot cell is
    // written as "Column 0" like the rest.
    const Row rows[] = {
        {"header Ref and Mass",
         "Ref,Mass\n0123,12.5\nABC,7\n",
         true,
         0,
         {"Ref", "Mass"},
         2,
         1,
         QString(),
         {{"Kind", "bolt:STRING"}, {"Mass", "12.5:REAL"}, {"Ref", "0123:STRING"}},
         {{"Mass", "12.5:REAL"}, {"Ref", "0123:STRING"}}},
        {"no header",
         "0123,12\n",
         false,
         0,
         {"Column 0", "Column 1"},
         1,
         1,
         QString(),
         {{"Column 0", "0123:STRING"}, {"Column 1", "12:INTEGER"}, {"Kind", "bolt:STRING"}, {"Ref", "0123:STRING"}},
         {{"Column 0", "0123:STRING"}, {"Column 1", "12:INTEGER"}, {"Ref", "0123:STRING"}}},
        {"duplicate pivots, the first wins",
         "Ref,Mass\n0123,1\n0123,2\n",
         true,
         0,
         {"Ref", "Mass"},
         1,
         1,
         QString(),
         {{"Kind", "bolt:STRING"}, {"Mass", "1:INTEGER"}, {"Ref", "0123:STRING"}},
         {{"Mass", "1:INTEGER"}, {"Ref", "0123:STRING"}}},
        {"a short row is skipped",
         "Mass,Ref\n5\n7,0123\n",
         true,
         1,
         {"Mass", "Ref"},
         1,
         1,
         QString(),
         {{"Kind", "bolt:STRING"}, {"Mass", "7:INTEGER"}, {"Ref", "0123:STRING"}},
         {{"Mass", "7:INTEGER"}, {"Ref", "0123:STRING"}}},
        {"cells beyond the header",
         "Ref\n0123,9,x\n",
         true,
         0,
         {"Ref", "Column 1", "Column 2"},
         1,
         1,
         QString(),
         {{"Column 1", "9:INTEGER"}, {"Column 2", "x:STRING"}, {"Kind", "bolt:STRING"}, {"Ref", "0123:STRING"}},
         {{"Column 1", "9:INTEGER"}, {"Column 2", "x:STRING"}, {"Ref", "0123:STRING"}}},
        {"abc does not match ABC", "Ref,Mass\nabc,1\n", true, 0, {"Ref", "Mass"}, 0, 0, QString(), c1Before, i1Before},
        {"leading zeros and decimal commas stay text, numbers become numbers",
         "Ref,A,B,C,D\n0123,0123,1e3,\"1,5\",\n0612345678,x,y,z,w\n",
         true,
         0,
         {"Ref", "A", "B", "C", "D"},
         1,
         2,
         QString(),
         {{"A", "0123:STRING"},
          {"B", "1000:REAL"},
          {"C", "1,5:STRING"},
          {"D", ":STRING"},
          {"Kind", "bolt:STRING"},
          {"Ref", "0123:STRING"}},
         {{"A", "0123:STRING"}, {"B", "1000:REAL"}, {"C", "1,5:STRING"}, {"D", ":STRING"}, {"Ref", "0123:STRING"}}},
        {"an empty file", "", true, 0, {}, 0, 0, QStringLiteral("Loaded csv file is empty"), c1Before, i1Before},
        {"an unclosed quote",
         "Ref,Mass\n0123,1\n\"ABC,7\n",
         true,
         0,
         {},
         0,
         0,
         QStringLiteral("The quote opened on line 3 is never closed"),
         c1Before,
         i1Before},
        {"an unreadable path", "", true, 0, {}, 0, 0, QStringLiteral("Failed to open the file"), c1Before, i1Before},
    };
    // Copies, not references: an import changes the live maps, and the copies put c1 and i1 back
    // before the next row. The other parts are not restored. They may keep imported columns, but
    // their Ref stays the same, so they match as before.
    const ox::oxVariantMapImpl c1Original = database().getComponentDataMap()[c1.id].details->metadata->get();
    const ox::oxVariantMapImpl i1Original = database().getInstanceDataMap()[i1.id].details->metadata;
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the model as built.
        database().getComponentDataMap()[c1.id].details->metadata->edit() = c1Original;
        database().getInstanceDataMap()[i1.id].details->metadata = i1Original;
        // Stored before the dialog is built, because the dialog takes the header option from the
        // settings.
        application->getSettings().setValue(QStringLiteral("CSVDriver/Import/hasHeader"), row.header);
        ScriptedEnrichmentDialog dialog(application.get());
        // The failing path is chosen by the row's name, so renaming that row would turn it into a
        // test of an empty file. The counter gives the other files distinct names.
        const QString path = std::string(row.name) == "an unreadable path"
                                 ? QStringLiteral("/nonexistent/folder/file.csv")
                                 : file("table" + std::to_string(index++) + ".csv", row.bytes);
        dialog.answers = {path};
        const int result = run(dialog, [&] {
            EXPECT_EQ(pivots(dialog), row.pivots);
            // Key and pivot are set before the counts are read, since the targets depend on both.
            chooseKey(dialog, "Ref");
            dialog.form().comboBox->setCurrentIndex(row.pivot);
            EXPECT_EQ(dialog.enrichment().componentTargetCount(), row.components);
            EXPECT_EQ(dialog.enrichment().instanceTargetCount(), row.instances);
            // The summary is compared for files that gave at least one column. A refused or empty
            // file is judged by its error text below.
            if (!row.pivots.isEmpty()) {
                EXPECT_EQ(dialog.form().summary->text(),
                          QStringLiteral("%1 components metadata and %2 instances metadata will be enriched.")
                              .arg(row.components)
                              .arg(row.instances));
            }
            EXPECT_EQ(dialog.form().errorLabel->text(), row.error);
            EXPECT_EQ(dialog.form().importButton->isEnabled(), row.error.isEmpty()) << "only a file that reads imports";
            // A click on a disabled button does nothing in Qt. For a refused file the dialog thus
            // stays open, run() rejects it and the result is 0.
            dialog.form().importButton->click();
        });
        EXPECT_EQ(result, row.error.isEmpty() ? 1 : 0) << "a refused file leaves the dialog open";
        EXPECT_EQ(componentEntries(c1), row.c1After);
        EXPECT_EQ(instanceEntries(i1), row.i1After);
    }
}

TEST_F(GuiMetadataEnrichment, ImportMarksTheProjectModifiedCountsAndRefreshesTheCard)
{
    // Exists before the import and shows i1, so the new row can appear only if the import
    // refreshes a card that is already open.
    IdCardTool card(application.get());
    select({i1});
    ASSERT_TRUE(card.getInstanceItems().size() == 1u);
    // Cleared by hand, because the flag seen after the import has to come from the import.
    application->editProject()->setModified(false);
    const int64_t before = enrichments();
    ScriptedEnrichmentDialog dialog(application.get());
    dialog.answers = {file("mass.csv", "Ref,Mass\n0123,12.5\n")};
    EXPECT_EQ(run(dialog,
                  [&] {
                      chooseKey(dialog, "Ref");
                      dialog.form().importButton->click();
                  }),
              1);
    EXPECT_TRUE(application->editProject()->isModified());
    EXPECT_EQ(enrichments(), before + 1);
    std::vector<QString> names;
    for (MetadataItem* row : card.getInstanceItems())
        names.push_back(row->getNameLabel()->property("raw").toString());
    // The card lists Mass before Ref, so the order is checked along with the names. The names come
    // from the "raw" property and not from the label's displayed text.
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Mass"), QStringLiteral("Ref")}));
    QStringList keys;
    application->manager().getAttributesDictionary().getComponentAttributeNames(keys);
    EXPECT_TRUE(keys.contains(QStringLiteral("Mass"))) << "the dictionary was rebuilt";

    // The same file again overwrites, never duplicates.
    std::ofstream(dialog.getPath().toStdString(), std::ios::binary) << "Ref,Mass\n0123,13\n";
    ScriptedEnrichmentDialog again(application.get());
    again.answers = {dialog.getPath()};
    (void)run(again, [&] {
        chooseKey(again, "Ref");
        again.form().importButton->click();
    });
    // The new value replaces both text and type: 12.5 was a REAL, 13 is an INTEGER. Kind and Ref
    // stay as they were.
    EXPECT_EQ(componentEntries(c1), (Entries{{"Kind", "bolt:STRING"}, {"Mass", "13:INTEGER"}, {"Ref", "0123:STRING"}}));
}

TEST_F(GuiMetadataEnrichment, CancellingTheFirstFileDialogOrRejectingChangesNothing)
{
    application->editProject()->setModified(false);
    const int64_t before = enrichments();
    // No answers are set, so the first question is already answered with a cancel. The question
    // must come once and not be repeated.
    ScriptedEnrichmentDialog cancelled(application.get());
    EXPECT_EQ(run(cancelled, [] {}), 0);
    EXPECT_FALSE(shown) << "no file, no dialog";
    EXPECT_EQ(cancelled.asked, 1);

    ScriptedEnrichmentDialog rejected(application.get());
    rejected.answers = {file("reject.csv", "Ref,Mass\n0123,1\n")};
    EXPECT_EQ(run(rejected,
                  [&] {
                      chooseKey(rejected, "Ref");
                      // Shows that a match was waiting to be written. Otherwise the unchanged
                      // entries after the cancel would prove nothing.
                      EXPECT_EQ(rejected.enrichment().componentTargetCount(), 1u);
                      rejected.form().cancelButton->click();
                  }),
              0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(componentEntries(c1), (Entries{{"Kind", "bolt:STRING"}, {"Ref", "0123:STRING"}}));
    EXPECT_FALSE(application->editProject()->isModified());
    EXPECT_EQ(enrichments(), before);
}

TEST_F(GuiMetadataEnrichment, SeparatorAndDelimiterChangesAreCheckedStoredAndParsedAgain)
{
    QSettings& settings = application->getSettings();
    const QString key = QStringLiteral("CSVDriver/Import/columnSeparator");
    // With the comma in force the header "Ref;Mass" contains no separator and is read as a single
    // column, which is the starting point of the checks below.
    settings.setValue(key, QStringLiteral(","));
    ScriptedEnrichmentDialog dialog(application.get());
    dialog.answers = {file("semicolon.csv", "Ref;Mass\n0123;4\n")};
    (void)run(dialog, [&] {
        QLineEdit* separator = dialog.form().mLineEditColumnSeparator;
        QLineEdit* delimiter = dialog.form().mLineEditStringDelimiter;
        EXPECT_EQ(pivots(dialog), QStringList{QStringLiteral("Ref;Mass")});
        struct Row {
            QLineEdit* edit;
            QString text;
            QString error;
        };
        // The rows run one after the other on the same dialog. The last one is refused because the
        // comma is still the separator in force: the refused separators before it must not have
        // taken effect.
        const Row refused[] = {
            {separator, QString(), QStringLiteral("Column separator character can't be empty")},
            {separator, QStringLiteral("\u00e9"), QStringLiteral("Column separator must be one ASCII character")},
            {separator, QStringLiteral("\""), QStringLiteral("Column separator and string delimiter must differ")},
            {delimiter, QString(), QStringLiteral("String delimiter character can't be empty")},
            {delimiter, QStringLiteral(","), QStringLiteral("Column separator and string delimiter must differ")},
        };
        for (const Row& row : refused) {
            SCOPED_TRACE(row.text.toStdString());
            row.edit->setText(row.text);
            EXPECT_EQ(dialog.form().errorLabel->text(), row.error);
            // Gives a parse that was wrongly queued the chance to run, so that the unchanged
            // columns below are a real result and not just an early look.
            QCoreApplication::processEvents();
            EXPECT_EQ(settings.value(key).toString(), QStringLiteral(","));
            EXPECT_EQ(pivots(dialog), QStringList{QStringLiteral("Ref;Mass")}) << "the previous character stays";
        }
        // Takes back the refused text in the delimiter field first. With both fields valid the
        // error must disappear, which is checked after the separator was changed.
        delimiter->setText(QStringLiteral("\""));
        separator->setText(QStringLiteral(";"));
        EXPECT_TRUE(dialog.form().errorLabel->text().isEmpty());
        EXPECT_EQ(settings.value(key).toString(), QStringLiteral(";"));
        // The setting is stored as soon as the text changes, but the new columns are looked at
        // after the pending events have run. The header checkbox further down needs no such step.
        QCoreApplication::processEvents();
        EXPECT_EQ(pivots(dialog), (QStringList{QStringLiteral("Ref"), QStringLiteral("Mass")}));
        dialog.form().mCheckBoxBOMHasHeader->setChecked(false);
        EXPECT_EQ(pivots(dialog), (QStringList{QStringLiteral("Column 0"), QStringLiteral("Column 1")}));
    });
    // Nothing was imported here, so run() rejected the dialog. Options are stored while typing and
    // do not depend on how the dialog ends.
    EXPECT_EQ(settings.value(key).toString(), QStringLiteral(";")) << "a rejected dialog keeps typed options";
}

TEST_F(GuiMetadataEnrichment, TheRealFileDialogAnswersThePick)
{
    const QString path = file("picked.csv", "Ref\n0123\n");
    // The plain class and not the scripted one, so that selectCsvFile() opens its real file
    // dialog.
    MetadataEnrichmentDialog dialog(application.get());
    bool answered = false;
    int polls = 0;
    QTimer poll;
    // The timer has to do the clicking: exec() blocks this function, yet timers still fire in the
    // nested event loops of the dialogs.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Only the dialog this test opens: another one left open must not take the answer.
        QFileDialog* files = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QFileDialog*>(top);
                candidate && candidate->isVisible() &&
                candidate->windowTitle() == QStringLiteral("Select metadata file"))
                files = candidate;
        // "fileNameEdit" is the name field in Qt's own widget file dialog. A native platform
        // dialog has no such child, the pick would not be answered, and the branch for a missing
        // dialog would end the wait.
        auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (name && !answered) {
            EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("*.csv")});
            // Typed rather than selected: a selection waits for the folder's
            // listing, and the name field ignores it while it has the focus.
            name->setText(path);
            // Queued: a refusal box opened by accept() inside this slot would
            // block the only timer that can close it.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            // Keeps later ticks from typing again while the dialog is closing. They go to the
            // other branch, which closes the enrichment dialog once it shows. If it does not show,
            // the counter reaches its limit after 250 ticks of 20 ms, about five seconds.
            answered = true;
        } else if (dialog.isVisible() || ++polls > 250) {
            // Past the pick, or never shown: nothing may be left waiting, a
            // message box included.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<QDialog*>(top); open && open->isVisible())
                    open->reject();
        }
    });
    // Started before exec(), which does not return until the timer has closed the dialogs.
    poll.start();
    (void)dialog.exec();
    poll.stop();
    EXPECT_TRUE(answered);
    EXPECT_EQ(dialog.getPath(), path);
    // Checks the beginning alone, the file name up to the opening bracket, and leaves open what
    // the button adds after it.
    EXPECT_TRUE(dialog.form().filepathButton->text().startsWith(QStringLiteral("picked.csv   (")));
}

TEST(MetadataEnrichmentHostileFiles, EveryFileEndsInAMessageOrAResultNeverHalfImported)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    oxDMDatabase database;
    auto* metadata = new ox::oxSemanticMetaData;
    metadata->edit().insert({"Ref", ox::oxVariant(std::string("0123"))});
    // A component and an instance of it both carry "0123", the pivot used by several rows. A
    // target wrongly kept from a refused file would therefore be counted.
    const oxDMComponentId component = database.createComponent(metadata, false);
    ox::oxVariantMapImpl own;
    own.insert({"Ref", ox::oxVariant(std::string("0123"))});
    (void)database.createInstance(component, "", own);

    struct Row {
        const char* name;
        std::string bytes;
        // Empty: the file reads; else a part of the message.
        std::string message;
    };
    // A million commas after "Ref" make 1,000,001 cells in one line.
    const std::string many(1000000, ',');
    const Row rows[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBFRef,Mass\n0123,1\n", ""},
        {"UTF-16 LE", std::string("\xFF\xFER\0e\0f\0", 8), "UTF-16 LE"},
        {"UTF-16 BE", std::string("\xFE\xFF\0R\0e\0f", 8), "UTF-16 BE"},
        {"UTF-32 LE", std::string("\xFF\xFE\0\0R\0\0\0", 8), "UTF-32 LE"},
        {"Latin-1", "Ref,Mass\n\xE9t\xE9,1\n", "not valid UTF-8"},
        {"an overlong sequence", "Ref\n\xC0\xAF\n", "not valid UTF-8"},
        {"a surrogate", "Ref\n\xED\xA0\x80\n", "not valid UTF-8"},
        {"a sequence cut at the end", "Ref\n\xE2\x82", "not valid UTF-8"},
        {"NUL bytes",
         std::string("Ref\n01\0"
                     "23\n",
                     9),
         "NUL"},
        {"an unclosed quote", "Ref,Mass\n\"0123,1\n", "quote opened on line 2 is never closed"},
        {"an unclosed quote after a cell of two lines", "Ref,Note\n0123,\"two\nlines\"\n7,\"open\n", "line 4"},
        {"a closed quote at the very end", "Ref,Note\n0123,\"closed\"", ""},
        {"quotes inside a cell", "Ref,Mass\n01\"23\",1\n", ""},
        {"a 70,000-byte header cell", std::string(70000, 'h') + "\n0123\n", "65535"},
        {"a 2 MiB cell", "Ref\n" + std::string(2 << 20, 'c') + "\n", "limit"},
        {"a million columns", "Ref" + many + "\n", "limit"},
        {"a million empty lines", "Ref\n" + std::string(1000000, '\n'), ""},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.filePath(QString::number(index++)).toStdString();
        std::ofstream(path, std::ios::binary) << row.bytes;
        // A new object for each file, so that no table or message can survive from the row before.
        CsvMetadataEnrichment enrichment;
        enrichment.setFileName(path);
        const bool parsed = enrichment.parse();
        // Called after a failed parse too. A refused file must then give no targets, which the
        // last check of the other branch confirms.
        enrichment.updateTargets(database, 0, "Ref", true);
        if (row.message.empty()) {
            EXPECT_TRUE(parsed) << enrichment.lastError();
            EXPECT_FALSE(enrichment.table().empty());
        } else {
            EXPECT_FALSE(parsed);
            // Both texts are put in lower case first, so a row names a part of the message without
            // regard to capitals.
            EXPECT_NE(QString::fromStdString(enrichment.lastError())
                          .toLower()
                          .indexOf(QString::fromStdString(row.message).toLower()),
                      -1)
                << enrichment.lastError();
            EXPECT_TRUE(enrichment.table().empty()) << "nothing is kept of a refused file";
            EXPECT_EQ(enrichment.componentTargetCount() + enrichment.instanceTargetCount(), 0u);
        }
    }

    // The mark is no part of the first header cell, so the pivot matches.
    const std::string marked = folder.filePath(QStringLiteral("marked")).toStdString();
    std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBFRef,Mass\n0123,1\n";
    CsvMetadataEnrichment enrichment;
    enrichment.setFileName(marked);
    ASSERT_TRUE(enrichment.parse());
    // Compares the cell itself, because three leftover mark bytes would be invisible in a printed
    // message and still keep "Ref" from matching.
    EXPECT_EQ(enrichment.table().front().front().getString(), "Ref");

    // A file above 512 MiB is refused before a byte of it is read.
    const std::string huge = folder.filePath(QStringLiteral("huge")).toStdString();
    std::ofstream(huge, std::ios::binary) << "Ref\n";
    // Grows the small file to one byte above the limit, so the test need not write half a gigabyte
    // itself.
    std::filesystem::resize_file(huge, CsvMetadataEnrichment::kMaxFileBytes + 1);
    enrichment.setFileName(huge);
    // The same object held a parsed table a moment ago, so this also covers a refusal that follows
    // a success.
    EXPECT_FALSE(enrichment.parse());
    EXPECT_EQ(enrichment.lastError(), "The file is larger than 512 MiB");
}

TEST(MetadataEnrichmentTargets, FollowThePivotTheHeaderAndEveryNewParse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    oxDMDatabase database;
    auto component = [&database](std::initializer_list<std::pair<const char*, ox::oxVariant>> pairs) {
        auto* metadata = new ox::oxSemanticMetaData;
        for (const auto& [key, value] : pairs)
            metadata->edit().insert({key, value});
        return database.createComponent(metadata, false);
    };
    // The parts are chosen for the counts below: a has a second attribute to match by, seven holds
    // a number instead of a text, and the unnamed component carries "Ref" itself, which matches
    // the header line once that line counts as data.
    const oxDMComponentId a = component({{"Ref", ox::oxVariant("A")}, {"Code", ox::oxVariant("x1")}});
    const oxDMComponentId b = component({{"Ref", ox::oxVariant("B")}});
    const oxDMComponentId seven = component({{"Ref", ox::oxVariant(7)}});
    (void)component({{"Ref", ox::oxVariant("Ref")}});
    ox::oxVariantMapImpl own;
    own.insert({"Ref", ox::oxVariant("B")});
    // The instance belongs to a but has its own Ref "B". It must follow row B, while its component
    // follows row A.
    const oxDMInstanceId instance = database.createInstance(a, "", own);

    auto write = [&folder](const char* name, const std::string& bytes) {
        const std::string path = folder.filePath(QString::fromUtf8(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    CsvMetadataEnrichment enrichment;
    enrichment.setFileName(write("first.csv", "Ref,Code\nA,x1\nB,x9\nB,dup\n7,seven\n"));
    ASSERT_TRUE(enrichment.parse()) << enrichment.lastError();
    struct Step {
        int pivot;
        const char* key;
        bool header;
        size_t components;
        size_t instances;
    };
    // With the header on, A, B and 7 match three components and B matches the instance. By Code,
    // x1 matches component a alone, as the instance has no Code of its own. With the header off
    // the first line counts too and brings the fourth component. The file has two columns, so
    // pivot 5 finds nothing.
    const Step steps[] = {
        {0, "Ref", true, 3, 1},  // a number matches by its text
        {1, "Code", true, 1, 0}, // another pivot and key
        {0, "Ref", false, 4, 1}, // the header row is data now
        {0, "Ref", true, 3, 1},  // and no longer
        {5, "Ref", true, 0, 0},  // a column no row has
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.pivot) + step.key + (step.header ? " header" : ""));
        // The steps share one object, so each call has to replace the targets of the call before
        // instead of adding to them.
        enrichment.updateTargets(database, step.pivot, step.key, step.header);
        EXPECT_EQ(enrichment.componentTargetCount(), step.components);
        EXPECT_EQ(enrichment.instanceTargetCount(), step.instances);
    }

    // The last step left no targets, so they are gathered again before the import.
    enrichment.updateTargets(database, 0, "Ref", true);
    enrichment.importTargets(true);
    auto entries = [&database](oxDMComponentId id) {
        ox::oxVariantMapImpl map;
        (void)database.getComponentMetaData(id, map);
        return enrichmentEntries(map);
    };
    EXPECT_EQ(entries(b).at("Code"), "x9:STRING") << "the first of equal pivots wins";
    EXPECT_EQ(entries(seven).at("Code"), "seven:STRING");
    // The cell "7" matched the number by its text, and the attribute keeps its INTEGER type after
    // the import.
    EXPECT_EQ(entries(seven).at("Ref"), "7:INTEGER");
    ox::oxVariantMapImpl componentMap;
    ox::oxVariantMapImpl ownMap;
    database.getInstanceMetaData(instance, componentMap, ownMap, nullptr, nullptr, nullptr);
    // The instance takes the Code of row B although its component a stands in row A with x1: own
    // entries follow the instance's own pivot value.
    EXPECT_EQ(enrichmentEntries(ownMap).at("Code"), "x9:STRING");

    // The same pivot and header over another file match that file's rows only.
    enrichment.setFileName(write("second.csv", "Ref\nA\n"));
    ASSERT_TRUE(enrichment.parse());
    // The arguments equal those of the previous call, but the table is a new one. If the call were
    // skipped as unchanged, the old counts of 3 and 1 would remain instead of 1 and 0.
    enrichment.updateTargets(database, 0, "Ref", true);
    EXPECT_EQ(enrichment.componentTargetCount(), 1u);
    EXPECT_EQ(enrichment.instanceTargetCount(), 0u);
    // Parsing the same file once more must not lose the matches either: after the next update
    // component a is found again.
    ASSERT_TRUE(enrichment.parse());
    enrichment.updateTargets(database, 0, "Ref", true);
    EXPECT_EQ(enrichment.componentTargetCount(), 1u) << "parsing again keeps the matches";
}

TEST(MetadataEnrichmentTargets, DecimalNumbersAreTypedAndKeysKeepTheirZeros)
{
    // A cell becomes a number only in a plain decimal form. Leading zeros, a plus sign, a comma, a
    // bare point and hexadecimal stay text. So do values that do not fit: 12345678901234567890 is
    // above the largest 64-bit integer, 9223372036854775807, and 1e999 is beyond a double. An
    // exponent gives a REAL even for a whole number such as 1e3.
    const struct {
        const char* text;
        ox::oxVariant::Type type;
        double number; // for the number types
    } cells[] = {
        {"123", ox::oxVariant::INTEGER, 123},
        {"-5", ox::oxVariant::INTEGER, -5},
        {"0", ox::oxVariant::INTEGER, 0},
        {"1.5", ox::oxVariant::REAL, 1.5},
        {"1.20", ox::oxVariant::REAL, 1.2},
        {"0.5", ox::oxVariant::REAL, 0.5},
        {"1e3", ox::oxVariant::REAL, 1000},
        {"1e+06", ox::oxVariant::REAL, 1e6},
        {"3.14159265358979", ox::oxVariant::REAL, 3.14159265358979},
        {"0123", ox::oxVariant::STRING, 0},
        {"007", ox::oxVariant::STRING, 0},
        {"-0123", ox::oxVariant::STRING, 0},
        {"0612345678", ox::oxVariant::STRING, 0},
        {"12345678901234567890", ox::oxVariant::STRING, 0},
        {"+5", ox::oxVariant::STRING, 0},
        {"1,5", ox::oxVariant::STRING, 0},
        {".5", ox::oxVariant::STRING, 0},
        {"5.", ox::oxVariant::STRING, 0},
        {"1e", ox::oxVariant::STRING, 0},
        {"1e999", ox::oxVariant::STRING, 0},
        {"inf", ox::oxVariant::STRING, 0},
        {"", ox::oxVariant::STRING, 0},
        {"12 a", ox::oxVariant::STRING, 0},
        {"0x1F", ox::oxVariant::STRING, 0},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.text);
        const ox::oxVariant value = CsvMetadataEnrichment::TypedCell(cell.text);
        EXPECT_EQ(value.getType(), cell.type);
        // A cell that stays text must come back character for character, which keeps the zeros of
        // keys like 0612345678.
        if (cell.type == ox::oxVariant::STRING)
            EXPECT_EQ(value.getString(), cell.text);
        else
            EXPECT_DOUBLE_EQ(value.toReal(), cell.number);
    }
}

// A number of the model matches a cell that writes the same number; a text
// only the same text.
TEST(MetadataEnrichmentTargets, NumbersMatchByValueTextsByText)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    oxDMDatabase database;
    struct Part {
        const char* name;
        ox::oxVariant ref;
        const char* price; // the row's Price cell, or null for no match
    };
    // The file has the pivots 1.50, 007 and 9.0. The numbers 1.5, 7 and 9 find them by value, and
    // the text "007" finds its own spelling. The text "1.5" does not equal "1.50" and 2.5 is in no
    // row, which leaves four matches out of six.
    const Part parts[] = {
        {"real 1.5 and the cell 1.50", ox::oxVariant(1.5), "1.20"},
        {"integer 7 and the cell 007", ox::oxVariant(int64_t(7)), "2"},
        {"text 007 and the cell 007", ox::oxVariant(std::string("007")), "2"},
        {"text 1.5 is no 1.50", ox::oxVariant(std::string("1.5")), nullptr},
        {"integer 9 and the cell 9.0", ox::oxVariant(int64_t(9)), "3"},
        {"real 2.5 matches no cell", ox::oxVariant(2.5), nullptr},
    };
    // Filled in the order of the parts, so index i means the same part in both.
    std::vector<oxDMComponentId> ids;
    for (const Part& part : parts) {
        auto* metadata = new ox::oxSemanticMetaData;
        metadata->edit().insert({"Ref", part.ref});
        ids.push_back(database.createComponent(metadata, false));
    }
    const std::string path = folder.filePath(QStringLiteral("prices.csv")).toStdString();
    std::ofstream(path, std::ios::binary) << "Ref,Price\n1.50,1.20\n007,2\n9.0,3\n";
    CsvMetadataEnrichment enrichment;
    enrichment.setFileName(path);
    ASSERT_TRUE(enrichment.parse()) << enrichment.lastError();
    enrichment.updateTargets(database, 0, "Ref", true);
    EXPECT_EQ(enrichment.componentTargetCount(), 4u);
    enrichment.importTargets(true);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(parts[i].name);
        ox::oxVariantMapImpl map;
        (void)database.getComponentMetaData(ids[i], map);
        const auto price = map.find("Price");
        // A part without a match must have no Price entry at all, not an empty one.
        if (!parts[i].price) {
            EXPECT_EQ(price, map.end());
            continue;
        }
        ASSERT_NE(price, map.end());
        // Compared as numbers, since the cell "1.20" is stored as the REAL 1.2 and its text need
        // not keep the final zero.
        EXPECT_DOUBLE_EQ(price->second.toReal(), std::stod(parts[i].price));
        EXPECT_NE(price->second.getType(), ox::oxVariant::STRING) << "a price compares as a number";
    }
}

} // namespace
} // namespace kyd::test
