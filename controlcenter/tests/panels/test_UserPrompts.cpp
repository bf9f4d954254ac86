/*
 * Tests which files the open prompt returns for the names a user types. One test runs the real
 * dialog on a temporary folder, with a timer callback that types into it while the prompt blocks;
 * the other calls the parser for the typed text directly. Results are compared as sorted file
 * names, so neither the folder nor the order of the answer matters.
 */
#include "controlcenter/panels/KydUserPrompts.h"

#include "glview/testsupport/oxTestGlViewEngine.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>

#include <gtest/gtest.h>

#include <algorithm>

namespace kyd {
namespace {

QStringList sortedNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    std::sort(names.begin(), names.end());
    return names;
}

// Types the names into the open dialog once its list shows the folder, and
// presses Return there, as the user does.
void typeIntoNextDialog(const QString& typed)
{
    // The prompt blocks in its own event loop, so the typing is queued beforehand and runs inside
    // that loop. qWaitFor keeps events flowing while it polls for up to five seconds.
    QTimer::singleShot(0, [typed] {
        QFileDialog* dialog = nullptr;
        QListView* list = nullptr;
        const bool listed = QTest::qWaitFor(
            [&] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                list = dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
                // Two rows are the two .obj files of the test folder; notes.xyz is filtered out.
                // Adding another .obj file there means changing this number, or the wait times
                // out.
                return list && list->model()->rowCount(list->rootIndex()) == 2;
            },
            5000);
        // Closing the dialog lets the blocked prompt return, so a list that never fills ends in a
        // failed comparison and not in a hang.
        if (!listed) {
            if (dialog)
                dialog->reject();
            return;
        }
        // "listView" and "fileNameEdit" are object names inside Qt's own file dialog, so the
        // helper cannot drive a native one.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// The several-file open dialog lists the files of the chosen type only, and
// answers with what its list holds of the names typed: a file named beside
// them that the type leaves out is the user's choice all the same.
TEST(GLUserPrompts, EveryExistingFileNamedInTheDialogIsChosen)
{
    (void)ox::test::oxTestApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"tri.obj", "parts.obj", "notes.xyz"}) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        // Opening for writing creates the file; the names are all the test needs, so the files
        // stay empty.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The chosen names are written in sorted order, because they are compared with the output of
    // sortedNames.
    const struct {
        const char* name;
        const char* typed;
        QStringList chosen;
    } rows[] = {
        {"one outside the type between two in it", R"("tri.obj" "notes.xyz" "parts.obj")",
         {"notes.xyz", "parts.obj", "tri.obj"}},
        {"two of the type", R"("tri.obj" "parts.obj")", {"parts.obj", "tri.obj"}},
        {"one outside the type alone", "notes.xyz", {"notes.xyz"}},
        {"a name of no file beside one of the type", R"("tri.obj" "gone.xyz")", {"tri.obj"}},
    };
    for (const auto& row : rows) {
        // Has to come before getOpenFileNames, which does not return until the dialog is closed.
        typeIntoNextDialog(QString::fromLatin1(row.typed));
        const QStringList chosen = KydUserPrompts::Get().getOpenFileNames(
            nullptr, QStringLiteral("Open"), folder.path(), QStringLiteral("Models (*.obj)"), true);
        EXPECT_EQ(sortedNames(chosen), row.chosen) << "case " << row.name << ": " << chosen.join(' ').toStdString();
    }
}

TEST(UserPrompts, TypedNamesAreReadAsTheFileDialogWritesThem)
{
    // Without quotes the whole text is one name, so "part one.obj" keeps its space. With quotes
    // each quoted part is a name: "a.obj" and "b c.xyz" make two. Text of blanks alone names
    // nothing, and an absolute path is kept as typed.
    const struct {
        const char* text;
        QStringList names;
    } rows[] = {
        {"", {}},
        {"  ", {}},
        {"part one.obj", {"part one.obj"}},
        {R"("a.obj" "b c.xyz")", {"a.obj", "b c.xyz"}},
        {R"("a.obj" "")", {"a.obj"}},
        {R"("/abs/a.obj")", {"/abs/a.obj"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(KydUserPrompts::TypedFileNames(QString::fromLatin1(row.text)), row.names) << "case " << row.text;
}

} // namespace
} // namespace kyd
