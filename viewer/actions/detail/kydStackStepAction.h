#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

class QUndoStack;

namespace kyd {

class oxDMIApplication;

// One step along the undo stack, back or forth; enabled only when the stack
// has a step that way, and inert while the application is busy.
class KYD_VIEWER_API kydStackStepAction : public kydAction {
    Q_OBJECT
public:
    // Enabled exactly when the stack has a step this way; for whoever has
    // switched every action on or off meanwhile.
    void syncWithStack();

public slots:
    void onIndexChanged(int index);
    void onTriggered();

protected:
    enum class Way { Back, Forth };
    kydStackStepAction(const QString& name, const QString& text, const QIcon& icon, oxDMIApplication* application,
                       QUndoStack* stack, Way way);

private:
    bool canStep() const;

    QUndoStack* mStack;
    oxDMIApplication* mApplication;
    Way mWay;
};

} // namespace kyd
