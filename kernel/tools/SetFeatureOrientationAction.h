#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydAction.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace kyd {

class oxDMIApplication;

// The checkable action that puts the 3D manipulator on a geometric feature:
// while checked, the selected geometries show their features, and the one
// the user picks (a point with its normal, a straight edge, an arc) becomes
// the gizmo's custom frame, origin on the feature and Z along its axis.
// Validating can then set the selection's pivot there, or hand over to the
// GUI's "SetWorldOrientationAction". Guides the user through toasts whose
// buttons call the slots below. GUI thread only.
class KYD_KERNEL_API SetFeatureOrientationAction : public kydAction {
    Q_OBJECT
public:
    enum STEP : int32_t { Picking = 0, Validated = 1 };

    explicit SetFeatureOrientationAction(oxDMIApplication* application);
    ~SetFeatureOrientationAction() override;

    // Every change of step starts the feature extraction over.
    void setStep(STEP step);
    STEP getStep() const { return mStep; }
    const Wm4::Vector3<float>& getAxis() const { return mAxis; }
    const Wm4::Vector3<float>& getPosition() const { return mPosition; }

    void reset() override;
    bool shouldBeSavedInProject() const override;
    QString stateToString() const override;
    void setStateFromString(const QString& state) override;

public slots:
    void onTriggered();
    void resetStep();
    void onCancelAction();
    void onValidButton();
    void onValidSetWorldButton();
    void onSelectionChanged();
    void onFeatureChanged();

private:
    void clearAllFeatures();
    void showToast(const QString& text, const QString& button, const char* slot);
    // The GUI's action, when it exists and is checked.
    kydAction* checkedWorldOrientationAction() const;

    oxDMIApplication* mApplication;
    Wm4::Vector3<float> mAxis = Wm4::Vector3<float>::UNIT_Z;
    Wm4::Vector3<float> mFirstAxis = Wm4::Vector3<float>::UNIT_X;
    Wm4::Vector3<float> mSecondAxis = Wm4::Vector3<float>::UNIT_Y;
    Wm4::Vector3<float> mPosition = Wm4::Vector3<float>::ZERO;
    STEP mStep = Picking;
};

} // namespace kyd
