#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QPushButton>

namespace kyd {

class kydAction;

// A square flat button for one action, showing the icon of the action's
// current state. It follows the action through triggers only: a state set
// without a trigger shows at the next one.
class KYD_VIEWER_API ActionButton : public QPushButton {
    Q_OBJECT
public:
    // The action must outlive the button.
    ActionButton(kydAction* action, QWidget* parent);

private slots:
    void onClicked();
    void updateIcon();

private:
    kydAction* mAction;
};

} // namespace kyd
