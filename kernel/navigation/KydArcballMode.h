#pragma once

#include "kernel/kydKernelApi.h"

#include "glview/camera/oxGenericCameraController.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>

namespace kyd {

class oxDMIApplication;

// Orbits the camera about a centre of interest without rolling it against
// the model's up axis, pans and translates camera and centre together, and
// zooms by distance (perspective) or frustum size (orthographic). Animated
// moves belong to the navigation manager, which also sets the centre.
class KYD_KERNEL_API KydArcballMode : public QObject, public ox::oxGenericCameraController::CameraMode {
    Q_OBJECT
public:
    using MoveDelta = ox::oxGenericCameraController::MoveDelta;

    explicit KydArcballMode(oxDMIApplication* application);
    ~KydArcballMode() override;

    bool updateMovements(int) override { return false; }
    void moveToFrame(const Wm4::Vector3<float>&, const Wm4::Vector3<float>&, const Wm4::Vector3<float>&,
                     const Wm4::Vector3<float>&, int) override
    {
    }
    void moveToFrame(const Wm4::Vector3<float>&, const Wm4::Vector3<float>&, int) override {}
    void setEnabled(bool enabled) override { mEnabled = enabled; }
    void setCameraNode(ox::oxCameraNode* node) override { mCameraNode = node; }
    // True when the camera moved; nothing while disabled, without a node or
    // without a scene.
    bool setDeltaInputs(const MoveDelta& delta) override;

    virtual void moveToCenterOfInterest(const Wm4::Vector3<float>&, int, bool) {}
    virtual bool hasMoved() const { return mMoved; }
    virtual void setHasMoved(bool moved) { mMoved = moved; }

    bool isEnabled() const { return mEnabled; }
    const Wm4::Vector3<float>& getTargetCOI() const { return mCenterOfInterest; }
    void setTargetCOI(const Wm4::Vector3<float>& centre) { mCenterOfInterest = centre; }
    // Looks, in a 500 ms move, at the point that far along the ray under the
    // cursor; nothing while the cursor is outside the view.
    void setTargetCOIOnBackground(float depth);

protected:
    void pan(float horizontal, float vertical);

private:
    // False, and nothing changed, where the turn leaves no horizontal right
    // vector to build the axes from (looking straight along the up axis).
    bool orbit(const MoveDelta& delta, Wm4::Vector3<float>& d, Wm4::Vector3<float>& u, Wm4::Vector3<float>& r);
    bool zoom(const MoveDelta& delta, const Wm4::Vector3<float>& d, float sceneRadius);

    bool mEnabled = false;
    oxDMIApplication* mApplication;
    ox::oxCameraNode* mCameraNode = nullptr;
    bool mMoved = false;
    Wm4::Vector3<float> mCameraLocation{0.0f, -1.0f, 0.0f};
    Wm4::Vector3<float> mCenterOfInterest{0.0f, 0.0f, 0.0f};
};

} // namespace kyd
