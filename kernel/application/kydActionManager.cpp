/*
 * Keeps the actions in a map keyed by standard name and mirrors additions and removals to the main
 * window when there is one. getActionsState and setActionsState form a pair: the list written by
 * the first is what the second restores.
 */
#include "kernel/application/kydActionManager.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

namespace kyd {

kydActionManager::kydActionManager(oxDMIApplication* application) : mApplication(application)
{}

kydActionManager::~kydActionManager() = default;

bool kydActionManager::addAction(kydAction* action)
{
    // A second action under a taken name is refused, so the first one stays registered.
    if (!action || mActions.contains(action->getActionStdName()))
        return false;
    mActions.insert(action->getActionStdName(), action);
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->addAction(action);
    return true;
}

void kydActionManager::removeAction(kydAction* action)
{
    if (!action)
        return;
    const auto it = mActions.find(action->getActionStdName());
    if (it == mActions.end())
        return;
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->removeAction(it.value());
    // Erased last, because the iterator is still read for the window above.
    mActions.erase(it);
}

kydAction* kydActionManager::getActionByName(const QString& name) const
{
    return mActions.value(name, nullptr);
}

void kydActionManager::setEnabled(bool enabled)
{
    for (kydAction* action : mActions)
        action->setEnabled(enabled);
}

void kydActionManager::resetActionsStates()
{
    for (kydAction* action : mActions)
        action->reset();
}

kydActionManager::ActionStates kydActionManager::getActionsState()
{
    ActionStates states;
    // The map iterates in key order, so the list comes out sorted by name.
    for (auto it = mActions.constBegin(); it != mActions.constEnd(); ++it)
        if (it.value()->shouldBeSavedInProject())
            states.append(qMakePair(it.key(), it.value()->stateToString()));
    return states;
}

void kydActionManager::setActionsState(const ActionStates& states)
{
    // Resetting first brings actions that are absent from the list back to their initial state.
    resetActionsStates();
    for (const auto& state : states) {
        kydAction* action = mActions.value(state.first, nullptr);
        // Names without a registered action, and actions that no longer save their state, are
        // skipped.
        if (action && action->shouldBeSavedInProject())
            action->setStateFromString(state.second);
    }
}

} // namespace kyd
