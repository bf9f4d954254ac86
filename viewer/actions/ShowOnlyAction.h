#pragma once

#include "viewer/actions/detail/kydInstanceListAction.h"

namespace kyd {

// Hides every other leaf and shows the given instances, as one undo step.
// The given list stays, and the selection is left alone.
class KYD_VIEWER_API ShowOnlyAction : public kydInstanceListAction {
    Q_OBJECT
public:
    explicit ShowOnlyAction(ViewerApp* controller);

public slots:
    void onTriggered();
};

} // namespace kyd
