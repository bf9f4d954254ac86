#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydResizeInterface.h"

#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/engine/oxCoreCameraFrame.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <list>
#include <memory>
#include <string>

class QGraphicsScene;
class QMouseEvent;
class QObject;

namespace Wm4 {
template <class Real>
class Matrix4;
}

namespace ox {
class oxBoundingVolume;
class oxCamera;
class oxCameraMovementListener;
class oxCameraNode;
class oxEngineInterface;
class oxGenericCameraController;
} // namespace ox

namespace kyd {

class KydArcballDevice;
class KydArcballMode;
class KydLaserSightDevice;
class KydGraphicsOrientation;
class KydLaserSightMode;
class ReferenceGraphicFrame;
class oxDMIApplication;

// The camera navigation of one 3D view: a generic camera controller on the
// engine's camera node with the "LaserSight" and "ArcBall" couples, the navigation mode, the
// projection and field of view, and the animated camera moves, which the
// engine advances by calling the manager every frame. Install the camera
// controller with priority 1 and the manager with priority 2, so that input
// moves the camera before a move is advanced. The manager owns the
// orientation cube and the reference axes over the view; the scene must
// outlive it. GUI thread only.
class KYD_KERNEL_API KydNavigationManager : public QObject,
                                            public kydResizeInterface,
                                            public ox::oxGenericControllerInterface {
    Q_OBJECT
public:
    enum NavigationMode { LaserSight = 0, ArcBall = 1, NoNavigation = 2, UnknownNavigation = 3 };

    // One animated move: from the camera's frame when it was started to the
    // frame to reach; elapsed in milliseconds.
    struct CameraMove {
        Wm4::Vector3<float> target{0.0f, 0.0f, 0.0f};
        int32_t duration = 0;
        float elapsed = 0.0f;
        ox::oxCoreCameraFrame from;
        ox::oxCoreCameraFrame to;
    };

    KydNavigationManager(oxDMIApplication* application, QGraphicsScene* scene, float translationSpeed,
                         float rotationSpeed);
    ~KydNavigationManager() override;

    // Needs the renderer's engine and its camera node; registers both couples and activates "ArcBall".
    void initializeNavigationManager();

    void setNavigationMode(NavigationMode mode, bool turnToCentreOfInterest);
    NavigationMode getNavigationMode() const;
    // An unknown name only changes the recorded name; an empty one leaves no
    // couple active and keeps the name.
    void setCurrentCouple(const std::string& name);
    void setNavigationEnabled(bool enabled);
    // Presses and releases of the other buttons than the left one; the right
    // button engages walk-through while it is held.
    void mousePressEvent(QMouseEvent* event);
    void mouseReleaseEvent(QMouseEvent* event);

    bool isOrthographicProjection() const;
    void setOrthographicProjection(bool orthographic);
    // Switches the camera's projection keeping the height shown at the depth
    // of the centre of interest; returns where the camera must go.
    Wm4::Vector3<float> refitCameraFrustum(ox::oxCamera* camera, bool toOrthographic);
    // The six bounds are used only for an orthographic camera.
    void setCameraFrustum(float rightMin, float rightMax, float upMin, float upMax, float near, float far,
                          bool perspective);
    void getCameraFrustum(float& rightMin, float& rightMax, float& upMin, float& upMax, float& near, float& far,
                          bool& perspective);
    float getPerspectiveFOV() const { return mPerspectiveFov; }
    // Takes effect at once on a perspective camera, at the next switch otherwise.
    void setPerspectiveFOV(float degrees);

    ox::oxGenericCameraController* getCameraController() const { return mCameraController.get(); }
    KydArcballDevice* getArcballDevice() const { return mArcballDevice.get(); }
    KydArcballMode* getArcballMode() const { return mArcballMode.get(); }
    KydLaserSightDevice* getLaserSightDevice() const { return mLaserSightDevice.get(); }
    KydLaserSightMode* getLaserSightMode() const { return mLaserSightMode.get(); }
    KydGraphicsOrientation* getGraphicsOrientationWidget() const { return mOrientation.get(); }
    ReferenceGraphicFrame* getReferenceGraphicFrame() const { return mReferenceFrame.get(); }
    // Turns the orientation cube's camera like the view's.
    void followCamera(const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                      const Wm4::Vector3<float>& right);
    void getCameraFrame(Wm4::Vector3<float>& direction, Wm4::Vector3<float>& up, Wm4::Vector3<float>& right) const;
    Wm4::Vector3<float> getCameraPosition();
    const Wm4::Matrix4<float>& getViewInverse() const;
    const Wm4::Vector3<float>& getTargetCoi() const;
    void installMovementListener(ox::oxCameraMovementListener* listener);
    void removeMovementListener(ox::oxCameraMovementListener* listener);

    float getSpeedFactor() const { return mSpeedFactor; }
    void setTranslationSpeed(float speed) { mTranslationSpeed = speed * mSpeedFactor; }
    float getTranslationSpeed() const { return mTranslationSpeed; }
    float getRotationSpeed() const { return mRotationSpeed; }

    // Animated moves; each replaces a running one, sets the centre of
    // interest and shows the target marker for 3.5 s.
    void moveToFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& direction,
                     const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right, int durationMs);
    void moveToFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& target, int durationMs);
    void moveToCenterOfInterest(const Wm4::Vector3<float>& point, int durationMs, bool keepDistance);
    // Frames the volume in a 500 ms move, keeping the view direction; no
    // move when the camera already frames it.
    void centerCamera(const ox::oxBoundingVolume& volume);
    bool isTargetCOIVisible() const { return mTargetVisible; }
    const QTimer& getTargetMarkerTimer() const { return mTargetTimer; }
    bool isMoving() const { return !mMoves.empty(); }
    const CameraMove& getCurrentMove() const { return mCurrentMove; }

    void updateController(ox::oxGenericRenderingContext* context) override;
    void clearController() override;

    // Keeps the orientation cube in the bottom-right corner.
    void onResize(int width, int height) override;
    void pickOnBackground() {}

signals:
    void cameraProjectionChanged(bool orthographic);

public slots:
    void onReferenceAxisUpdated();
    void showTargetCOI();
    void hideTargetCOI();

protected:
    void resetPerspectiveFOV();
    void centerAndCoiToCamera(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& target,
                              ox::oxCamera& camera) const;

private:
    ox::oxEngineInterface* engine() const;
    ox::oxCameraNode* cameraNode() const;
    Wm4::Vector3<float> upAxis() const;
    float modelRadius() const;
    QObject* eventTarget() const;
    // The camera node's pose as a frame.
    ox::oxCoreCameraFrame currentFrame() const;
    void startMove(int durationMs, const ox::oxCoreCameraFrame& to);

    oxDMIApplication* mApplication;
    std::unique_ptr<ox::oxGenericCameraController> mCameraController;
    std::unique_ptr<KydLaserSightDevice> mLaserSightDevice;
    std::unique_ptr<KydLaserSightMode> mLaserSightMode;
    std::unique_ptr<KydArcballDevice> mArcballDevice;
    std::unique_ptr<KydArcballMode> mArcballMode;
    std::unique_ptr<KydGraphicsOrientation> mOrientation;
    std::unique_ptr<ReferenceGraphicFrame> mReferenceFrame;
    QGraphicsScene* mScene;
    float mSpeedFactor = 1.0f;
    float mTranslationSpeed;
    float mRotationSpeed;
    float mPerspectiveFov = 27.0f;
    CameraMove mCurrentMove;
    // At most one move: a new one replaces the running one.
    std::list<CameraMove> mMoves;
    std::string mCurrentCoupleName;
    QTimer mTargetTimer;
    bool mTargetVisible = false;
};

} // namespace kyd
