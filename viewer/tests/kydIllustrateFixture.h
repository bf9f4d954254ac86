#pragma once

// The viewer started in this process as the program starts it, up to its
// shown main window with the 3D view, the document controller's workflows,
// the illustrate tool bar and the list of views, as after a first load; an
// export manager that
// records what the tool bar and the workflow ask of it; and a stand-in for
// the scene tree the workflow places above the tool bar.

#include "kydGuiFixture.h"
#include "kydShellFixture.h"

#include "viewer/illustrate/ExportManagerInterface.h"
#include "viewer/illustrate/IllustrationViewWidget.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/AppStatus.h"
#include "kernel/illustrate/IllustrateData.h"

#include "system/oxSystemUtils.h"

#include <QtWidgets/QUndoStack>

#include <memory>
#include <vector>

namespace kyd::test {

class RecordingExportManager : public ExportManagerInterface {
public:
    void setEnabled(bool enabled) override { enables.push_back(enabled); }
    void setExportSettingsPanel(KydExportSettingsPanel* candidate) override
    {
        ++panelOffers;
        if (!panel)
            panel = candidate;
    }
    void requestExport(bool activeOnly) override { exports.push_back(activeOnly); }

    std::vector<bool> enables;
    std::vector<bool> exports;
    KydExportSettingsPanel* panel = nullptr;
    int panelOffers = 0;
};

// A view whose thumbnail a test sets, as a capture would.
class TestView : public IllustrateData {
public:
    using IllustrateData::IllustrateData;
    using IllustrateData::setThumbnail;
};

class IllustrateTest : public WindowSystem, public ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startToSettings());
        PluginManager& app = application();
        ASSERT_TRUE(app.createModel(ox::oxSystemUtils::GetProgramBinPath()));
        ASSERT_TRUE(app.initializeRenderer());
        controller = std::make_unique<ViewerApp>(&app);
        ASSERT_TRUE(app.createGui());
        ASSERT_TRUE(app.initialize3DView());
        ASSERT_TRUE(app.initialize3dEngine());
        sceneTree = new QWidget(app.getMainWidget());
        sceneTree->setObjectName(QStringLiteral("SceneGraphTreeWidget"));
        controller->setExportManager(&exporter);
        controller->createActions();
        controller->createWorkflows();
        app.initializeGui();
        app.showMainWidget();
        ASSERT_NE(workflow(), nullptr);
        // The window takes input once the command line is handled, and the
        // tool bar once a first model is there.
        controller->onEndParseCommandLine(false);
        app.sendAppEvent(kydAppEventLoadTakenOver);
    }
    void TearDown() override
    {
        if (controller) {
            controller->getUndoStack()->clear();
            // The program's own ending: the controller stops (its workflows go
            // while the main window is there), the application ends, and only
            // then the controller goes, which the scene tree asks until the
            // ending has cleared the selection.
            controller->stopApplication();
            finish();
        }
        controller.reset();
    }

    IllustrateWorkFlow* workflow() const { return controller->getIllustrateWorkFlow(); }
    ToolBarWidget& toolBar() const { return *workflow()->getToolBar(); }
    IllustrationViewWidget& list() const { return *workflow()->getViewList(); }
    QUndoStack& stack() const { return *controller->getUndoStack(); }

    // Views named as given, the first active, as a loaded document has them.
    std::vector<IllustrateId> setViews(const std::vector<QString>& names)
    {
        PluginManager& app = application();
        app.setActiveIllustrateId(0);
        app.clearIllustrateData();
        std::vector<IllustrateData*> views;
        std::vector<IllustrateId> ids;
        for (size_t i = 0; i < names.size(); ++i) {
            const IllustrateId id = app.acquireNextIllustrateId();
            auto* view = new TestView(&app, id, 0);
            view->setName(names[i]);
            views.push_back(view);
            ids.push_back(id);
        }
        app.setIllustrateDatas(views);
        for (IllustrateData* view : views)
            view->setApplication(&app);
        if (!ids.empty())
            app.setActiveIllustrateId(ids.front());
        return ids;
    }
    std::vector<IllustrateId> order() const
    {
        std::vector<IllustrateId> ids;
        for (const IllustrateData* view : const_cast<IllustrateTest*>(this)->application().getIllustrateDatas())
            ids.push_back(view->getIllustrateId());
        return ids;
    }

    RecordingExportManager exporter;
    std::unique_ptr<ViewerApp> controller;
    QWidget* sceneTree = nullptr;
};

} // namespace kyd::test
