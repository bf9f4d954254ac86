#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>

#include <cstdint>

namespace kyd {

class oxDMIApplication;

// The manager of the 3D manipulator: its reference frame mode and pivot
// mode. The GUI creates it and hands it to the application, which deletes it.
class KYD_KERNEL_API GizmoManager : public QObject {
    Q_OBJECT
public:
    enum tFrameMode : int32_t { Local = 0, World = 1, Auto = 2, View = 3, Feature = 4 };

    explicit GizmoManager(oxDMIApplication* application);
    ~GizmoManager() override;

    oxDMIApplication* getApplication() const { return mApplication; }
    tFrameMode getCurrentFrameMode() const { return mFrameMode; }
    bool currentFrameLocked() const { return mFrameLocked; }
    // A plain flag, read by the feature-orientation action.
    bool isPivotMode() const { return mPivotMode; }
    void setPivotMode(bool pivotMode) { mPivotMode = pivotMode; }

private:
    oxDMIApplication* mApplication;
    bool mFrameLocked = false;
    tFrameMode mFrameMode = World;
    bool mPivotMode = false;
};

} // namespace kyd
