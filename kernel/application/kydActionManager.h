#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace kyd {

class kydAction;
class oxDMIApplication;

// The application's actions by standard name. It attaches them to the main
// window for their shortcuts and saves and restores the states that belong
// to the project. It does not own them.
class KYD_KERNEL_API kydActionManager {
public:
    // (standard name, state text) in name order.
    using ActionStates = QList<QPair<QString, QString>>;

    explicit kydActionManager(oxDMIApplication* application);
    ~kydActionManager();
    kydActionManager(const kydActionManager&) = delete;
    kydActionManager& operator=(const kydActionManager&) = delete;

    // False for null and for a name taken already.
    bool addAction(kydAction* action);
    void removeAction(kydAction* action);
    kydAction* getActionByName(const QString& name) const;
    void setEnabled(bool enabled);
    void resetActionsStates();
    ActionStates getActionsState();
    // Resets every action, then restores the named ones saved in projects.
    void setActionsState(const ActionStates& states);

private:
    QMap<QString, kydAction*> mActions;
    oxDMIApplication* mApplication;
};

} // namespace kyd
