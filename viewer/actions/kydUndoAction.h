#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

class QUndoStack;

namespace kyd {

class oxDMIApplication;

// Undoes the last step of the stack; enabled only when there is one, and
// inert while the application is busy.
class KYD_VIEWER_API kydUndoAction : public kydAction {
    Q_OBJECT
public:
    kydUndoAction(oxDMIApplication* application, QUndoStack* stack);

    // Enabled exactly when the stack has a step to undo; for whoever has
    // switched every action on or off meanwhile.
    void syncWithStack();

public slots:
    void onIndexChanged(int index);
    void onTriggered();

private:
    QUndoStack* mStack;
    oxDMIApplication* mApplication;
};

} // namespace kyd
