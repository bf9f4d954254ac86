#pragma once

#include "viewer/actions/detail/kydInstanceListAction.h"

namespace kyd {

// Shows the given instances or the selection in one undo step and empties the selection.
class KYD_VIEWER_API ShowAction : public kydInstanceListAction {
    Q_OBJECT
public:
    explicit ShowAction(ViewerApp* controller);

public slots:
    void onTriggered();
};

} // namespace kyd
