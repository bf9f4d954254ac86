// The export and preview manager with modules that record what they are
// asked, a file chooser that answers as a user would, and the real export
// settings panel as the source of the tab signals.

#include "kydExportFixture.h"

#include "viewer/export/ExportTarget.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "controlcenter/panels/KydUserPrompts.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtTest/QTest>

#include <sys/mount.h>

#include <memory>
#include <vector>

namespace kyd::test {
namespace {

// Stands in for a real module and writes one line per call into a journal. All fakes of a test
// share that journal, so it shows the order of calls across modules as well, such as one being
// left before the next is entered.
class FakeExportModule : public ExportAndPreviewManager::ExportModule {
public:
    // The journal is kept by reference and has to outlive the module.
    FakeExportModule(ExportAndPreviewManager& manager, QStringList filters, std::vector<std::string>& journal,
                     std::string name)
        : ExportModule(manager.getApplication(), &manager),
          mFilters(std::move(filters)),
          mJournal(journal),
          mName(std::move(name))
    {}
    void activate() override { mJournal.push_back(mName + " activate"); }
    void deactivate() override { mJournal.push_back(mName + " deactivate"); }
    void startPreview() override { mJournal.push_back(mName + " preview"); }
    void applySettings() override { mJournal.push_back(mName + " apply"); }
    void exportTo(const QString& file, const QString& filter) override
    {
        // The line reads name, "export", file, filter. The filter may contain spaces, so tests
        // compare the whole line and do not split it.
        mJournal.push_back(mName + " export " + file.toStdString() + " " + filter.toStdString());
    }
    QStringList getFileFilters() const override { return mFilters; }

private:
    QStringList mFilters;
    std::vector<std::string>& mJournal;
    std::string mName;
};

// Runs the manager with four fakes and a scripted chooser. A test sets answerFile and
// answerFilter, triggers an export or a signal, then reads journal for what the modules were told,
// asked for what the dialog was given, and the GUI's entries for the toasts.
class ExportManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<ExportAndPreviewManager>(&scene.application());
        // The vector module in image mode offers PNG too.
        const QStringList filters[] = {{"All Images (*.jpg *.png *.tiff)", "JPG(*.jpg)", "PNG(*.png)", "TIFF(*.tiff)"},
                                       {"SVG (*.svg)", "PNG(*.png)"},
                                       {"Comma-separated value CSV (*.csv)"},
                                       {"glTF2 binary (*.glb)"}};
        const char* names[] = {"img", "vec", "bom", "3d"};
        // The position in the table is the module's index: 0 is img, 1 vec, 2 bom and 3 3d. The
        // tab numbers and settings keys in the tests below rely on this order.
        for (int i = 0; i < 4; ++i)
            manager->setModule(i, std::make_unique<FakeExportModule>(*manager, filters[i], journal, names[i]));
        manager->setFileNameChooser(
            [this](QWidget*, const QString& title, const QString& start, const QString& offered, QString* selected) {
                // On entry selected holds the filter the manager proposes, so it has to be
                // recorded before the answer overwrites it.
                asked.push_back({title, start, offered, selected ? *selected : QString()});
                if (selected)
                    *selected = answerFilter;
                // An empty name stands for a cancelled dialog.
                return answerFile;
            });
    }
    // Members are destroyed in reverse order, so journal and asked would go before the manager
    // whose modules and chooser refer to them. The reset here ends the manager first.
    void TearDown() override { manager.reset(); }

    QSettings& settings() { return scene.application().getSettings(); }
    void setStatus(AppStatusType type, const char* text)
    {
        scene.application().setApplicationStatus(AppStatus(type, text));
    }

    // What one call of the chooser was given; preselected is the proposed filter, empty when there
    // was none.
    struct Question {
        QString title;
        QString folder;
        QString filters;
        QString preselected;
    };

    ExportScene scene;
    std::unique_ptr<ExportAndPreviewManager> manager;
    std::vector<std::string> journal;
    std::vector<Question> asked;
    QString answerFile;
    QString answerFilter;
};

TEST_F(ExportManager, AllModulesOfferTheirFiltersInTableOrderAndTheLastHolderExports)
{
    answerFile = QStringLiteral("/tmp/shots/view.png");
    answerFilter = QStringLiteral("PNG(*.png)");
    // With false the dialog offers the filters of all modules, with true those of the active
    // module only.
    manager->requestExport(false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Save as"));
    // PNG(*.png) appears twice, from img and from vec. The doubled entry stays in the list, and
    // the last module holding it gets the export.
    EXPECT_EQ(asked[0].filters, QStringLiteral("All Images (*.jpg *.png *.tiff);;JPG(*.jpg);;PNG(*.png);;TIFF(*.tiff);;"
                                               "SVG (*.svg);;PNG(*.png);;Comma-separated value CSV (*.csv);;"
                                               "glTF2 binary (*.glb)"));
    EXPECT_EQ(journal, (std::vector<std::string>{"vec activate", "vec export /tmp/shots/view.png PNG(*.png)"}))
        << "the vector module, last to offer PNG, is borrowed and exports";
    // The folder and the extension are remembered for the next dialog. The key ends in -1 for this
    // dialog over all modules, while the bom tab uses 2 in the next test.
    EXPECT_EQ(settings().value("folders/lastexportfolder").toString(), QStringLiteral("/tmp/shots"));
    EXPECT_EQ(settings().value("folders/lastexportextension-1").toString(), QStringLiteral("png"));

    // The borrowed module is let go when the application is plain again.
    journal.clear();
    // The module is released on the way back to the plain status, so the status has to leave it
    // first.
    setStatus(AppStatusBusy, "Export3D");
    setStatus(AppStatusIdle, "");
    EXPECT_EQ(journal, (std::vector<std::string>{"vec deactivate"})) << "no module is active: only the borrowed one";
    journal.clear();
    setStatus(AppStatusBusy, "Export3D");
    setStatus(AppStatusIdle, "");
    EXPECT_TRUE(journal.empty()) << "released once";
}

TEST_F(ExportManager, RememberedExtensionPreselectsItsLastFilterPerKeySuffix)
{
    // Three filters hold png: the group of all images, that of img and that of vec. The last match
    // wins, so the proposal is PNG(*.png) and not the group.
    settings().setValue("folders/lastexportextension-1", "png");
    answerFile = QStringLiteral("/tmp/plain.txt");
    answerFilter = QStringLiteral("glTF2 binary (*.glb)");
    manager->requestExport(false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].preselected, QStringLiteral("PNG(*.png)"));
    // The name ends in .txt, which no filter offers, so the glb of the chosen filter is stored and
    // not the typed suffix.
    EXPECT_EQ(settings().value("folders/lastexportextension-1").toString(), QStringLiteral("glb"))
        << "a suffix no filter offers took the chosen filter's extension";
    // An extension without a matching filter leaves the proposal empty; the dialog is still shown.
    settings().setValue("folders/lastexportextension-1", "txt");
    manager->requestExport(false);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].preselected, QString()) << "no filter holds txt";

    // The active tab keeps its own key.
    manager->setActiveModule(ExportAndPreviewManager::BomModule);
    // The 2 is the index of the bom module, so its remembered extension stays apart from the one
    // under -1.
    settings().setValue("folders/lastexportextension2", "csv");
    answerFile = QStringLiteral("/tmp/parts.txt");
    answerFilter = QStringLiteral("Comma-separated value CSV (*.csv)");
    manager->requestExport(true);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].filters, QStringLiteral("Comma-separated value CSV (*.csv)"));
    EXPECT_EQ(asked[2].preselected, QStringLiteral("Comma-separated value CSV (*.csv)"));
    EXPECT_EQ(settings().value("folders/lastexportextension2").toString(), QStringLiteral("csv"));
    // The unknown suffix is kept as part of the name and csv is added behind it: parts.txt becomes
    // parts.txt.csv.
    EXPECT_EQ(journal.back(), "bom export /tmp/parts.txt.csv Comma-separated value CSV (*.csv)");
}

// The writer is chosen by the extension: a name typed without one takes the
// chosen filter's first, as a dialog with a default suffix gives it.
TEST_F(ExportManager, ANameWithoutExtensionTakesTheChosenFiltersFirstOne)
{
    // Replaces the 3d fake with one whose filters cover the cases of the table: one extension,
    // several, and none at all.
    manager->setModule(ExportAndPreviewManager::GeometryModule,
                       std::make_unique<FakeExportModule>(
                           *manager, QStringList{"STL binary (*.stl)", "STEP (*.step *.stp)", "Anything (*)"}, journal,
                           "3d"));
    // For report.v2 with the STEP filter, v2 is offered by no filter, so the first extension of
    // the filter is appended and gives report.v2.step. For asm.stp with the STL filter, stp is
    // offered by another filter and the name stays as typed.
    const struct {
        const char* name;
        const char* typed;
        const char* filter;
        const char* exported;
    } rows[] = {
        {"no extension", "/tmp/noext_stl", "STL binary (*.stl)", "/tmp/noext_stl.stl"},
        {"a trailing dot", "/tmp/part.", "STL binary (*.stl)", "/tmp/part.stl"},
        {"the first of several", "/tmp/asm", "STEP (*.step *.stp)", "/tmp/asm.step"},
        {"the first of a group of images", "/tmp/shot1", "All Images (*.jpg *.png *.tiff)", "/tmp/shot1.jpg"},
        {"an extension typed stays", "/tmp/asm.stp", "STEP (*.step *.stp)", "/tmp/asm.stp"},
        {"an offered extension of another filter stays", "/tmp/asm.stp", "STL binary (*.stl)", "/tmp/asm.stp"},
        {"an extension typed in capitals stays", "/tmp/ASM.STL", "STL binary (*.stl)", "/tmp/ASM.STL"},
        {"a dot no writer takes is part of the name", "/tmp/model_v1.5", "STL binary (*.stl)", "/tmp/model_v1.5.stl"},
        {"so is a version suffix", "/tmp/report.v2", "STEP (*.step *.stp)", "/tmp/report.v2.step"},
        {"a filter without extension", "/tmp/raw", "Anything (*)", "/tmp/raw"},
    };
    for (const auto& row : rows) {
        journal.clear();
        answerFile = QString::fromLatin1(row.typed);
        answerFilter = QString::fromLatin1(row.filter);
        manager->requestExport(false);
        // Only the image group belongs to img; the other filters in the table are those of the
        // replaced 3d module.
        const std::string module = answerFilter.startsWith("All Images") ? "img" : "3d";
        ASSERT_FALSE(journal.empty()) << "case " << row.name;
        // Borrowing a module may add lines before the export, so only the last one is compared.
        EXPECT_EQ(journal.back(), module + " export " + row.exported + " " + row.filter) << "case " << row.name;
        // The suffix of the exported name is remembered as it stands: STL in capitals for ASM.STL,
        // and empty for raw, which has none.
        EXPECT_EQ(settings().value("folders/lastexportextension-1").toString(),
                  QFileInfo(QString::fromLatin1(row.exported)).suffix())
            << "case " << row.name;
    }
}

// Answers the replace question as the script says; a closed box at its end.
class ReplacePrompts : public KydUserPrompts {
public:
    // Records the question and takes the next scripted answer. When the script has run out it
    // returns NoButton, which is how a row with no answers plays the closed box.
    QMessageBox::StandardButton showMessage(const QString&, const QString& text, QMessageBox::StandardButtons,
                                            QWidget*, const QString&) override
    {
        questions << text;
        return answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
    }
    QList<QMessageBox::StandardButton> answers;
    QStringList questions;
};

// The dialog asked about the name as typed, not about the completed one.
TEST_F(ExportManager, ACompletedNameOfAnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file has to be on the disk, as the question about replacing depends on its existence. It
    // is empty, since the fakes write nothing into it.
    QFile existing(folder.filePath("old.glb"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const struct {
        const char* name;
        // The row answering No needs just one answer: the name from the second dialog raises no
        // further question.
        QList<QMessageBox::StandardButton> answers;
        int dialogs;
        const char* exported; // empty when nothing is exported
    } rows[] = {
        {"yes replaces it", {QMessageBox::Yes}, 1, "old.glb"},
        {"no asks again", {QMessageBox::No}, 2, "old.glb"},
        {"the box closed exports nothing", {}, 1, ""},
    };
    // Done once before the loop; the line the activation writes is dropped by the journal's first
    // clear.
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    for (const auto& row : rows) {
        ReplacePrompts prompts;
        prompts.answers = row.answers;
        // Installed for this round only. The prompts object dies at the end of each round, so it
        // is taken out again right after the export, before any check can leave the test.
        KydUserPrompts::Install(&prompts);
        journal.clear();
        asked.clear();
        answerFile = folder.filePath("old");
        answerFilter = QStringLiteral("glTF2 binary (*.glb)");
        // The second dialog is answered with a name typed whole.
        manager->setFileNameChooser([&](QWidget*, const QString&, const QString& start, const QString&,
                                        QString* selected) {
            asked.push_back({QString(), start, QString(), QString()});
            *selected = answerFilter;
            // The first dialog gives "old", which is completed to old.glb and so leads to the
            // question. A later one gives old.glb itself, which the dialog has already asked
            // about.
            return asked.size() == 1 ? answerFile : folder.filePath("old.glb");
        });
        manager->requestExport(true);
        KydUserPrompts::Install(nullptr);
        EXPECT_EQ(int(asked.size()), row.dialogs) << "case " << row.name;
        // Stops before the first question is read from a list that may be empty.
        ASSERT_FALSE(prompts.questions.isEmpty()) << "case " << row.name;
        EXPECT_TRUE(prompts.questions[0].contains("old.glb")) << "case " << row.name;
        EXPECT_EQ(prompts.questions.size(), 1) << "case " << row.name << ": a name typed whole is the dialog's";
        // An empty string in the table means no export, so its first character decides which
        // journal is expected.
        if (*row.exported)
            EXPECT_EQ(journal, (std::vector<std::string>{"3d export " + folder.filePath(row.exported).toStdString() +
                                                         " glTF2 binary (*.glb)"}))
                << "case " << row.name;
        else
            EXPECT_TRUE(journal.empty()) << "case " << row.name;
        // After No, the dialog opens with the completed name, so the user sees which file the
        // question was about.
        if (row.dialogs == 2)
            EXPECT_EQ(asked[1].folder, folder.filePath("old.glb")) << "the second dialog starts at the name";
    }
}

// What the folder and its disk say comes before the module's reason.
TEST_F(ExportManager, AFailureNamesTheFileAndWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The first two rows pass a module's reason that must not appear, as the state of the folder
    // wins over it. The last two have a writable folder, so the module's reason is shown, or
    // nothing after "failed" when it is empty.
    const struct {
        const char* name;
        QString file;
        QString reason;
        QString text;
    } rows[] = {
        {"a missing folder", folder.filePath("gone/part.stl"), "the STL writer refused the model",
         "Export to part.stl failed: the folder " + folder.filePath("gone") + " does not exist"},
        // Not even the superuser creates files there.
        {"a folder nobody writes to", "/sys/kernel/part.stl", "the STL writer refused the model",
         "Export to part.stl failed: the folder /sys/kernel cannot be written to"},
        {"the module's reason", folder.filePath("part.xyz"), ExportTarget::NoWriterReason("part.xyz"),
         "Export to part.xyz failed: no writer here saves .xyz files"},
        {"no reason known", folder.filePath("part.stl"), QString(), "Export to part.stl failed"},
    };
    std::vector<ToastGUI::Entry>& toasts = scene.gui().entries;
    for (const auto& row : rows) {
        toasts.clear();
        // Called directly, without an export, so each row sets exactly the file and reason it is
        // about.
        manager->exportFinished(false, row.file, row.reason);
        ASSERT_EQ(toasts.size(), 1u) << "case " << row.name;
        EXPECT_EQ(toasts[0].text, row.text) << "case " << row.name;
    }
    // Looking into the folder for the cause must leave nothing behind. Hidden entries are listed
    // too, so a leftover with a leading dot would be found.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the probe file is gone";
}

// A small memory disk, filled: only where this process may mount one.
TEST_F(ExportManager, AFailureOnAFullDiskSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Mounting needs a privilege that many test runs lack, and then the test is skipped and not
    // failed. The size of 64k keeps the filling short.
    if (::mount("tmpfs", folder.path().toUtf8().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no memory disk can be mounted here";
    {
        // The inner block closes the file before the disk is unmounted, as an open file would keep
        // it busy.
        QFile filler(folder.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush hands each block to the system. Without it a write could succeed in Qt's
        // buffer alone and the full disk would show up late.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    std::vector<ToastGUI::Entry>& toasts = scene.gui().entries;
    toasts.clear();
    // The failure is reported while the full disk is still mounted, and the disk is unmounted
    // before the checks, so a failing one leaves no mount behind.
    manager->exportFinished(false, folder.filePath("part.stl"), QStringLiteral("the STL writer refused the model"));
    (void)::umount(folder.path().toUtf8().constData());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "Export to part.stl failed: the disk of the folder " + folder.path() + " is full");
}

TEST_F(ExportManager, WithoutActiveModuleNothingIsOfferedAndNothingExports)
{
    answerFile = QStringLiteral("/tmp/anything.png");
    answerFilter = QStringLiteral("PNG(*.png)");
    // No module is active, so the active module's list is empty. The dialog still opens, and the
    // name it returns finds no module to write it.
    manager->requestExport(true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filters, QString());
    EXPECT_TRUE(journal.empty());

    answerFile.clear();
    manager->setActiveModule(ExportAndPreviewManager::ImageModule);
    // Drops the line written by activating img, so that only the cancelled request is looked at.
    journal.clear();
    manager->requestExport(true);
    EXPECT_TRUE(journal.empty()) << "a cancelled dialog ends the flow";
}

TEST_F(ExportManager, PanelSignalsDriveTheModulesAndASecondPanelIsIgnored)
{
    // Both panels are real, but their signals are emitted by hand, so no widget has to be clicked.
    KydExportSettingsPanel first(false, &scene.application(), settings());
    KydExportSettingsPanel second(false, &scene.application(), settings());
    manager->setExportSettingsPanel(&first);
    manager->setExportSettingsPanel(&second);

    emit second.activeTabChanged(3);
    // The index is -1 as long as no module is active, so the signal of the second panel changed
    // nothing.
    EXPECT_EQ(manager->getActiveModuleIndex(), -1) << "the second panel has no connection";
    emit first.activeTabChanged(3);
    emit first.previewToggled(true);
    emit first.previewToggled(false);
    emit first.activeTabChanged(0);
    // Tab 3 enters 3d, and the preview adds its line. Ending the preview leaves 3d and enters it
    // again, which resets it without changing the tab. Tab 0 then leaves 3d before img is entered.
    EXPECT_EQ(journal, (std::vector<std::string>{"3d activate", "3d preview", "3d deactivate", "3d activate",
                                                 "3d deactivate", "img activate"}));

    // A burst of changes settles into one update.
    journal.clear();
    // Two changes 200 ms apart have to end in a single apply. The long wait starts after the
    // second one and covers the full delay.
    emit first.stateChanged();
    QTest::qWait(200);
    emit first.stateChanged();
    QTest::qWait(ExportAndPreviewManager::kSettingsDelayMs + 250);
    EXPECT_EQ(journal, (std::vector<std::string>{"img apply"}));

    // Disabling leaves the tab; enabling takes the panel's tab again.
    journal.clear();
    manager->setEnabled(false);
    manager->setEnabled(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"img deactivate", "img activate"}));
}

// Drives the manager through status changes and finished exports, and compares each toast field by
// field: text, button, receiver, slot, duration, priority and theme.
TEST_F(ExportManager, BannersAndToastsFollowTheEventTable)
{
    // SLOT() yields a signature with a code character in front. Both sides go through the same
    // macro, so that character never has to be written out here.
    const auto slot = [](const char* signature) { return QString::fromLatin1(signature); };
    const struct {
        const char* name;
        AppStatusType type;
        const char* text;
        // Null means that no banner may appear.
        const char* toast;
    } previews[] = {{"geometry", AppStatusExportState, "Export3D", "PREVIEW GEOMETRIC EXPORT"},
                    {"image", AppStatusExportState, "IMG", "PREVIEW IMAGE EXPORT"},
                    {"vector", AppStatusExportState, "VEC", "PREVIEW VECTORIAL EXPORT"},
                    {"unknown preview", AppStatusExportState, "export3d", nullptr},
                    {"busy", AppStatusBusy, "Export3D", nullptr}};
    std::vector<ToastGUI::Entry>& toasts = scene.gui().entries;
    for (const auto& row : previews) {
        toasts.clear();
        setStatus(row.type, row.text);
        if (!row.toast) {
            EXPECT_TRUE(toasts.empty()) << "case " << row.name;
        } else {
            ASSERT_EQ(toasts.size(), 1u) << "case " << row.name;
            EXPECT_EQ(toasts[0].text, QString::fromLatin1(row.toast)) << "case " << row.name;
            EXPECT_EQ(toasts[0].button, QStringLiteral("CLOSE"));
            EXPECT_EQ(toasts[0].receiver, manager.get());
            EXPECT_EQ(toasts[0].slot, slot(SLOT(closePreviewMode())));
            EXPECT_EQ(toasts[0].duration, -1);
            EXPECT_EQ(toasts[0].priority, 0u);
            EXPECT_TRUE(toasts[0].theme);
        }
        toasts.clear();
        setStatus(AppStatusIdle, "");
        // Leaving a preview adds one entry with an empty text, which clears the banner. Coming
        // from busy there was no banner, so nothing is added.
        const bool fromPreview = row.type == AppStatusExportState;
        ASSERT_EQ(toasts.size(), fromPreview ? 1u : 0u) << "case " << row.name;
        if (fromPreview) {
            EXPECT_EQ(toasts[0].text, QString()) << "the banner is cleared";
            EXPECT_EQ(toasts[0].duration, 2500);
            EXPECT_EQ(toasts[0].priority, 0u);
            EXPECT_FALSE(toasts[0].theme);
        }
    }

    // The preview's close button ends it.
    setStatus(AppStatusExportState, "IMG");
    // The close button of the banner calls this slot; the manager itself has to put the
    // application back to the plain status.
    manager->closePreviewMode();
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus());

    toasts.clear();
    // One success and one failure in a row, without a clear between them, so the two entries can
    // be compared side by side.
    manager->exportFinished(true, QStringLiteral("/tmp/out.glb"));
    manager->exportFinished(false, QStringLiteral("/tmp/bad.glb"));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].text, QStringLiteral("Export successful"));
    EXPECT_EQ(toasts[0].button, QStringLiteral("OPEN FILE LOCATION"));
    EXPECT_EQ(toasts[0].receiver, manager.get());
    EXPECT_EQ(toasts[0].slot, slot(SLOT(onOpenLastExport())));
    EXPECT_EQ(toasts[0].duration, 3500);
    EXPECT_EQ(toasts[0].priority, 1u);
    EXPECT_FALSE(toasts[0].theme);
    EXPECT_EQ(toasts[1].text, QStringLiteral("Export to bad.glb failed")) << "a writable folder says nothing more";
    EXPECT_EQ(toasts[1].button, QString());
    // A failed export has no location to open, so the toast has neither a button nor a receiver.
    EXPECT_EQ(toasts[1].receiver, nullptr);
    EXPECT_EQ(toasts[1].duration, 3500);
    EXPECT_EQ(toasts[1].priority, 1u);
    // The path is stored for failures too, so it names the last attempt and not the last file
    // written.
    EXPECT_EQ(manager->getLastExportPath(), QStringLiteral("/tmp/bad.glb")) << "overwritten either way";

    // A disabled manager shows no banner.
    manager->setEnabled(false);
    toasts.clear();
    setStatus(AppStatusExportState, "IMG");
    EXPECT_TRUE(toasts.empty());
}

// The desktop's file manager, as a service that records its calls.
class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One line per call in the order of arrival: the method's name, then its addresses joined by
    // commas.
    QStringList calls;

public slots:
    // D-Bus finds the method by its name and argument types, so renaming a slot or changing its
    // parameters would cut it off from the caller. The second argument has to be declared though
    // it is not used.
    void ShowItems(const QStringList& uris, const QString&) { calls << "ShowItems " + uris.join(','); }
    void ShowFolders(const QStringList& uris, const QString&) { calls << "ShowFolders " + uris.join(','); }
};

TEST_F(ExportManager, OpenFileLocationAsksTheFileManagerService)
{
    // A bus of this test's own, as dbus-run-session would give.
    QProcess daemon;
    // A bus that is already there is used as it is. Otherwise a private one is started, and its
    // address has to be in the environment before sessionBus() is first called, because Qt
    // connects then and keeps that connection.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // Without forking, the daemon stays the child of this QProcess and can be ended through it
        // at the bottom of the test. The option for the address prints it to standard output,
        // where it is read below.
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        // The address is the first line the daemon prints, and trimming removes the line end.
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    RecordingFileManager service;
    // The object is registered before the name, so whoever finds the service under its name also
    // finds the object behind it.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &service, QDBusConnection::ExportAllSlots));
    // A bus name has one owner, so this stops the test when another program on the bus already
    // holds it.
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    QTemporaryDir folder;
    // The spaces, the semicolon and the tilde would have a meaning in a shell. The name has to
    // arrive as one address, with nothing split or expanded.
    const QString file = folder.filePath("part; rm -rf ~.glb");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.close();
    manager->exportFinished(true, file);
    // Uses the function that talks to the real service interface, which here is answered by the
    // recording object.
    manager->setFileRevealer(&ExportAndPreviewManager::RevealInFileManager);
    manager->onOpenLastExport();
    // The same path is opened twice, with the file there and then without it. While it exists the
    // file itself is shown; once it is removed, its folder is shown instead.
    ASSERT_TRUE(QFile::remove(file));
    manager->onOpenLastExport();
    EXPECT_EQ(service.calls, (QStringList{"ShowItems " + QUrl::fromLocalFile(file).toString(),
                                          "ShowFolders " + QUrl::fromLocalFile(folder.path()).toString()}));
    // The name is given up before the object, the reverse of the registration, and both while the
    // service object is still alive.
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
    // True only when this test started its own daemon. The wait lets the process end before its
    // QProcess is destroyed.
    if (daemon.state() != QProcess::NotRunning) {
        daemon.kill();
        daemon.waitForFinished(3000);
    }
}

} // namespace
} // namespace kyd::test

#include "test_ExportManager.moc"
