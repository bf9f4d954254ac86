/*
 * Exercises the project's name, path and file lists, then the main window's resize listeners and
 * the defaults of the picking records. Name and modified changes reach the window through the
 * application, and the test GUI records the titles and flags it is given, so the tests can count
 * notifications as well as read the last one. The path test uses a project without an application.
 */
#include "kydTestApplication.h"

#include "kernel/application/KydPickingListener.h"
#include "kernel/application/kydResizeInterface.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kyd::test {
namespace {

TEST(Project, NameFromThePathAndTheWindowTitle)
{
    TestApplication application;
    kydProject& project = *application.editProject();
    application.gui();
    // Only the last suffix is cut off: "Plant.v2.qor3d" gives "Plant.v2".
    project.setProjectName("/plant/Plant.v2.qor3d");
    EXPECT_EQ(project.getProjectName(), "Plant.v2");
    EXPECT_EQ(project.getPath(), "/plant/Plant.v2.qor3d");
    ASSERT_EQ(application.gui().titles.size(), 1u);
    EXPECT_EQ(application.gui().titles.back(), "Plant.v2");

    // A file with this suffix does not rename the project: name and path stay, while the document
    // file changes.
    project.setProjectName("/plant/Other.TRELK");
    EXPECT_EQ(project.getProjectName(), "Plant.v2");
    EXPECT_EQ(project.getPath(), "/plant/Plant.v2.qor3d");
    // Told again, for the window to name the file last read or written.
    ASSERT_EQ(application.gui().titles.size(), 2u);
    EXPECT_EQ(application.gui().titles.back(), "Plant.v2");
    // The file it came from is still known, for the next save to start beside it.
    EXPECT_EQ(project.getDocumentFile(), "/plant/Other.TRELK");

    project.setModified(true);
    project.setModified(true);
    // Two titles were sent before, so a count of three means that the repeated setModified(true)
    // sent nothing.
    ASSERT_EQ(application.gui().titleModified.size(), 3u);
    EXPECT_TRUE(application.gui().titleModified.back());

    // Gives both lists an entry, so that finding them empty after clearProject proves something.
    project.addSearchPath("/a");
    project.addLoadedFile("/a/b.obj");
    project.clearProject();
    EXPECT_FALSE(project.isModified());
    EXPECT_TRUE(project.getProjectName().isEmpty());
    EXPECT_TRUE(project.getDocumentFile().isEmpty());
    EXPECT_TRUE(project.getSearchPaths().empty());
    EXPECT_TRUE(project.getLoadedFiles().empty());
}

TEST(Project, PathsCompareCaseSensitively)
{
    kydProject project(nullptr);
    // Backslashes become slashes before a path is stored or compared, so both spellings name one
    // entry.
    EXPECT_TRUE(project.addLoadedFile("C:\\Models\\part.obj"));
    EXPECT_EQ(project.getLoadedFiles().front(), "C:/Models/part.obj");
    EXPECT_FALSE(project.addLoadedFile("C:/Models/part.obj"));
    EXPECT_TRUE(project.isLoadedFile("C:\\Models\\part.obj"));
    // Two names that differ in letter case are two files on this system.
    EXPECT_FALSE(project.isLoadedFile("c:/models/PART.obj"));
    EXPECT_TRUE(project.addLoadedFile("c:/models/PART.obj"));

    project.importLoadedFiles({"/x/a.obj", "/x/a.obj", "/x/b.obj"});
    // Two entries were there; the import brings three names, one of them a duplicate, which makes
    // four.
    EXPECT_EQ(project.getLoadedFiles().size(), 4u);

    EXPECT_TRUE(project.addSearchPath("/Folder"));
    EXPECT_TRUE(project.addSearchPath("/folder"));
    EXPECT_FALSE(project.addSearchPath("/folder"));
    EXPECT_TRUE(project.removeSearchPath("/Folder"));
    EXPECT_FALSE(project.removeSearchPath("/Folder"));
    EXPECT_EQ(project.getSearchPaths(), std::vector<QString>{"/folder"});
}

// Keeps the sizes in order of arrival, so a listener called twice for one resize would show two
// entries.
struct ResizeRecorder : kydResizeInterface {
    void onResize(int width, int height) override { sizes.emplace_back(width, height); }
    std::vector<std::pair<int, int>> sizes;
};

TEST(MainWindowInterface, ResizeListenersOncePerRegistration)
{
    ensureQApplication();
    TestGUI gui;
    // Sent before anyone is registered: this size must not be replayed to listeners that register
    // later.
    gui.on3DResized(1, 1);
    ResizeRecorder first, second;
    EXPECT_TRUE(gui.registerResizeInterface(&first));
    EXPECT_FALSE(gui.registerResizeInterface(&first));
    EXPECT_TRUE(gui.registerResizeInterface(&second));
    gui.on3DResized(640, 480);
    EXPECT_EQ(first.sizes, (std::vector<std::pair<int, int>>{{640, 480}}));
    EXPECT_TRUE(gui.unregisterResizeInterface(&first));
    EXPECT_FALSE(gui.unregisterResizeInterface(&first));
    gui.on3DResized(10, 20);
    EXPECT_EQ(first.sizes.size(), 1u);
    // The second listener saw 640x480 and 10x20; removing the first must not disturb it.
    EXPECT_EQ(second.sizes.size(), 2u);
}

TEST(MainWindowInterface, PickingUserDataStartsClear)
{
    // Neither flag is set here, so the record's own initial values are what is tested.
    KydPickingBasicUserData data;
    EXPECT_FALSE(data.exactInstance);
    EXPECT_FALSE(data.pointPick);
    KydPickingResult result;
    EXPECT_EQ(result.instanceId, oxDMInstanceId());
}

} // namespace
} // namespace kyd::test
