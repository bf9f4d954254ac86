#pragma once

#include "viewer/actions/detail/kydInstanceListAction.h"

namespace kyd {

// Ghosts the given instances or the selection in one undo step and empties the selection.
class KYD_VIEWER_API QuickGhostAction : public kydInstanceListAction {
    Q_OBJECT
public:
    explicit QuickGhostAction(ViewerApp* controller);

public slots:
    void onTriggered();
};

} // namespace kyd
