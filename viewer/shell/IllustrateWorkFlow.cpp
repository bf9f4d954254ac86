/*
 * Creates the document actions and the side column of the main window, and switches them on and
 * off with the application's status. The constructor makes the actions, then the widgets, and
 * registers for application events last. A status change then reaches onAppEvent(), which
 * separates editing, allowed only in the default status, from camera movement, also allowed during
 * an export. The scene tree is borrowed from the main window, and the destructor hands it back
 * before it deletes the splitter.
 */
#include "viewer/shell/IllustrateWorkFlow.h"

#include "viewer/illustrate/ExportManagerInterface.h"
#include "viewer/illustrate/IllustrationViewWidget.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/mainwindow/KydPanel.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationManager.h"
#include "viewer/widgets/kydMenuIcon.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QKeySequence>
#include <QtWidgets/QSplitter>

namespace kyd {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks of the table. Those only mark the
// strings for extraction; the lookup happens here, and an unknown pair returns the source text.
QString translated(const char* text)
{
    return QCoreApplication::translate("IllustrateWorkFlow", text);
}

// One action as plain data. A null tip, shortcut or icon means that the action goes without it.
struct FileActionRow {
    const char* name;
    const char* text;
    // Untranslated source text, passed through translated() when the action is made.
    const char* tip;
    const char* shortcut;
    const char* icon;
    // Read only when icon is set.
    const char* hoverIcon;
};

// Indexes both kRows and mActions, so the order here must be the order of the rows: Enrichment is
// 3 and the fourth row is "MetadataEnrichment". Swapping two rows alone would connect their
// actions to each other's handlers, and the compiler would not notice.
enum ActionIndex : size_t { New, Open, Import, Enrichment, Export, Save, Panel, SaveAs };

// The pictures are spelt out whole so that a missing one is caught by the
// resource check over the sources. Enrichment borrows the import pictures.
const FileActionRow kRows[] = {
    {"New", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "New"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Create a new empty document"), "Ctrl+N", ":/menu/menu/newProject.png",
     ":/menu/menu/newProject_hover.png"},
    {"Open", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Open"), QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Open a file"),
     "Ctrl+O", ":/menu/menu/open.png", ":/menu/menu/open_hover.png"},
    {"Import", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Import"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Open and add a file"), "Ctrl+Shift+O", ":/menu/menu/import.png",
     ":/menu/menu/import_hover.png"},
    {"MetadataEnrichment", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Metadata enrichment"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Enrichs metadata"), "Ctrl+E", ":/menu/menu/import.png",
     ":/menu/menu/import_hover.png"},
    {"Export", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Export"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Export file"), nullptr, ":/menu/menu/export.png",
     ":/menu/menu/export_hover.png"},
    {"Save", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save a document"), "Ctrl+S", ":/menu/menu/save.png",
     ":/menu/menu/save_hover.png"},
    {"PanelVisibilityAction", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Edition panel"), nullptr, nullptr,
     ":/menu/menu/panel.png", ":/menu/menu/panel_hover.png"},
    {"Save as", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save as"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save a document as"), "Ctrl+Shift+S", nullptr, nullptr},
};
// createActions() writes one mActions entry per row, so a row added without raising kActionCount
// stops the build here. Only the count is checked, not the order.
static_assert(std::size(kRows) == IllustrateWorkFlow::kActionCount);

// The scene tree is the main window's; the workflow only places it.
QWidget* sceneTreeOf(QWidget* window)
{
    // The search goes through all descendants, so it finds the tree under the main window and, in
    // the destructor, under the splitter.
    return window ? window->findChild<QWidget*>(QStringLiteral("SceneGraphTreeWidget")) : nullptr;
}

} // namespace

IllustrateWorkFlow::IllustrateWorkFlow(ViewerApp* controller) : mController(controller)
{
    createActions();
    createWidgets();
    // Registered last because onAppEvent() uses every entry of mActions without a null test.
    if (PluginManager* app = mController ? mController->getPluginManager() : nullptr)
        (void)app->registerAppEventListener(this);
}

// Reads the controller and, through it, the plugin manager, so both must outlive this object.
IllustrateWorkFlow::~IllustrateWorkFlow()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    QWidget* window = app ? app->getMainWindow() : nullptr;
    // Deleting the splitter must not take the main window's scene tree along.
    if (QWidget* tree = sceneTreeOf(mSplitter); tree && window)
        tree->setParent(window);
    // Unregistered before the actions go, so that no status event can reach a deleted one.
    if (app)
        (void)app->unregisterAppEventListener(this);
    kydActionManager* manager = app ? app->getActionManager() : nullptr;
    // Names each ActionIndex value; a new action has to be added here too, or it is neither
    // unregistered nor deleted.
    for (size_t index : {New, Open, Import, Enrichment, Save, Panel, Export, SaveAs}) {
        kydAction* action = mActions[index];
        if (window)
            window->removeAction(action);
        // A refused twin must not take the registered action's entry along.
        if (manager && manager->getActionByName(action->getActionStdName()) == action)
            manager->removeAction(action);
        // The actions were created without a parent, so this is where they are freed, after the
        // window and the manager have let go of them.
        delete action;
    }
    // The tool bar is a child of the splitter. Deleted first, it leaves the splitter's children;
    // the other way round the splitter would take it along.
    delete mToolBar;
    delete mSplitter;
    delete mViewList;
}

// Makes every action even without a controller; only the connections that need one are then left
// out.
void IllustrateWorkFlow::createActions()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    kydActionManager* manager = app ? app->getActionManager() : nullptr;
    QWidget* window = app ? app->getMainWindow() : nullptr;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const FileActionRow& row = kRows[i];
        auto* action = new kydAction(QString::fromLatin1(row.name), translated(row.text));
        if (row.tip)
            action->setStatusTip(translated(row.tip));
        if (row.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        if (row.icon)
            action->setIcon(menuIcon(QString::fromLatin1(row.icon), QString::fromLatin1(row.hoverIcon)));
        // A shortcut works only once its action belongs to a widget; adding it to the main window
        // makes the keys work there without a menu.
        if (window)
            window->addAction(action);
        // A refusal is ignored and the action stays in mActions, which is why the destructor
        // checks whose entry it removes.
        if (manager)
            (void)manager->addAction(action);
        action->setEnabled(true);
        mActions[i] = action;
    }
    // These two go to this object's own slots, which test for the controller themselves, so they
    // are connected before the early return.
    connect(mActions[Export], &QAction::triggered, this, &IllustrateWorkFlow::exportDocument);
    connect(mActions[Panel], &QAction::triggered, this, &IllustrateWorkFlow::onPanelAction);
    if (!mController)
        return;
    connect(mActions[New], &QAction::triggered, mController, &ViewerApp::resetDocument);
    connect(mActions[Open], &QAction::triggered, mController, &ViewerApp::loadDocument);
    connect(mActions[Import], &QAction::triggered, mController, &ViewerApp::addDocument);
    connect(mActions[Enrichment], &QAction::triggered, mController, &ViewerApp::enrichMetadata);
    connect(mActions[Save], &QAction::triggered, mController, &ViewerApp::saveDocument);
    connect(mActions[SaveAs], &QAction::triggered, mController, &ViewerApp::saveAsDocument);
}

// Without a plugin manager nothing is created, so later code has to allow for a missing view list.
// Without a panel the widgets are made but placed in no layout.
void IllustrateWorkFlow::createWidgets()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    if (!app)
        return;
    // The cast gives null for a null window or one of another type, and the panel and the tree are
    // then treated as absent.
    auto* window = dynamic_cast<MainWidget*>(app->getMainWindow());
    KydPanel* panel = window ? window->getKydPanel() : nullptr;
    QWidget* tree = sceneTreeOf(window);

    mToolBar = new ToolBarWidget(mController);

    mViewList = new IllustrationViewWidget(mController);
    if (panel)
        panel->addLayoutWidget(mViewList, 0);

    // The splitter goes into the panel before the tree and the tool bar go
    // into it: each widget that changes parent is restyled with all it
    // holds, and filled first, the two were restyled once more with it.
    mSplitter = new QSplitter(Qt::Vertical);
    // The children are resized when the handle is released, not at every step of the drag.
    mSplitter->setOpaqueResize(false);
    if (panel)
        panel->addLayoutWidget(mSplitter, 1);
    if (tree) {
        // Takes the tree away from its former parent. Added first, it gets index 0, which the
        // calls below rely on.
        mSplitter->addWidget(tree);
        mSplitter->setCollapsible(0, false);
    }
    mSplitter->addWidget(mToolBar);
    // The index is looked up because it is 1 with a tree and 0 without.
    mSplitter->setCollapsible(mSplitter->indexOf(mToolBar), false);
    // A change of parent hides a widget, so the tree has to be shown again.
    if (tree)
        tree->show();
    // The tool panels hold rows of fields: they get the larger share of the
    // column, the tree the rest, and the user moves the handle between them.
    // Every panel fits one width, so that choosing another tool leaves the
    // column, and the 3D view beside it, where they are.
    mToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mToolBar->setMinimumWidth(kToolPanelWidth);
    // Shares are percentages: if the tool panel had 60, the tree would get 40 and the sizes below
    // would be 400 and 600.
    const int treeShare = tree ? 100 - kToolPanelShare : 0;
    if (tree)
        mSplitter->setStretchFactor(0, treeShare);
    mSplitter->setStretchFactor(mSplitter->indexOf(mToolBar), kToolPanelShare);
    // The splitter scales these sizes to the height it really has, so only their ratio counts.
    // They set the first split; the stretch factors above govern later resizing.
    mSplitter->setSizes(tree ? QList<int>{treeShare * 10, kToolPanelShare * 10} : QList<int>{kToolPanelShare * 10});
    if (panel)
        panel->updateWidgetState(KydPanel::Docked);
}

void IllustrateWorkFlow::setViewListEnabled(bool enabled)
{
    if (mViewList)
        mViewList->setEnabled(enabled);
}

void IllustrateWorkFlow::exportDocument()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    // A default-constructed AppStatus is the idle state. Testing it here also stops calls that do
    // not come through the disabled action.
    if (!app || app->getApplicationStatus() != AppStatus())
        return;
    if (ExportManagerInterface* exporter = mController->getExportManager())
        exporter->requestExport(false);
}

// In the default status both flags are true; in the export state only interactive is; in any other
// status neither is.
void IllustrateWorkFlow::onAppEvent(kydAppEvent event)
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    if (event != kydAppEventStatusChanged || !app)
        return;
    const AppStatus status = app->getApplicationStatus();
    const bool enabled = status == AppStatus();
    // An export preview keeps the camera: the user frames what is exported.
    const bool interactive = enabled || status.type == AppStatusExportState;
    for (kydAction* action : mActions)
        action->setEnabled(enabled);
    setViewListEnabled(enabled);
    // This action is not one of mActions, so it is looked up by name each time and skipped when
    // not registered.
    if (kydActionManager* manager = app->getActionManager())
        if (kydAction* hide = manager->getActionByName(QStringLiteral("QuickHideAction")))
            hide->setEnabled(enabled);
    if (MainWidget* window = app->getMainWidget())
        if (Q3DWnd* view = window->get3DWnd())
            view->setMouseInteractionEnabled(interactive);
    // The controller needs no test: app was obtained through it and is not null here.
    mController->setNavigationEnabled(interactive);
    if (TransformationManager* transformations = mController->getTransformationManager())
        transformations->setUserTransformEnabled(enabled);
}

void IllustrateWorkFlow::onPanelAction()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    MainWidget* window = app ? app->getMainWidget() : nullptr;
    // Toggles the panel. isHidden() reports the panel's own hidden state, so a panel that is
    // invisible only because its window is not shown does not count as hidden.
    if (KydPanel* panel = window ? window->getKydPanel() : nullptr)
        window->setPanelVisible(panel->isHidden());
}

} // namespace kyd
