#pragma once

// An application object whose undo stack and main window are the test's: the
// stack runs every pushed command, the window records its messages, progress
// and the external-reference questions, and framing only counts.

#include "kydShellFixture.h"

#include "viewer/shell/PluginManager.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"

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

} // namespace kyd::test
