/*
 * Gives commands a fixed name and neutral defaults: resetting does nothing and no state is saved
 * unless a subclass overrides the virtual methods.
 */
#include "kernel/application/kydAction.h"

namespace kyd {

kydAction::kydAction(const QString& stdName, const QString& guiName) : QAction(guiName, nullptr), mStdName(stdName)
{
    setShortcutContext(Qt::ApplicationShortcut);
}

kydAction::~kydAction() = default;

void kydAction::reset()
{}

bool kydAction::shouldBeSavedInProject() const
{
    return false;
}

QString kydAction::stateToString() const
{
    return QString();
}

void kydAction::setStateFromString(const QString&)
{}

bool kydAction::setStateVisualizationMap(const StateVisualizationMap& map)
{
    mStateVisualization.clear();
    if (map.isEmpty())
        return false;
    // Map keys are unique, so two keys within 0 and 1 are exactly both states. The unsigned cast
    // turns -1 into 4294967295, so one comparison also refuses negative keys.
    if (map.size() == 2 && isCheckable()) {
        // Checked and unchecked are the only states of a checkable action.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (unsigned(it.key()) > 1u)
                return false;
    }
    mStateVisualization = map;
    return true;
}

} // namespace kyd
