#pragma once

#include "viewer/actions/detail/kydInstanceListAction.h"

namespace kyd {

// Hides the given instances or the selection in one undo step and empties the selection.
class KYD_VIEWER_API QuickHideAction : public kydInstanceListAction {
    Q_OBJECT
public:
    explicit QuickHideAction(ViewerApp* controller);

public slots:
    void onTriggered();
};

} // namespace kyd
