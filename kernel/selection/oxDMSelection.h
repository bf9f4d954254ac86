#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include <QtCore/QObject>
#include <QtCore/Qt>

#include <vector>

namespace kyd {

class oxDMIApplication;

// The one selection of the application: the selected instances, sorted.
// The application embeds it; its selected state is bit value 4 of the
// application's per-instance state words.
class KYD_KERNEL_API oxDMSelection : public QObject {
    Q_OBJECT
public:
    oxDMSelection();
    ~oxDMSelection() override;

    // Once; later calls change nothing.
    void setApplication(oxDMIApplication* application);
    oxDMIApplication* getApplication() const { return mApplication; }

    const std::vector<oxDMInstanceId>& getInstances() const { return mInstances; }
    bool isEmpty() const { return mInstances.empty(); }
    // Empties the selection and clears the selected state of every instance.
    void clearSelection();
    // Replaces the selection by the instances, in the selected state bits too.
    void setSelectionInstances(const std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers modifiers, bool notify,
                               bool picking);

    // Consulted by the view's pick handlers; off while a touch gesture runs.
    void setPickingEnabled(bool enabled) { mPickingEnabled = enabled; }
    bool isPickingEnabled() const { return mPickingEnabled; }

signals:
    void changed();

private:
    oxDMIApplication* mApplication = nullptr;
    std::vector<oxDMInstanceId> mInstances;
    bool mPickingEnabled = true;
};

} // namespace kyd
