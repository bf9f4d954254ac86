// An assembly whose parts were referenced on another machine, loaded through
// the file loader into a viewer whose GUI is the real main window: its
// external-reference dialog finds the parts, the user answers, and the parts
// found are loaded into the assembly.

#include "kydGuiFixture.h"
#include "kydShellFixture.h"
#include "kydViewerTestApp.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/widgets/XRefDialog.h"

#include "kernel/document/kydProject.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include <functional>
#include <memory>

namespace kyd::test {
namespace {

// A VRML file of unit boxes side by side.
QByteArray boxes(int count)
{
    QByteArray text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < count; ++i)
        text += "Transform { translation " + QByteArray::number(2 * i) +
                " 0 0 children [ Shape { geometry Box { size 1 1 1 } } ] }\n";
    return text;
}

int geometriesUnder(ox::oxSpatial* spatial)
{
    if (!spatial)
        return 0;
    if (ox::oxStaticCast<ox::oxGeometry>(spatial))
        return 1;
    int count = 0;
    if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            count += geometriesUnder(node->getChild(i));
    return count;
}

// Real windows: the window system is chosen before the application object exists.
class GuiXRefLoading : public WindowSystem, public ShellTest {
protected:
    // The kernel's GUI is the main window once it exists.
    class WindowedViewer : public TestViewer {
    public:
        kydGUIInterface* getGUI() const override { return window ? window : TestViewer::getGUI(); }
        MainWidget* window = nullptr;
    };

    void SetUp() override
    {
        ASSERT_TRUE(startToSettings(viewer, mTranslator));
        ASSERT_TRUE(viewer.createModel(mFolders.path("bin/").toStdString()));
        handler = std::make_unique<KydRegularContentHandler>(&viewer);
        ASSERT_TRUE(viewer.registerContentHandler(handler.get()));
        window = std::make_unique<MainWidget>(nullptr, &viewer);
        window->setupGui();
        viewer.window = window.get();

        // The parts were referenced where the assembly was made; here one
        // lies beside it, one in a library folder of the project and one in
        // a folder nobody named.
        writeFile(assembly(), "#VRML V2.0 utf8\n"
                              "Inline { url \"/made/elsewhere/parts/beside.wrl\" }\n"
                              "Inline { url \"/made/elsewhere/parts/library.wrl\" }\n"
                              "Inline { url \"/made/elsewhere/parts/unnamed.wrl\" }\n");
        writeFile(mFolders.path("models/assembly/beside.wrl"), boxes(1));
        writeFile(mFolders.path("models/library/library.wrl"), boxes(2));
        writeFile(mFolders.path("models/unnamed/unnamed.wrl"), boxes(4));
    }
    void TearDown() override
    {
        viewer.window = nullptr;
        window.reset();
        viewer.unregisterContentHandler(handler.get());
        handler.reset();
        viewer.applicationFinished();
    }

    QString assembly() const { return mFolders.path("models/assembly/assembly.wrl"); }
    void runFrames()
    {
        QElapsedTimer waited;
        waited.start();
        while (handler->isRunning() && waited.elapsed() < 30000) {
            viewer.onFrameUpdate();
            QThread::msleep(2);
        }
        ASSERT_FALSE(handler->isRunning()) << "the run did not end";
    }

    WindowedViewer viewer;
    std::unique_ptr<KydRegularContentHandler> handler;
    std::unique_ptr<MainWidget> window;
};

TEST_F(GuiXRefLoading, ThePartsFoundBesideTheAssemblyOrInAProjectFolderLoadWhenTheUserContinues)
{
    struct Row {
        const char* name;
        const char* button; // clicked when the dialog shows
        bool dontAsk;
        bool shown;
        int geometries; // loaded by the run
        int notFound;
    };
    const Row rows[] = {
        {"continue", "ignoreButton", false, true, 3, 1},
        {"cancel", "cancelButton", false, true, 0, 3},
        {"close", "closeButton", false, true, 0, 3},
        {"don't ask me again", "cancelButton", true, false, 3, 1},
    };
    XRefDialog& dialog = *window->getXRefDialog();
    for (const Row& row : rows) {
        viewer.clearViewerApp();
        viewer.editProject()->addSearchPath(mFolders.path("models/library"));
        dialog.resetAskAgain();
        // Ticked in a dialog shown before: its widgets are made with the first.
        if (auto* box = dialog.findChild<QCheckBox*>("askAgainCheckBox"))
            box->setChecked(row.dontAsk);
        else
            ASSERT_FALSE(row.dontAsk) << row.name;

        bool shown = false;
        int missing = -1;
        QStringList found;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!dialog.isVisible() || shown)
                return;
            shown = true;
            missing = dialog.getMissingCount();
            for (const XRefDialog::Entry& entry : dialog.getEntries())
                found << QString::fromStdString(entry.foundPath);
            dialog.findChild<QPushButton*>(row.button)->click();
        });
        answer.start();
        ox::test::oxTestLogCapture log;
        const int before = geometriesUnder(viewer.getDMRenderer()->getModelRoot());
        ASSERT_TRUE(viewer.loadScenes({assembly()}, false, oxDMComponentId::null)) << row.name;
        runFrames();
        answer.stop();

        EXPECT_EQ(shown, row.shown) << row.name;
        if (shown) {
            EXPECT_EQ(missing, 1) << row.name;
            found.sort();
            EXPECT_EQ(found, (QStringList{"", mFolders.path("models/assembly/beside.wrl"),
                                          mFolders.path("models/library/library.wrl")}))
                << row.name;
        }
        EXPECT_EQ(geometriesUnder(viewer.getDMRenderer()->getModelRoot()) - before, row.geometries) << row.name;
        EXPECT_EQ(log.count("Loading, file not found"), row.notFound) << row.name;
        EXPECT_EQ(log.count("Loading, file not found /made/elsewhere/parts/unnamed.wrl"), 1) << row.name;
        EXPECT_EQ(viewer.getApplicationStatus(), AppStatus()) << row.name;
    }
}

} // namespace
} // namespace kyd::test
