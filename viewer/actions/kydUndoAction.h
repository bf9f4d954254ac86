#pragma once

#include "viewer/actions/detail/kydStackStepAction.h"

namespace kyd {

// Undoes the last step of the stack (Ctrl+Z).
class KYD_VIEWER_API kydUndoAction : public kydStackStepAction {
    Q_OBJECT
public:
    kydUndoAction(oxDMIApplication* application, QUndoStack* stack);
};

} // namespace kyd
