// The illustrate mode on a viewer started as the program starts it: the
// workflow's file actions and what the application status allows, and the
// tool bar's switching between tools.

#include "kydIllustrateFixture.h"

#include "viewer/cutplanes/CutPlaneParameters.h"
#include "viewer/illustrate/IllustrateToolInterface.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/mainwindow/KydPanel.h"
#include "viewer/mainwindow/Q3DWnd.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/IllustrateExportSettings.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/database/oxDMDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtCore/QPointer>
#include <QtWidgets/QSplitter>

#include <functional>
#include <limits>

namespace kyd::test {
namespace {

using GuiIllustrateWorkflow = IllustrateTest;

// Checks what surrounds the views in illustrate mode: the file actions, what each application
// status permits, the splitter and the tool bar with its tools. The tests act through statuses,
// application events, actions found by name and button clicks, and then read the widgets. The
// fixture's exporter records what the export manager is told: panels offered, activations and
// exports. Its records add up over a test, so enables is cleared before a step whose calls are
// compared. Asking the bar for the export panel makes it, so tests about a late panel read the
// number of offers first.
TEST_F(GuiIllustrateWorkflow, TheEightFileActionsStandInTheWindowAndTheManager)
{
    struct Row {
        const char* name;
        const char* text;
        const char* tip;
        const char* shortcut;
        bool icon;
    };
    const Row rows[] = {
        {"New", "New", "Create a new empty document", "Ctrl+N", true},
        {"Open", "Open", "Open a file", "Ctrl+O", true},
        {"Import", "Import", "Open and add a file", "Ctrl+Shift+O", true},
        {"MetadataEnrichment", "Metadata enrichment", "Enrichs metadata", "Ctrl+E", true},
        {"Export", "Export", "Export file", "", true},
        {"Save", "Save", "Save a document", "Ctrl+S", true},
        {"PanelVisibilityAction", "Edition panel", "", "", true},
        {"Save as", "Save as", "Save a document as", "Ctrl+Shift+S", false},
    };
    // The table is matched by position, so the order of the actions counts too. Equal sizes are
    // asserted first because the loop indexes the rows with the actions' index.
    const auto& actions = workflow()->getActions();
    ASSERT_EQ(std::size(rows), actions.size());
    QWidget* window = application().getMainWindow();
    for (size_t i = 0; i < actions.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const kydAction* action = actions[i];
        EXPECT_EQ(action->getActionStdName(), QLatin1String(row.name));
        EXPECT_EQ(action->text(), QLatin1String(row.text));
        EXPECT_EQ(action->statusTip(), QLatin1String(row.tip));
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(row.shortcut)));
        EXPECT_EQ(!action->icon().isNull(), row.icon);
        if (row.icon) {
            // An icon can be non-null and still draw nothing, for example when its picture cannot
            // be loaded, so a pixmap is asked for as well.
            EXPECT_FALSE(action->icon().pixmap(QSize(24, 24), QIcon::Active).isNull());
        }
        // An action's shortcut works only through a widget that holds the action, hence the check
        // on the window. The cast is for contains(), which takes a pointer to non-const; nothing
        // is changed.
        EXPECT_TRUE(window->actions().contains(const_cast<kydAction*>(action)));
        EXPECT_EQ(application().getActionManager()->getActionByName(QLatin1String(row.name)), action);
    }
}

TEST_F(GuiIllustrateWorkflow, OnlyThePlainStatusEnablesTheActionsAndAnExportModeKeepsTheCamera)
{
    // This action is not one of the workflow's own, but it has to follow the same rule.
    kydAction* hide = application().getActionManager()->getActionByName(QStringLiteral("QuickHideAction"));
    ASSERT_NE(hide, nullptr);
    const Q3DWnd* view = application().getMainWidget()->get3DWnd();
    const KydNavigationManager* navigation = application().getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    struct Row {
        const char* name;
        AppStatus status;
        bool enabled;
        bool interactive;
    };
    // The actions need exactly the default status: an idle status with a text already locks them,
    // and the 3D view with them. The export state is the one row where the two columns differ, so
    // the camera can still be moved during a preview. The plain rows after a locked one show that
    // things come back.
    const Row rows[] = {
        {"loading", AppStatus(AppStatusLoading, "Loading"), false, false},
        {"plain", AppStatus(), true, true},
        {"busy", AppStatus(AppStatusBusy, "Computing"), false, false},
        {"image export preview", AppStatus(AppStatusExportState, "IMG"), false, true},
        {"idle with a text", AppStatus(AppStatusIdle, "x"), false, false},
        {"plain again", AppStatus(), true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        application().setApplicationStatus(row.status);
        for (const kydAction* action : workflow()->getActions())
            EXPECT_EQ(action->isEnabled(), row.enabled) << action->getActionStdName().toStdString();
        // Asks for the list's own state up to its parent, so a disabled parent does not blur the
        // result.
        EXPECT_EQ(list().isEnabledTo(list().parentWidget()), row.enabled);
        EXPECT_EQ(hide->isEnabled(), row.enabled);
        EXPECT_EQ(view->isMouseInteractionEnabled(), row.interactive);
        EXPECT_EQ(navigation->isControllerEnabled(), row.interactive);
    }
}

TEST_F(GuiIllustrateWorkflow, ExportRunsOnlyInThePlainStatusAndThePanelIsWiredOnce)
{
    // The first request makes the panel and hands it to the exporter; the second one must not
    // offer it again.
    EXPECT_EQ(exporter.panel, toolBar().getExportSettingsPanel());
    (void)toolBar().getExportSettingsPanel();
    EXPECT_EQ(exporter.panelOffers, 1);
    kydAction* exportAction = application().getActionManager()->getActionByName(QStringLiteral("Export"));
    application().setApplicationStatus(AppStatus(AppStatusExportState, "IMG"));
    // Called directly, because a disabled action ignores trigger(). This way the status check
    // inside exportDocument itself is reached.
    workflow()->exportDocument();
    EXPECT_TRUE(exporter.exports.empty());
    application().setApplicationStatus(AppStatus());
    exportAction->trigger();
    // Exactly one export, the one from the plain status, recorded with false.
    EXPECT_EQ(exporter.exports, std::vector<bool>{false});
}

TEST_F(GuiIllustrateWorkflow, TheSplitterHoldsTheTreeOverTheToolBarAndGivesTheTreeBack)
{
    QSplitter* splitter = workflow()->getSplitter();
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_EQ(splitter->widget(0), sceneTree);
    EXPECT_EQ(splitter->widget(1), &toolBar());
    EXPECT_TRUE(application().getMainWidget()->getKydPanel()->isAncestorOf(&list()));
    EXPECT_TRUE(application().getMainWidget()->getKydPanel()->isAncestorOf(splitter));
    // A QPointer turns null when its object is deleted, so it can tell whether the tree outlives
    // the controller.
    QPointer<QWidget> tree = sceneTree;
    // Qt deletes a widget's children with it, so the tree has to be moved out of the splitter
    // before the splitter goes. It ends up below the main window.
    controller.reset();
    ASSERT_FALSE(tree.isNull());
    EXPECT_EQ(tree->parentWidget(), application().getMainWindow());
}

TEST_F(GuiIllustrateWorkflow, ThePanelActionTwiceLeavesThePanelAsItWas)
{
    const KydPanel* panel = application().getMainWidget()->getKydPanel();
    // The panel's state is taken as found, so the test does not depend on whether it starts open.
    // isHidden is the panel's own flag.
    const bool hidden = panel->isHidden();
    kydAction* action = application().getActionManager()->getActionByName(QStringLiteral("PanelVisibilityAction"));
    action->trigger();
    EXPECT_EQ(panel->isHidden(), !hidden);
    action->trigger();
    EXPECT_EQ(panel->isHidden(), hidden);
}

// ---- the tool bar ----------------------------------------------------------

// A component with one attribute, named in the dictionary.
void addComponentWith(PluginManager& app, const char* key)
{
    // Adds the component, then builds the dictionary anew so that readers find the key. An ASSERT
    // in here leaves only this helper, not the test that called it.
    auto* metadata = new ox::oxSemanticMetaData;
    metadata->edit()[key] = ox::oxVariant("1");
    ASSERT_NE(app.getDMManager()->editDatabase().createComponent(metadata, false), oxDMComponentId());
    app.getDMManager()->editAttributesDictionary().initializeAttributesDictionary();
}

// Collects the types whose buttons are checked, so that none or several at once show up in a
// comparison. The loop relies on the tool types being consecutive numbers.
std::vector<int> checkedTypes(const ToolBarWidget& bar)
{
    std::vector<int> types;
    for (int type = IllustrateToolTransformation; type <= IllustrateToolInformation; ++type)
        if (bar.getButton(type)->isChecked())
            types.push_back(type);
    return types;
}

TEST_F(GuiIllustrateWorkflow, OneSwitchingTableForEveryWayOfChoosingATool)
{
    ToolBarWidget& bar = toolBar();
    // Watched through the controller, since a cut plane must take effect exactly while its tool is
    // active.
    const CutPlaneManager& cutPlanes = *controller->getCutPlaneManager();
    // The identity card docks as the last step of start-up and comes first.
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolInformation);
    EXPECT_EQ(checkedTypes(bar), std::vector<int>{IllustrateToolInformation});
    EXPECT_FALSE(bar.getButton(IllustrateToolInformation)->isHidden());
    // Puts the export tool in front, so that the table's first row has something to leave, then
    // drops the records made on the way.
    bar.setActiveTool(IllustrateToolExport);
    EXPECT_EQ(checkedTypes(bar), std::vector<int>{IllustrateToolExport});
    EXPECT_TRUE(bar.getExportSettingsPanel()->isVisibleTo(&bar));
    exporter.enables.clear();

    struct Row {
        const char* name;
        std::function<void()> act;
        int active;
        std::vector<int> checked;
        bool cutPlanesActive;
        std::vector<bool> exportEnables;
        bool exportPanelShown;
    };
    // The rows build on each other: each starts with the tool the row before it left.
    // exportEnables lists what the exporter is told in that one step, so leaving export gives
    // false, entering it gives true and choosing the active tool again gives nothing. Type 7 is no
    // tool and leaves 6 active. A click on the checked button must not uncheck it.
    const Row rows[] = {
        {"none", [&] { bar.setActiveTool(0); }, 0, {}, false, {false}, false},
        {"transformation", [&] { application().setActiveTool(1); }, 1, {1}, false, {}, false},
        {"cut plane", [&] { application().setActiveTool(2); }, 2, {2}, true, {}, false},
        {"export", [&] { bar.setActiveTool(3); }, 3, {3}, false, {true}, true},
        {"the same type again", [&] { bar.setActiveTool(3); }, 3, {3}, false, {}, true},
        {"measurements", [&] { bar.getButton(4)->click(); }, 4, {4}, false, {false}, false},
        {"a click on the checked button", [&] { bar.getButton(4)->click(); }, 4, {4}, false, {}, false},
        {"materials", [&] { bar.getButton(5)->click(); }, 5, {5}, false, {}, false},
        {"information", [&] { bar.setActiveTool(6); }, 6, {6}, false, {}, false},
        {"out of range", [&] { application().setActiveTool(7); }, 6, {6}, false, {}, false},
        {"cut plane button", [&] { bar.getButton(2)->click(); }, 2, {2}, true, {}, false},
        {"export button", [&] { bar.getButton(3)->click(); }, 3, {3}, false, {true}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        exporter.enables.clear();
        row.act();
        EXPECT_EQ(bar.getActiveTool(), row.active);
        EXPECT_EQ(checkedTypes(bar), row.checked);
        EXPECT_EQ(cutPlanes.isActive(), row.cutPlanesActive);
        EXPECT_EQ(exporter.enables, row.exportEnables);
        // Relative to the bar, so the result does not depend on the bar's own window being shown.
        EXPECT_EQ(bar.getExportSettingsPanel()->isVisibleTo(&bar), row.exportPanelShown);
    }
}

TEST_F(GuiIllustrateWorkflow, ASelectionElsewhereSwitchesAndAClearedOneDoesNot)
{
    setViews({QStringLiteral("Front")});
    ToolBarWidget& bar = toolBar();
    CutPlaneManager& cutPlanes = *controller->getCutPlaneManager();
    // The id is acquired first and the plane is then made with it, so the test knows what to
    // select.
    const CutPlaneId plane = cutPlanes.acquireNextCutPlaneId();
    cutPlanes.createCutPlaneWithGivenId(plane, Wm4::Vector3<float>::ZERO, CutPlaneType(0),
                                        Wm4::Matrix3<float>::IDENTITY, Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
    // Making a plane selects it. Clearing that with id 0 first makes the next selection a real
    // change.
    cutPlanes.setSelectedCutPlane(0, true);
    bar.setActiveTool(IllustrateToolExport);
    cutPlanes.setSelectedCutPlane(plane, true);
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolCutPlane);
    bar.setActiveTool(IllustrateToolExport);
    // Id 0 is the cleared selection. The bar stays with the export tool, so a deselection does not
    // pull the user away from it.
    cutPlanes.setSelectedCutPlane(0, true);
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolExport) << "a cleared selection does not switch";
    // The same plane is chosen a second time: after a cleared selection it must switch the bar
    // again.
    cutPlanes.setSelectedCutPlane(plane, true);
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolCutPlane);
    // The slot is called directly, so no measurement has to be made. As with planes, 0 stands for
    // nothing selected.
    bar.onMeasurementSelectedChanged(3);
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolMeasurements);
    bar.onMeasurementSelectedChanged(0);
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolMeasurements);
    EXPECT_EQ(checkedTypes(bar), std::vector<int>{IllustrateToolMeasurements});
}

// Only the export tool is made with the bar; a tool made at its first use
// shows what its panel would have followed until then.
TEST_F(GuiIllustrateWorkflow, AToolMadeAtItsFirstUseShowsWhatCameBeforeIt)
{
    ToolBarWidget& bar = toolBar();
    // The find function reports what exists and does not make the editor, so it can be asked
    // without changing the outcome.
    EXPECT_EQ(bar.findMaterialEditor(), nullptr) << "no material editor before its first use";
    setViews({QStringLiteral("Front")});
    CutPlaneManager& cutPlanes = *controller->getCutPlaneManager();
    const CutPlaneId plane = cutPlanes.acquireNextCutPlaneId();
    // A new plane is selected without the signal that switches the bar.
    cutPlanes.createCutPlaneWithGivenId(plane, Wm4::Vector3<float>::ZERO, CutPlaneType(0),
                                        Wm4::Matrix3<float>::IDENTITY, Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
    // Both must hold for the test to mean something: the plane is selected already, and its tool
    // has not been opened.
    ASSERT_EQ(cutPlanes.getSelectedId(), plane);
    ASSERT_NE(bar.getActiveTool(), IllustrateToolCutPlane);
    bar.getButton(IllustrateToolCutPlane)->click();
    EXPECT_TRUE(cutPlanes.isActive());
    // The cast gives null when the tool's widget is of another class, which the next line catches.
    const auto* panel = qobject_cast<const CutPlaneParameters*>(bar.getTool(IllustrateToolCutPlane)->getWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(&bar));
    // The panel was not there to hear of the selection, so it has to ask for it when it is made.
    ASSERT_NE(panel->getEditingCutPlane(), nullptr) << "the plane selected before the panel was made";
    EXPECT_EQ(panel->getEditingCutPlane()->getId(), plane);
    EXPECT_EQ(bar.getTool(IllustrateToolCutPlane)->getWidget(), panel) << "made once";
}

// The export panel waits until it is to be seen or asked for: the identity
// card takes its place before the window first shows. Made later, it is
// handed to the export manager, shows the state its signals would have
// brought, and is not activated twice.
TEST_F(GuiIllustrateWorkflow, TheExportPanelMadeLateIsWiredAndShowsWhatCameBefore)
{
    ToolBarWidget& bar = toolBar();
    // Read before anything asks for the panel, since getExportSettingsPanel would make one.
    EXPECT_EQ(exporter.panelOffers, 0) << "no export panel at start";
    EXPECT_EQ(exporter.enables, (std::vector<bool>{true, false})) << "active first, then left for the card";

    // Changed while there is no panel to hear the signal, so the panel has to read the state when
    // it is made.
    application().getDMRenderer()->setVisibleSpace(oxDMRenderer::HiddenSpace);
    exporter.enables.clear();
    bar.getButton(IllustrateToolExport)->click();
    // Checked before the next line asks for the panel, which proves that the click made it.
    ASSERT_EQ(exporter.panelOffers, 1);
    EXPECT_EQ(exporter.panel, bar.getExportSettingsPanel());
    EXPECT_TRUE(exporter.panel->isVisibleTo(&bar));
    EXPECT_FALSE(exporter.panel->isEnabled()) << "the visible space set before the panel was made";
    EXPECT_EQ(exporter.enables, std::vector<bool>{true});
    // From here on the panel follows the signal like one that was there from the start.
    application().getDMRenderer()->setVisibleSpace(oxDMRenderer::NormalSpace);
    EXPECT_TRUE(exporter.panel->isEnabled());

    // A bar that shows with the export tool still active makes its panel,
    // shown and without a second activation.
    exporter.enables.clear();
    {
        // A second bar on the same controller. The block ends its life before the controller's.
        ToolBarWidget fresh(controller.get());
        EXPECT_EQ(exporter.enables, std::vector<bool>{true});
        // The exporter is shared with the first bar and has counted its panel, so only the
        // difference matters.
        const int offers = exporter.panelOffers;
        fresh.show();
        EXPECT_EQ(exporter.panelOffers, offers + 1);
        ASSERT_NE(fresh.getTool(IllustrateToolExport), nullptr);
        // isVisible holds only for a widget that is really on show, so the panel must have been
        // placed and shown together with the bar.
        EXPECT_TRUE(fresh.getTool(IllustrateToolExport)->getWidget()->isVisible());
        EXPECT_EQ(exporter.enables, std::vector<bool>{true});
        EXPECT_EQ(checkedTypes(fresh), std::vector<int>{IllustrateToolExport});
    }
}

// Made late in an enabled bar, the export panel must take the room it took
// when it was made with the bar during the start: buttons and combo boxes
// keep the size hints of their first measuring, the style draws a checked
// tab taller when enabled, and a combo box measured before its items came
// keeps the empty box's width as its minimum.
TEST_F(GuiIllustrateWorkflow, TheExportPanelMadeLateTakesTheRoomOfOneMadeAtTheStart)
{
    // The sizes compared below depend on the program's style sheet, so it is set before the panel
    // is made and measured.
    application().setStylesheet();
    ToolBarWidget& bar = toolBar();
    ASSERT_TRUE(bar.isEnabled());
    // Makes sure the panel comes into being with the click below, in a bar that is already
    // enabled.
    ASSERT_EQ(exporter.panelOffers, 0);
    bar.getButton(IllustrateToolExport)->click();
    ASSERT_NE(exporter.panel, nullptr);
    const QWidget* panel = exporter.panel;
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isEnabled());

    // A missing tab gives -1. The first tab is known to exist from the assertion below, so if the
    // second were missing the heights would differ and the check would fail.
    const auto tabHeight = [panel](const char* name) {
        const auto* tab = panel->findChild<QPushButton*>(QLatin1String(name));
        return tab ? tab->sizeHint().height() : -1;
    };
    ASSERT_TRUE(panel->findChild<QPushButton*>(QStringLiteral("mSetting2DPushButton"))->isChecked());
    // One of the tabs is checked, and it must ask for no more height than its neighbour.
    EXPECT_EQ(tabHeight("mSetting2DPushButton"), tabHeight("mSettingVecPushButton")) << "the checked tab";
    for (const char* name : {"definitionCombobox", "SuperSamplingComboBox"}) {
        const auto* combo = panel->findChild<QComboBox*>(QLatin1String(name));
        ASSERT_NE(combo, nullptr) << name;
        // A box measured while it was still empty would have a minimum narrower than its hint;
        // equal widths show that it was measured with its items.
        EXPECT_EQ(combo->minimumSizeHint().width(), combo->sizeHint().width()) << name;
    }

    // Disabled and enabled again, and shown a second time, it keeps them.
    const QSize before = panel->sizeHint();
    // A change of the enabled state and a second showing are the moments at which a size hint
    // could be worked out anew, so both are played through before comparing.
    bar.setEnabled(false);
    bar.setEnabled(true);
    bar.getButton(IllustrateToolMeasurements)->click();
    bar.getButton(IllustrateToolExport)->click();
    EXPECT_EQ(panel->sizeHint(), before);
    // The style sheet belongs to the whole application and would reach the tests that run after
    // this one.
    qApp->setStyleSheet(QString());
}

// Made late, the export panel is what one made with the bar would be: it
// takes each refresh it missed with what that refresh read. A triangle count
// only lowers the target's maximum (and clamps the target) once a refresh
// sees it, and the columns on offer are the model's names of the last
// refresh, not of the first show.
TEST_F(GuiIllustrateWorkflow, TheExportPanelMadeLateTakesTheRefreshesItMissedAsTheyWere)
{
    PluginManager& app = application();
    ToolBarWidget& bar = toolBar();
    // Starts a new document as far as the export settings are concerned, so the load that follows
    // seeds the columns.
    emit app.getDMManager()->cleared();
    addComponentWith(app, "Mass");
    // The refresh the panel misses: at this moment there is one attribute, Mass, and no triangle
    // count has been published.
    app.sendAppEvent(kydAppEventLoadTakenOver);
    // The statistics and a name come after the load's refreshes (no events
    // are processed: the view's next analysis would count the empty scene).
    kydSceneGraphAnalyzer::Statistics statistics;
    statistics.triangleCount = 1976;
    statistics.displayedTriangleCount = 1976;
    app.getDMRenderer()->getSceneGraphAnalyzer().publishStatistics(statistics);
    // A second name after the refresh. A panel made now must not know of it yet.
    addComponentWith(app, "Supplier");
    ASSERT_EQ(exporter.panelOffers, 0);

    bar.getButton(IllustrateToolExport)->click();
    ASSERT_NE(exporter.panel, nullptr);
    const auto* target = exporter.panel->findChild<QSpinBox*>(QStringLiteral("simplifNoTrianglesSpinBox"));
    const auto* offered = exporter.panel->findChild<QListWidget*>(QStringLiteral("mListWidgetColumnSrc"));
    const auto* exported = exporter.panel->findChild<QListWidget*>(QStringLiteral("mListWidgetColumnDest"));
    const auto* label = exporter.panel->findChild<QLabel*>(QStringLiteral("trianglesStatsLabel"));
    // The lookups go by object name and give null if one is missing, so the four are asserted
    // before use.
    ASSERT_TRUE(target && offered && exported && label);
    const auto texts = [](const QListWidget* list) {
        QStringList names;
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    };
    // The values from before the count: no upper limit, 10000 triangles and steps of 1, although
    // 1976 was published before the panel was made.
    EXPECT_EQ(target->maximum(), std::numeric_limits<int>::max());
    EXPECT_EQ(target->value(), 10000);
    EXPECT_EQ(target->singleStep(), 1);
    // Mass was there at the missed refresh and is exported, so it is not on offer as well.
    // Supplier appears in neither list.
    EXPECT_EQ(texts(exported), QStringList{QStringLiteral("Mass")});
    EXPECT_EQ(texts(offered), QStringList());

    // The next refresh sees them.
    app.sendAppEvent(kydAppEventLoadTakenOver);
    // The refresh lowers the maximum to 1976, which pulls the value down from 10000. The step
    // becomes a tenth in whole numbers: 1976 / 10 = 197.
    EXPECT_EQ(target->maximum(), 1976);
    EXPECT_EQ(target->value(), 1976);
    EXPECT_EQ(target->singleStep(), 197);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("1 976 tri."))) << label->text().toStdString();
    // Only what the first load did not already put among the exported columns is offered.
    EXPECT_EQ(texts(offered), QStringList{QStringLiteral("Supplier")});
}

// A refresh that switches the list format speaks to the export manager, as
// the user's choice would; the panel is made for it there and then.
TEST_F(GuiIllustrateWorkflow, ARefreshThatSwitchesTheListFormatMakesTheExportPanelThen)
{
    PluginManager& app = application();
    IllustrateExportSettings settings;
    IllustrateExportSettings::BOMExportSettings bom;
    // These two separators together stand for the second entry of the format box, index 1, which
    // is checked below.
    bom.separator = QStringLiteral(";");
    bom.decimalPoint = QStringLiteral(",");
    settings.setBOMExportSettings(bom);
    // As a document's settings come: without a signal, then a refresh.
    app.setIllustrateExportSettings(settings);
    // Setting the settings alone must not make the panel; the refresh does.
    EXPECT_EQ(exporter.panelOffers, 0);
    toolBar().refreshExportSettings();
    ASSERT_EQ(exporter.panelOffers, 1);
    EXPECT_EQ(exporter.panel->findChild<QComboBox*>(QStringLiteral("bomFormatComboBox"))->currentIndex(), 1);
    // Making the panel must not bring it to the front, so the user stays with the tool that was
    // open.
    EXPECT_FALSE(exporter.panel->isVisibleTo(&toolBar())) << "the identity card is in front";
}

TEST_F(GuiIllustrateWorkflow, ApplicationEventsEnableTheBarAndTheFirstLoadSeedsTheColumns)
{
    ToolBarWidget& bar = toolBar();
    PluginManager& app = application();
    addComponentWith(app, "Mass");
    // Reads the settings anew at each call, since the events below change them.
    const auto columns = [&] { return app.getIllustrateExportSettings().getBOMExportSettings().columns; };
    // The signal alone is sent and the database keeps its component, so the load that follows
    // still finds Mass.
    emit app.getDMManager()->cleared();

    app.sendAppEvent(kydAppEventLoading);
    EXPECT_FALSE(bar.isEnabled());
    app.sendAppEvent(kydAppEventLoadTakenOver);
    EXPECT_TRUE(bar.isEnabled());
    EXPECT_EQ(columns(), QStringList{QStringLiteral("Mass")});

    // Added between two loads, to show that the second one does not fill the columns again and so
    // keeps a user's choice.
    addComponentWith(app, "Supplier");
    app.sendAppEvent(kydAppEventBusy);
    EXPECT_FALSE(bar.isEnabled());
    app.sendAppEvent(kydAppEventLeftBusy);
    EXPECT_TRUE(bar.isEnabled());
    app.sendAppEvent(kydAppEventLoadTakenOver);
    EXPECT_EQ(columns(), QStringList{QStringLiteral("Mass")}) << "a second load keeps the first load's columns";

    // Clearing empties the columns and makes the next load count as a first one. Both components
    // are still in the database, so that load brings in both names.
    emit app.getDMManager()->cleared();
    EXPECT_TRUE(columns().isEmpty());
    // The settings are replaced by ones that belong to no application, not just emptied of
    // columns.
    EXPECT_EQ(app.getIllustrateExportSettings().getApplication(), nullptr);
    app.sendAppEvent(kydAppEventLoadTakenOver);
    EXPECT_EQ(columns(), (QStringList{QStringLiteral("Mass"), QStringLiteral("Supplier")}));
}

TEST_F(GuiIllustrateWorkflow, OnlyTheNormalVisibleSpaceLeavesTheExportPanelEnabled)
{
    oxDMRenderer& renderer = *application().getDMRenderer();
    // The panel is made before the space changes, so this covers the signal; the late panel's test
    // covers reading the state when it is made.
    KydExportSettingsPanel* panel = toolBar().getExportSettingsPanel();
    renderer.setVisibleSpace(oxDMRenderer::HiddenSpace);
    EXPECT_FALSE(panel->isEnabled());
    renderer.setVisibleSpace(oxDMRenderer::NormalSpace);
    EXPECT_TRUE(panel->isEnabled());
}

TEST_F(GuiIllustrateWorkflow, AnActiveViewEnablesTheBar)
{
    application().sendAppEvent(kydAppEventBusy);
    // Looks at the bar's own state apart from its parent's, here and at the end.
    ASSERT_FALSE(toolBar().isEnabledTo(toolBar().parentWidget()));
    // No event for leaving the busy state is sent, so the new active view alone must enable the
    // bar again.
    setViews({QStringLiteral("Front")});
    EXPECT_TRUE(toolBar().isEnabledTo(toolBar().parentWidget()));
}

} // namespace
} // namespace kyd::test
