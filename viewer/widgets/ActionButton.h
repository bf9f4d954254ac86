#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QPushButton>

namespace kyd {

class kydAction;

// A square flat button for one action, showing the icon of the action's
// current state. It follows the action through triggers only: a state set
// without a trigger shows at the next one. A checkable action's state is its
// checked flag; an action of several states that is not checkable (the
// navigation mode) keeps its state in its data, and a click moves it on to
// the next state of its map before the trigger applies it.
class KYD_VIEWER_API ActionButton : public QPushButton {
    Q_OBJECT
public:
    // The action must outlive the button.
    ActionButton(kydAction* action, QWidget* parent);

private slots:
    void onClicked();
    void updateIcon();

private:
    int currentState() const;

    kydAction* mAction;
};

} // namespace kyd
