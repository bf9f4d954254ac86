/*
 * Turns the arrow keys and Delete into calls that depend on the viewer's state at the key press.
 * The arrow classes only supply a key code; KeyboardAction checks tree and focus before passing it
 * to navigateWithKey. KeyDeleteAction holds no visibility logic and triggers another action found
 * by name. A missing object at any step ends the trigger without effect.
 */
#include "viewer/actions/KeyboardActions.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>

namespace kyd {

KeyboardAction::KeyboardAction(oxDMIApplication* app, int key) : mKey(key), mApplication(app)
{
    setShortcut(QKeySequence(key));
    connect(this, &QAction::triggered, this, &KeyboardAction::onTriggered);
}

void KeyboardAction::onTriggered()
{
    auto* window = mApplication ? dynamic_cast<MainWidget*>(mApplication->getGUI()) : nullptr;
    SceneGraphTreeWidget* tree = window ? window->getSceneGraphTreeWidget() : nullptr;
    if (!tree || !tree->isEnabled())
        return;
    QWidget* focus = QApplication::focusWidget();
    // window cannot be null here: a null window would have left tree null and returned above.
    QWidget* view = window->get3DView();
    // isAncestorOf is false for the widget itself, so focus on the view needs its own comparison
    // beside focus on one of its children.
    const bool viewHasFocus = focus && view && (focus == view || view->isAncestorOf(focus));
    if (tree->treeHasFocus() || viewHasFocus)
        tree->navigateWithKey(mKey);
}

KeyUpAction::KeyUpAction(oxDMIApplication* app) : KeyboardAction(app, Qt::Key_Up) {}

KeyDownAction::KeyDownAction(oxDMIApplication* app) : KeyboardAction(app, Qt::Key_Down) {}

KeyLeftAction::KeyLeftAction(oxDMIApplication* app) : KeyboardAction(app, Qt::Key_Left) {}

KeyRightAction::KeyRightAction(oxDMIApplication* app) : KeyboardAction(app, Qt::Key_Right) {}

KeyDeleteAction::KeyDeleteAction(oxDMIApplication* app) : mApplication(app)
{
    setShortcut(QKeySequence(Qt::Key_Delete));
    connect(this, &QAction::triggered, this, &KeyDeleteAction::onTriggered);
}

void KeyDeleteAction::onTriggered()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
    if (!renderer || !actions)
        return;
    const char* name = nullptr;
    switch (renderer->getVisibleSpace()) {
    case oxDMRenderer::NormalSpace: name = "QuickHideAction"; break;
    case oxDMRenderer::HiddenSpace: name = "ShowAction"; break;
    case oxDMRenderer::GhostSpace: name = "UnghostAction"; break;
    // Any other space leaves Delete without effect, so name is never null at the lookup below.
    default: return;
    }
    // These names must stay equal to the ones the actions register under; an unknown name makes
    // the key do nothing.
    if (kydAction* action = actions->getActionByName(QString::fromLatin1(name)))
        action->trigger();
}

} // namespace kyd
