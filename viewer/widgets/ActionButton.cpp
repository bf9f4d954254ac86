/*
 * Draws the icon of an action's current state and passes clicks on to it. A click may first move
 * the action's stored state, then triggers it; the action's triggered signal brings control back
 * to updateIcon, which looks the state up in the action's map. A state without an entry leaves the
 * old icon in place.
 */
#include "viewer/widgets/ActionButton.h"

#include "kernel/application/kydAction.h"

#include <iterator>

namespace kyd {

ActionButton::ActionButton(kydAction* action, QWidget* parent) : QPushButton(parent), mAction(action)
{
    connect(mAction, &QAction::triggered, this, &ActionButton::updateIcon);
    connect(this, &QPushButton::clicked, this, &ActionButton::onClicked);
    setFixedSize(32, 32);
    setIconSize(QSize(24, 24));
    setProperty("class", QStringLiteral("flatButton"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(mAction->toolTip());
    updateIcon();
}

int ActionButton::currentState() const
{
    if (mAction->isCheckable())
        return mAction->isChecked() ? 1 : 0;
    bool numeric = false;
    const int state = mAction->data().toInt(&numeric);
    return numeric ? state : 0;
}

void ActionButton::onClicked()
{
    const kydAction::StateVisualizationMap& states = mAction->getStateVisualizationMap();
    // A disabled action ignores the trigger: its state must not move either.
    if (!mAction->isCheckable() && states.size() > 1 && mAction->isEnabled()) {
        auto next = states.constFind(currentState());
        // With states 0, 1 and 2 in the map, 1 moves to 2 and 2 wraps to 0; a state not in the map
        // restarts at the first. The data must be set before the trigger, since the slots the
        // trigger runs read it.
        next = next == states.constEnd() || std::next(next) == states.constEnd() ? states.constBegin() : std::next(next);
        mAction->setData(next.key());
    }
    mAction->trigger();
}

void ActionButton::updateIcon()
{
    const kydAction::StateVisualizationMap& states = mAction->getStateVisualizationMap();
    const auto it = states.constFind(currentState());
    if (it != states.constEnd())
        setIcon(it->second);
}

} // namespace kyd
