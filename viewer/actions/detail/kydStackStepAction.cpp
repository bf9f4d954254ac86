/*
 * Ties one action to one direction of an undo stack: index changes refresh the enabled state, and
 * a trigger checks that state, the application's status and the stack before moving.
 */
#include "viewer/actions/detail/kydStackStepAction.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtWidgets/QUndoStack>

namespace kyd {

kydStackStepAction::kydStackStepAction(const QString& name, const QString& text, const QIcon& icon,
                                       oxDMIApplication* application, QUndoStack* stack, Way way)
    : kydAction(name, text), mStack(stack), mApplication(application), mWay(way)
{
    setIcon(icon);
    // A null stack is accepted: nothing is connected and canStep() stays false, so the action
    // starts disabled.
    if (mStack)
        connect(mStack, &QUndoStack::indexChanged, this, &kydStackStepAction::onIndexChanged);
    syncWithStack();
    connect(this, &QAction::triggered, this, &kydStackStepAction::onTriggered);
}

bool kydStackStepAction::canStep() const
{
    return mStack && (mWay == Way::Back ? mStack->canUndo() : mStack->canRedo());
}

void kydStackStepAction::syncWithStack()
{
    setEnabled(canStep());
}

void kydStackStepAction::onIndexChanged(int)
{
    syncWithStack();
}

void kydStackStepAction::onTriggered()
{
    // A step taken under a running load or save would edit what the work is
    // reading or writing.
    if (!isEnabled() || (mApplication && !(mApplication->getApplicationStatus() == AppStatus())))
        return;
    // The enabled flag can be switched from outside, so the stack itself is asked again.
    if (!canStep())
        return;
    if (mWay == Way::Back)
        mStack->undo();
    else
        mStack->redo();
}

} // namespace kyd
