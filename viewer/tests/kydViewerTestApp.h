#pragma once

// An application object whose undo stack and main window are the test's: the
// stack runs every pushed command, the window records its messages, progress
// and the external-reference questions, and framing only counts.

#include "kydShellFixture.h"

#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/PluginManager.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QUndoStack>

#include <memory>
#include <vector>

namespace kyd::test {

class RecordingGUI : public TestGUI {
public:
    struct Entry {
        QString title;
        int level = 0;
        QString text;
    };

    void addErrorMessage(const QString& title, int level, const QString& text) override
    {
        entries.push_back({title, level, text});
    }
    void showErrorMessages() override { ++shown; }
    bool showXRefDialog(std::vector<LoadTask>& tasks, const std::vector<QString>&) override
    {
        QStringList paths;
        for (const LoadTask& task : tasks)
            paths << task.path;
        xrefQuestions.push_back(paths);
        return false;
    }
    int count(const QString& title) const
    {
        int n = 0;
        for (const Entry& entry : entries)
            n += entry.title == title ? 1 : 0;
        return n;
    }

    std::vector<Entry> entries;
    std::vector<QStringList> xrefQuestions;
    int shown = 0;
};

class TestViewer : public PluginManager {
public:
    TestViewer()
    {
        stack.setUndoLimit(50);
        setUndoStack(&stack);
    }

    kydGUIInterface* getGUI() const override { return mGui.get(); }
    RecordingGUI& gui() { return *mGui; }
    void beginCommandMacro(const QString& text) override { stack.beginMacro(text); }
    void endCommandMacro() override { stack.endMacro(); }
    void pushCommand(QUndoCommand* command) override { stack.push(command); }
    void centerCamera() override { ++centered; }

    using oxDMIApplication::editInstanceState;
    using oxDMIApplication::getContentHandler;
    using oxDMIApplication::setGizmoManager;

    // The view's states words sized for the database's instances.
    void sizeStateWords()
    {
        editInstanceState().assign(getDMManager()->getNbInstances() / 16 + 1, 0);
    }

    int centered = 0;
    // Destroyed before the application object: its commands reach it.
    QUndoStack stack;

private:
    std::unique_ptr<RecordingGUI> mGui = std::make_unique<RecordingGUI>();
};

// The ids of the views in list order.
inline std::vector<IllustrateId> order(const PluginManager& application)
{
    std::vector<IllustrateId> ids;
    for (const IllustrateData* view : application.getIllustrateDatas())
        ids.push_back(view->getIllustrateId());
    return ids;
}

// A viewer started up to its kernel objects.
class ViewerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startToSettings(viewer, mTranslator));
        ASSERT_TRUE(viewer.createModel(mFolders.path("bin/").toStdString()));
    }
    void TearDown() override { viewer.applicationFinished(); }

    TestViewer viewer;
};

// The eight corners and six faces of a cube of one unit, as OBJ lines whose
// faces number the corners after the offset ones of the cubes before.
inline QByteArray unitCubeObj(int offset)
{
    QByteArray text;
    for (int i = 0; i < 8; ++i)
        text +=
            QByteArray("v ") + ((i & 1) ? "1" : "0") + " " + ((i & 2) ? "1" : "0") + " " + ((i & 4) ? "1" : "0") + "\n";
    const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& face : faces)
        text += "f " + QByteArray::number(face[0] + offset) + " " + QByteArray::number(face[1] + offset) + " " +
                QByteArray::number(face[2] + offset) + " " + QByteArray::number(face[3] + offset) + "\n";
    return text;
}

// A viewer up to its kernel objects that saves projects, with the regular
// content handler and a project handler of the given type registered.
template <class Viewer, class ProjectHandler>
class ProjectHandlerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startToSettings(viewer, mTranslator));
        ASSERT_TRUE(viewer.createModel(mFolders.path("bin/").toStdString()));
        viewer.setSaveFormat(QStringLiteral("qor3d"));
        regular = std::make_unique<KydRegularContentHandler>(&viewer);
        handler = std::make_unique<ProjectHandler>(&viewer);
        ASSERT_TRUE(viewer.registerContentHandler(regular.get()));
        ASSERT_TRUE(viewer.registerContentHandler(handler.get()));
    }
    void TearDown() override
    {
        viewer.unregisterContentHandler(handler.get());
        viewer.unregisterContentHandler(regular.get());
        handler.reset();
        regular.reset();
        viewer.applicationFinished();
    }

    // Frames until neither handler has work left, at most 30 s.
    void runFrames()
    {
        QElapsedTimer waited;
        waited.start();
        while ((regular->isRunning() || !handler->isIdle() || handler->isPending()) && waited.elapsed() < 30000) {
            viewer.onFrameUpdate();
            QThread::msleep(1);
        }
        ASSERT_FALSE(handler->isPending()) << "the request did not end";
        // The queued post-save actions.
        QCoreApplication::processEvents();
    }
    std::vector<oxDMInstanceId> instances() const
    {
        std::vector<oxDMInstanceId> ids;
        viewer.getDMManager()->getRootInstanceIds(ids);
        return ids;
    }

    Viewer viewer;
    std::unique_ptr<KydRegularContentHandler> regular;
    std::unique_ptr<ProjectHandler> handler;
};

} // namespace kyd::test
