#pragma once

#include "viewer/actions/detail/kydInstanceListAction.h"

namespace kyd {

// Unghosts the given instances or the selection in one undo step and empties the selection.
class KYD_VIEWER_API UnghostAction : public kydInstanceListAction {
    Q_OBJECT
public:
    explicit UnghostAction(ViewerApp* controller);

public slots:
    void onTriggered();
};

} // namespace kyd
