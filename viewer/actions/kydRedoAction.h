#pragma once

#include "viewer/actions/detail/kydStackStepAction.h"

namespace kyd {

// Redoes the step undone last; the main window gives it its shortcut.
class KYD_VIEWER_API kydRedoAction : public kydStackStepAction {
    Q_OBJECT
public:
    kydRedoAction(oxDMIApplication* application, QUndoStack* stack);
};

} // namespace kyd
