/*
 * Checks how the dialog for referenced files finds them, lists them and reports what is missing,
 * over a temporary tree whose folders share file names on purpose. A test builds LoadTask objects,
 * adds search folders and passes the tasks to setUnresolvedFiles, which records the answers in the
 * dialog's entries and in the caller's own tasks. Moving, deleting or adding a folder resolves the
 * same tasks again, so their vector must stay alive through these steps. The folders are also kept
 * in the project, from which a loading event takes them; the event that ends a load clears the
 * dialog's entries and folders.
 */
#include "kydGuiFixture.h"

#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/widgets/KydXRefPathWidget.h"
#include "viewer/widgets/XRefDialog.h"

#include "controlcenter/testsupport/kydTestPanels.h"
#include "kernel/application/KydDirectory.h"
#include "system/testsupport/oxTestFullStart.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace kyd {
namespace {

// A generated tree: the folder of the referring assembly, three part
// libraries, a folder outside all of them and a folder of FIFOs.
class GuiXRefDialog : public ox::test::oxTestFullStart {
protected:
    // Real windows: the window system is chosen before the application object makes the Qt application.
    struct WindowSystem {
        // This works through the order of declaration: members are constructed from top to bottom,
        // so this one must stay above the application and the dialog.
        WindowSystem() { test::ensureWindowSystem(); }
    } windowSystem;

    GuiXRefDialog()
    {
        // The repeated names make the search order visible: nut.prt is in lib1 and lib2,
        // washer.prt in lib2 and lib3, screw.prt in lib3 alone. The test of the file limit relies
        // on lib1 holding two files and lib2 three.
        for (const char* file : {"assembly/asm.stp", "assembly/bolt.prt", "lib1/bolt.prt", "lib1/nut.prt",
                                 "lib2/bolt.prt", "lib2/nut.prt", "lib2/washer.prt", "lib3/washer.prt",
                                 "lib3/screw.prt", "outside/secret.prt"})
            write(file);
        // mkfifo does not create folders, so the folder has to exist first.
        QDir(root()).mkpath(QStringLiteral("fifo"));
        for (const char* fifo : {"fifo/bolt.prt", "fifo/pipe.prt"})
            mkfifo(QFile::encodeName(at(fifo)).constData(), 0600);
    }

    QString root() const { return mRoot.path(); }
    QString at(const QString& relative) const { return mRoot.filePath(relative); }
    void write(const QString& relative)
    {
        const QString path = at(relative);
        // Opening a file for writing does not create its folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
    }
    // A reference to this file name, recorded somewhere else, met in the assembly.
    LoadTask reference(const QString& name, const QString& referring = QStringLiteral("assembly/asm.stp")) const
    {
        LoadTask task;
        // The recorded folder is not part of the tree, so the file can be found just by its name,
        // beside the referrer or in a search folder.
        task.path = QStringLiteral("/elsewhere/parts/") + name;
        // The referring file; its folder is searched before the search folders.
        task.files = {at(referring)};
        return task;
    }
    LoadTask absolute(const QString& relative, const QString& referring = QStringLiteral("assembly/asm.stp")) const
    {
        LoadTask task = reference(QString(), referring);
        // Replaces the made-up location by a real path in the tree, so the reference can resolve
        // in place.
        task.path = at(relative);
        return task;
    }
    std::vector<KydXRefPathWidget*> rows() const
    {
        std::vector<KydXRefPathWidget*> found;
        // The frame exists once the dialog has made its widgets, so files must have been set or
        // the dialog shown before this is called. The rows come back in layout order, which is the
        // order of the search.
        auto* layout = dialog.findChild<QWidget*>("pathContentFrame")->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (auto* row = qobject_cast<KydXRefPathWidget*>(layout->itemAt(i)->widget()))
                found.push_back(row);
        return found;
    }
    QStringList rowPaths() const
    {
        QStringList paths;
        for (const KydXRefPathWidget* row : rows())
            paths << row->getPath();
        return paths;
    }
    std::string found(size_t entry) const
    {
        const std::string path = dialog.getEntries().at(entry).foundPath;
        // Cuts the temporary root off a path that starts with it, so the root followed by
        // "/lib2/nut.prt" compares as "lib2/nut.prt". A missing file gives an empty text, and a
        // path outside the tree comes back whole.
        const std::string prefix = root().toStdString() + "/";
        return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
    }

    QTemporaryDir mRoot;
    test::RecordingApplication application;
    // Declared after the application it points to, and so destroyed before it.
    XRefDialog dialog{&application};
};

TEST_F(GuiXRefDialog, ReferencesResolveInPlaceBesideTheirReferrerOrInTheHigherFolder)
{
    struct Case {
        const char* name;
        LoadTask task;
        QStringList folders;
        std::string found; // relative to the tree; empty: missing
        // The position in the search list of the folder that gave the match; -1 when the file was
        // found in place or beside its referrer, and also when it is missing.
        int index;
        // Found, but neither under the referrer's folder nor under a search folder. An absolute
        // path into lib2 does not count as outside while lib2 is in the list.
        bool outside;
    };
    // Together the rows fix the order of the search: the recorded path itself, the referrer's
    // folder, then the search folders from the top. nut.prt with lib2 above lib1 gives
    // lib2/nut.prt at index 0, and with the two swapped it gives lib1/nut.prt, again at index 0.
    const Case cases[] = {
        {"absolute existing path kept over a search folder", absolute("lib2/washer.prt"), {"lib3", "lib2"},
         "lib2/washer.prt", -1, false},
        {"referring folder beats an equal search-folder match", reference("bolt.prt"), {"lib1"}, "assembly/bolt.prt",
         -1, false},
        {"the higher folder wins", reference("nut.prt"), {"lib2", "lib1"}, "lib2/nut.prt", 0, false},
        {"the higher folder wins, other order", reference("nut.prt"), {"lib1", "lib2"}, "lib1/nut.prt", 0, false},
        {"second folder holds it alone", reference("washer.prt"), {"lib1", "lib2"}, "lib2/washer.prt", 1, false},
        {"a FIFO named in place or beside the referrer is searched for", absolute("fifo/bolt.prt", "fifo/asm.stp"),
         {"lib1"}, "lib1/bolt.prt", 0, false},
        {"a FIFO beside the referrer is never taken", reference("pipe.prt", "fifo/asm.stp"), {"lib1"}, "", -1, false},
        {"a path outside the trees is taken and listed", absolute("outside/secret.prt"), {"lib1"},
         "outside/secret.prt", -1, true},
        {"no match anywhere", reference("rivet.prt"), {"lib1", "lib2"}, "", -1, false},
    };
    for (const Case& row : cases) {
        // Each case is a load of its own. The folders are added after this event, because a load
        // takes over the folders of the project.
        dialog.onAppEvent(kydAppEventLoading);
        for (const QString& folder : row.folders)
            ASSERT_TRUE(dialog.addSearchPath(at(folder))) << "case " << row.name;
        std::vector<LoadTask> tasks{row.task};
        dialog.setUnresolvedFiles(tasks);
        EXPECT_EQ(found(0), row.found) << "case " << row.name;
        EXPECT_EQ(dialog.getEntries()[0].searchPathIndex, row.index) << "case " << row.name;
        // The caller's task must carry the same answer as the dialog's entry, since the task is
        // what the caller gets back.
        EXPECT_EQ(tasks[0].resolvedPath.toStdString(), dialog.getEntries()[0].foundPath) << "case " << row.name;
        EXPECT_EQ(dialog.hasMissingFiles(), row.found.empty()) << "case " << row.name;
        EXPECT_EQ(dialog.hasOutsideFiles(), row.outside) << "case " << row.name;
        // An outside file asks for confirmation although it was found; a file found within the
        // known folders does not.
        EXPECT_EQ(dialog.needsConfirmation(), row.found.empty() || row.outside) << "case " << row.name;
        if (row.outside) {
            ASSERT_EQ(dialog.getOutsideLabels().size(), 1u) << "case " << row.name;
            EXPECT_EQ(dialog.getOutsideLabels()[0]->text(), at("outside/secret.prt"));
            EXPECT_EQ(dialog.getOutsideLabels()[0]->textFormat(), Qt::PlainText);
            // The dialog is not on screen here, so isVisible would be false for each child.
            // isVisibleTo tells whether the widget would show together with the dialog.
            EXPECT_TRUE(dialog.findChild<QWidget*>("allLocatedFrame")->isVisibleTo(&dialog))
                << "shown even when nothing is missing";
            EXPECT_TRUE(dialog.findChild<QWidget*>("outsideFrame")->isVisibleTo(&dialog));
        }
        // Ends the load while the tasks still exist, then empties the project so that the folders
        // of this case do not reach the next one.
        dialog.onAppEvent(kydAppEventLoadTakenOver);
        application.editProject()->clearProject();
    }
}

TEST_F(GuiXRefDialog, MovingAFolderChangesTheMatchAndTheEndsDoNothing)
{
    ASSERT_TRUE(dialog.addSearchPath(at("lib1")));
    ASSERT_TRUE(dialog.addSearchPath(at("lib2")));
    std::vector<LoadTask> tasks{reference("nut.prt"), reference("washer.prt"), reference("bolt.prt")};
    dialog.setUnresolvedFiles(tasks);
    EXPECT_EQ(found(0), "lib1/nut.prt");

    // Swaps the two rows. nut.prt, present in both folders, changes to lib2, while washer.prt
    // keeps its file and just changes its index from 1 to 0.
    dialog.goPathWidgetDown(0);
    EXPECT_EQ(found(0), "lib2/nut.prt");
    EXPECT_EQ(dialog.getEntries()[0].searchPathIndex, 0);
    EXPECT_EQ(found(1), "lib2/washer.prt");
    EXPECT_EQ(dialog.getEntries()[1].searchPathIndex, 0) << "followed its folder up";
    EXPECT_EQ(found(2), "assembly/bolt.prt") << "the referrer's folder still comes first";
    EXPECT_EQ(rowPaths(), (QStringList{at("lib2"), at("lib1")}));
    EXPECT_EQ(tasks[0].resolvedPath, at("lib2/nut.prt"));

    dialog.goPathWidgetUp(1);
    EXPECT_EQ(found(0), "lib1/nut.prt");
    // Up from the top row and down from the bottom row have no neighbour to swap with, so the
    // order must stay as it is.
    dialog.goPathWidgetUp(0);
    dialog.goPathWidgetDown(1);
    EXPECT_EQ(found(0), "lib1/nut.prt");
    // Resolving again must not leave a wait cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(application.editProject()->getSearchPaths(), (std::vector<QString>{at("lib1"), at("lib2")}))
        << "the project keeps the order of addition";
}

TEST_F(GuiXRefDialog, DeletingTheFirstOfThreeResolvesItsFilesAgainAndRenumbers)
{
    for (const char* folder : {"lib1", "lib2", "lib3"})
        ASSERT_TRUE(dialog.addSearchPath(at(folder)));
    std::vector<LoadTask> tasks{reference("nut.prt"), reference("washer.prt"), reference("screw.prt")};
    dialog.setUnresolvedFiles(tasks);
    EXPECT_EQ(dialog.getEntries()[0].searchPathIndex, 0);
    EXPECT_EQ(dialog.getEntries()[1].searchPathIndex, 1);
    EXPECT_EQ(dialog.getEntries()[2].searchPathIndex, 2);

    // nut.prt loses its folder and falls through to lib2. The other two keep their files, but the
    // indices move down by one: washer.prt from 1 to 0, screw.prt from 2 to 1.
    rows().at(0)->findChild<QPushButton*>("deleteButton")->click();
    EXPECT_EQ(found(0), "lib2/nut.prt");
    EXPECT_EQ(dialog.getEntries()[0].searchPathIndex, 0);
    EXPECT_EQ(found(1), "lib2/washer.prt");
    EXPECT_EQ(dialog.getEntries()[1].searchPathIndex, 0);
    EXPECT_EQ(found(2), "lib3/screw.prt");
    EXPECT_EQ(dialog.getEntries()[2].searchPathIndex, 1);
    ASSERT_EQ(rows().size(), 2u);
    // The remaining rows must be renumbered as well, so that the id of a row matches its new
    // position.
    EXPECT_EQ(rows()[1]->getPathId(), 1u);
    EXPECT_EQ(rowPaths(), (QStringList{at("lib2"), at("lib3")}));
    EXPECT_EQ(application.editProject()->getSearchPaths(), (std::vector<QString>{at("lib2"), at("lib3")}));
}

TEST_F(GuiXRefDialog, AFolderAddedTwiceIsListedOnce)
{
    EXPECT_TRUE(dialog.addSearchPath(at("lib1")));
    EXPECT_FALSE(dialog.addSearchPath(at("lib1")));
    // A trailing slash names the same folder, so paths have to be cleaned before they are
    // compared.
    EXPECT_FALSE(dialog.addSearchPath(at("lib1") + "/"));
    std::vector<LoadTask> tasks{reference("nut.prt")};
    dialog.setUnresolvedFiles(tasks);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(application.editProject()->getSearchPaths(), std::vector<QString>{at("lib1")});
}

TEST_F(GuiXRefDialog, AFolderOverTheFileLimitIsMarkedAndFindsNothing)
{
    // With a limit of 2, lib1 and its two files are just within it, while lib2 with three is over.
    dialog.setMaxIndexedFiles(2);
    ASSERT_TRUE(dialog.addSearchPath(at("lib1")));
    ASSERT_TRUE(dialog.addSearchPath(at("lib2")));
    std::vector<LoadTask> tasks{reference("washer.prt"), reference("nut.prt")};
    dialog.setUnresolvedFiles(tasks);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_FALSE(rows()[0]->findChild<QLabel*>("errorLabel")->isVisibleTo(rows()[0]));
    EXPECT_TRUE(rows()[1]->findChild<QLabel*>("errorLabel")->isVisibleTo(rows()[1]));
    // washer.prt does lie in lib2, but none of that folder's files may be used once it is over the
    // limit, not even the first two.
    EXPECT_TRUE(found(0).empty()) << "the folder over the limit finds nothing";
    EXPECT_EQ(found(1), "lib1/nut.prt");
}

TEST_F(GuiXRefDialog, MissingFilesAreCountedAndListedAsPlainText)
{
    struct Case {
        const char* name;
        std::vector<LoadTask> tasks;
        QString count;
        QString button;
    };
    // A name that a label would draw as bold text if it were left to detect the format itself.
    LoadTask markup = reference("<b>bold</b>.prt");
    const Case cases[] = {
        {"none missing", {reference("bolt.prt")}, "", "CONTINUE"},
        {"one missing", {reference("bolt.prt"), markup}, "(missing 1 file)", "IGNORE AND CONTINUE"},
        {"two missing", {markup, reference("rivet.prt")}, "(missing 2 files)", "IGNORE AND CONTINUE"},
    };
    // Each case is copied because the table is constant and setUnresolvedFiles writes its answers
    // into the tasks.
    for (Case row : cases) {
        dialog.setUnresolvedFiles(row.tasks);
        // Reads the digit after "(missing ", which is nine characters long. This works for counts
        // of one digit.
        const int missing = row.count.isEmpty() ? 0 : row.count.mid(9, 1).toInt();
        EXPECT_EQ(dialog.getMissingCount(), missing) << "case " << row.name;
        EXPECT_EQ(int(dialog.getMissingLabels().size()), missing) << "case " << row.name;
        EXPECT_EQ(dialog.findChild<QPushButton*>("ignoreButton")->text(), row.button) << "case " << row.name;
        EXPECT_EQ(dialog.findChild<QWidget*>("allLocatedFrame")->isVisibleTo(&dialog), missing == 0)
            << "case " << row.name;
        EXPECT_EQ(dialog.findChild<QWidget*>("missingWidget")->isVisibleTo(&dialog), missing != 0)
            << "case " << row.name;
        if (missing != 0) {
            EXPECT_TRUE(dialog.findChild<QLabel*>("missingLabel")->text().endsWith(row.count)) << "case " << row.name;
        }
        for (const QLabel* label : dialog.getMissingLabels())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << "case " << row.name;
    }
    // The labels still belong to the last case, whose first missing file is the one with markup in
    // its name. The tags must appear as written.
    EXPECT_EQ(dialog.getMissingLabels()[0]->text(), "/elsewhere/parts/<b>bold</b>.prt");
}

TEST_F(GuiXRefDialog, AddPathAsksFromTheFirstRowsFolderAndAddsOnlyNewFoldersThatExist)
{
    test::ScriptedPrompts prompts;
    std::vector<LoadTask> tasks{reference("nut.prt"), reference("washer.prt")};
    dialog.setUnresolvedFiles(tasks);
    ASSERT_EQ(dialog.getMissingCount(), 2);
    const QString title = "Please select and add a folder to look for missing elements";
    const QString documents = QString::fromStdString(KydDirectory::GetHomeDocumentFolder());
    struct Row {
        const char* name;
        QString answer; // empty: cancelled
        QString start;
        QStringList rows;
        int missing;
    };
    // The rows build on each other. lib1 finds nut.prt and leaves one file missing; the next three
    // answers add no folder; lib2 then finds washer.prt and nothing is missing. From the second
    // row on, the question starts in the folder of the first row.
    const Row rows[] = {
        {"the first folder, asked from the documents folder", at("lib1"), documents, {at("lib1")}, 1},
        {"cancelled, asked from the first row's folder", "", at("lib1"), {at("lib1")}, 1},
        {"a folder that does not exist", at("nowhere"), at("lib1"), {at("lib1")}, 1},
        {"the same folder again", at("lib1") + "/", at("lib1"), {at("lib1")}, 1},
        {"a second folder, cleaned", at("lib2") + "/../lib2", at("lib1"), {at("lib1"), at("lib2")}, 0},
    };
    for (const Row& row : rows) {
        // One answer for the one question that a click may ask; an empty answer stands for a
        // cancelled dialog.
        prompts.paths = QStringList{row.answer};
        prompts.folderQuestions.clear();
        dialog.findChild<QPushButton*>("addPathButton")->click();
        EXPECT_EQ(prompts.folderQuestions, QStringList{title + "|" + row.start}) << "case " << row.name;
        EXPECT_EQ(rowPaths(), row.rows) << "case " << row.name;
        EXPECT_EQ(dialog.getMissingCount(), row.missing) << "case " << row.name;
    }
    EXPECT_EQ(tasks[0].resolvedPath, at("lib1/nut.prt"));
    EXPECT_EQ(tasks[1].resolvedPath, at("lib2/washer.prt"));
    EXPECT_EQ(application.editProject()->getSearchPaths(), (std::vector<QString>{at("lib1"), at("lib2")}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(GuiXRefDialog, ContinueAcceptsCancelAndCloseReject)
{
    std::vector<LoadTask> tasks{reference("rivet.prt")};
    dialog.setUnresolvedFiles(tasks);
    for (const auto& [button, answer] : {std::pair{"ignoreButton", int(QDialog::Accepted)},
                                         std::pair{"cancelButton", int(QDialog::Rejected)},
                                         std::pair{"closeButton", int(QDialog::Rejected)}}) {
        // exec blocks until the dialog closes, so the click is scheduled beforehand and runs
        // inside its event loop. The name is copied into the lambda because C++17 does not allow
        // capturing a structured binding directly.
        QTimer::singleShot(50, [this, name = button] { dialog.findChild<QPushButton*>(name)->click(); });
        EXPECT_EQ(dialog.exec(), answer) << button;
    }
    EXPECT_TRUE(dialog.askAgain());
    // The check box works the other way round from the method: a tick makes askAgain false, and
    // resetAskAgain takes the tick away again.
    dialog.findChild<QCheckBox*>("askAgainCheckBox")->setChecked(true);
    EXPECT_FALSE(dialog.askAgain());
    dialog.resetAskAgain();
    EXPECT_TRUE(dialog.askAgain());
}

// The dialog listens from the start but makes its widgets only for the first
// load that has files to list, or when it shows: what came before reaches
// them, and nothing asked of it before needs them.
TEST_F(GuiXRefDialog, TheWidgetsComeWithTheFirstFilesToListOrTheFirstShow)
{
    // The frame serves as the sign that the widgets were made; it is missing in a new dialog.
    EXPECT_EQ(dialog.findChild<QWidget*>("pathContentFrame"), nullptr);
    // Added while there is no list to show it in, so the row expected later proves that the
    // widgets pick up what was recorded before them.
    application.editProject()->addSearchPath(at("lib1"));
    dialog.onAppEvent(kydAppEventLoading);
    EXPECT_TRUE(dialog.askAgain());
    dialog.resetAskAgain();
    EXPECT_EQ(dialog.findChild<QWidget*>("pathContentFrame"), nullptr) << "a load alone needs no widgets";

    std::vector<LoadTask> tasks{reference("nut.prt"), reference("rivet.prt")};
    dialog.setUnresolvedFiles(tasks);
    EXPECT_EQ(rowPaths(), QStringList{at("lib1")});
    EXPECT_EQ(dialog.getMissingLabels().size(), 1u);
    EXPECT_FALSE(dialog.windowTitle().isEmpty());

    // Takes the other way to the widgets, showing a dialog that has been given no files. The
    // button then reads as it does when nothing is missing, and the title is the same as on the
    // first way.
    XRefDialog shownFirst(&application);
    shownFirst.show();
    const auto* ignore = shownFirst.findChild<QPushButton*>("ignoreButton");
    ASSERT_NE(ignore, nullptr);
    EXPECT_TRUE(ignore->isVisible());
    EXPECT_EQ(ignore->text(), QStringLiteral("CONTINUE"));
    EXPECT_EQ(shownFirst.windowTitle(), dialog.windowTitle());
    shownFirst.hide();
}

TEST_F(GuiXRefDialog, ALoadTakesTheProjectFoldersInOrder)
{
    kydProject* project = application.editProject();
    // lib2 goes in first although its name sorts after lib1, so a sorted list would fail here.
    // nut.prt is in both folders and reveals which one is searched first.
    project->addSearchPath(at("lib2"));
    project->addSearchPath(at("lib1"));
    dialog.onAppEvent(kydAppEventLoading);
    std::vector<LoadTask> tasks{reference("nut.prt")};
    dialog.setUnresolvedFiles(tasks);
    EXPECT_EQ(rowPaths(), (QStringList{at("lib2"), at("lib1")}));
    EXPECT_EQ(found(0), "lib2/nut.prt");

    // Once the load is taken over, the dialog forgets its folders and entries, but the resolved
    // paths already written into the caller's tasks must remain for the load to use.
    dialog.onAppEvent(kydAppEventLoadTakenOver);
    EXPECT_EQ(dialog.getSearchPathCount(), 0u);
    EXPECT_TRUE(dialog.getEntries().empty());
    EXPECT_TRUE(tasks[0].resolvedPath == at("lib2/nut.prt")) << "the caller's tasks keep their answer";
}

} // namespace
} // namespace kyd
