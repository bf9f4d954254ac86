#include "viewer/widgets/ActionButton.h"

#include "kernel/application/kydAction.h"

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

void ActionButton::onClicked()
{
    mAction->trigger();
}

void ActionButton::updateIcon()
{
    const kydAction::StateVisualizationMap& states = mAction->getStateVisualizationMap();
    const auto it = states.constFind(mAction->isChecked() ? 1 : 0);
    if (it != states.constEnd())
        setIcon(it->second);
}

} // namespace kyd
