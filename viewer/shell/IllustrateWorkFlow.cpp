#include "viewer/shell/IllustrateWorkFlow.h"

#include "viewer/mainwindow/KydPanel.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/widgets/kydMenuIcon.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeySequence>

namespace kyd {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("IllustrateWorkFlow", text);
}

struct FileActionRow {
    const char* name;
    const char* text;
    const char* tip;
    const char* shortcut;
    const char* icon;
    const char* hoverIcon;
};

// The pictures are spelt out whole so that a missing one is caught by the
// resource check over the sources.
const FileActionRow kRows[] = {
    {"New", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "New"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Create a new empty document"), "Ctrl+N", ":/menu/menu/newProject.png",
     ":/menu/menu/newProject_hover.png"},
    {"Open", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Open"), QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Open a file"),
     "Ctrl+O", ":/menu/menu/open.png", ":/menu/menu/open_hover.png"},
    {"Import", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Import"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Open and add a file"), "Ctrl+Shift+O", ":/menu/menu/import.png",
     ":/menu/menu/import_hover.png"},
    {"Save", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save a document"), "Ctrl+S", ":/menu/menu/save.png",
     ":/menu/menu/save_hover.png"},
    {"PanelVisibilityAction", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Editon panel"), nullptr, nullptr,
     ":/menu/menu/panel.png", ":/menu/menu/panel_hover.png"},
    {"Save as", QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save as"),
     QT_TRANSLATE_NOOP("IllustrateWorkFlow", "Save a document as"), "Ctrl+Shift+S", nullptr, nullptr},
};
static_assert(std::size(kRows) == IllustrateWorkFlow::kActionCount);

} // namespace

IllustrateWorkFlow::IllustrateWorkFlow(ViewerApp* controller) : mController(controller)
{
    createActions();
    if (PluginManager* app = mController ? mController->getPluginManager() : nullptr)
        (void)app->registerAppEventListener(this);
}

IllustrateWorkFlow::~IllustrateWorkFlow()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    if (app)
        (void)app->unregisterAppEventListener(this);
    kydActionManager* manager = app ? app->getActionManager() : nullptr;
    QWidget* window = app ? app->getMainWindow() : nullptr;
    for (kydAction* action : mActions) {
        if (window)
            window->removeAction(action);
        // A refused twin must not take the registered action's entry along.
        if (manager && manager->getActionByName(action->getActionStdName()) == action)
            manager->removeAction(action);
        delete action;
    }
}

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
        if (window)
            window->addAction(action);
        if (manager)
            (void)manager->addAction(action);
        action->setEnabled(true);
        mActions[i] = action;
    }
    if (!mController)
        return;
    connect(mActions[0], &QAction::triggered, mController, &ViewerApp::resetDocument);
    connect(mActions[1], &QAction::triggered, mController, &ViewerApp::loadDocument);
    connect(mActions[2], &QAction::triggered, mController, &ViewerApp::addDocument);
    connect(mActions[3], &QAction::triggered, mController, &ViewerApp::saveDocument);
    connect(mActions[4], &QAction::triggered, this, &IllustrateWorkFlow::onPanelAction);
    connect(mActions[5], &QAction::triggered, mController, &ViewerApp::saveAsDocument);
}

void IllustrateWorkFlow::onAppEvent(kydAppEvent event)
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    if (event != kydAppEventStatusChanged || !app)
        return;
    const bool enabled = app->getApplicationStatus() == AppStatus();
    for (kydAction* action : mActions)
        action->setEnabled(enabled);
    if (kydActionManager* manager = app->getActionManager())
        if (kydAction* hide = manager->getActionByName(QStringLiteral("QuickHideAction")))
            hide->setEnabled(enabled);
}

void IllustrateWorkFlow::onPanelAction()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    MainWidget* window = app ? app->getMainWidget() : nullptr;
    if (KydPanel* panel = window ? window->getKydPanel() : nullptr)
        window->setPanelVisible(panel->isHidden());
}

} // namespace kyd
