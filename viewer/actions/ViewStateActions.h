#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

#include "platform/wm4/Wm4Matrix3.h"

namespace kyd {

class oxDMIApplication;

// Chooses the working area (visible, ghosted or hidden instances) from a
// popup menu; a non-visible area keeps a toast up as a reminder.
class KYD_VIEWER_API SwitchVisibleSpaceAction : public kydAction {
    Q_OBJECT
public:
    explicit SwitchVisibleSpaceAction(oxDMIApplication* application);
public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

// A mode: while checked the manipulator follows the selection and cannot be
// dragged, and a toast guides the user; its button turns the active view's
// world so that the manipulator's frame becomes upright.
class KYD_VIEWER_API SetWorldOrientationAction : public kydAction {
    Q_OBJECT
public:
    explicit SetWorldOrientationAction(oxDMIApplication* application);

    void reset() override;
    QString stateToString() const override;
    void setStateFromString(const QString& state) override;

    // The root orientation that makes the most upward axis of the frame
    // (columns of frame, either sign) the world Z axis and the most forward
    // of the others the world Y axis, seen through the root rotation.
    static Wm4::Matrix3<float> RootOrientation(const Wm4::Matrix3<float>& rootRotation,
                                               const Wm4::Matrix3<float>& frame);

public slots:
    void onTriggered();
    void onSelectionChanged();
    void onValidButton();

private:
    oxDMIApplication* mApplication;
};

// Puts the camera back where the active view stored it, or frames the
// visible geometry when the view stored none.
class KYD_VIEWER_API ResetCameraAction : public kydAction {
    Q_OBJECT
public:
    explicit ResetCameraAction(oxDMIApplication* application);

    void reset() override;
    QString stateToString() const override;
    void setStateFromString(const QString& state) override;

    // The vertical field of view of a perspective frustum (left, right,
    // bottom, top, near, far), in whole degrees.
    static float FieldOfView(const float* frustum);
    // The stored horizontal extent fitted to the current aspect, centred as
    // stored; the result's left and right.
    static void FitToAspect(const float* stored, float currentAspect, float& left, float& right);

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

// Orbit (1) or fly (0), kept in the action's data.
class KYD_VIEWER_API kydNavigationModeAction : public kydAction {
    Q_OBJECT
public:
    explicit kydNavigationModeAction(oxDMIApplication* application);

    void reset() override;
    bool shouldBeSavedInProject() const override { return true; }
    QString stateToString() const override;
    void setStateFromString(const QString& state) override;

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

// Shaded or wireframe. Saved in projects as an empty state, which restores
// nothing.
class KYD_VIEWER_API kydRenderingModeAction : public kydAction {
    Q_OBJECT
public:
    explicit kydRenderingModeAction(oxDMIApplication* application);

    bool shouldBeSavedInProject() const override { return true; }
    bool isWireframe() const { return mWireframe; }

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
    bool mWireframe = false;
};

// A switch saved in projects as two words: restoring checks it unless the
// text is its "off" word, and runs its slot once.
class KYD_VIEWER_API kydToggleStateAction : public kydAction {
    Q_OBJECT
public:
    bool shouldBeSavedInProject() const override { return true; }
    QString stateToString() const override;
    void setStateFromString(const QString& state) override;

protected:
    // The pictures of the checked and unchecked states.
    kydToggleStateAction(oxDMIApplication* application, const QString& name, const QString& text,
                         const QString& toolTip, const QString& onWord, const QString& offWord, const char* onIcon,
                         const char* offIcon);
    const QString& offWord() const { return mOffWord; }

    oxDMIApplication* mApplication;

private:
    QString mOnWord;
    QString mOffWord;
};

// Ground reference: the world frame, or each instance's computed frame.
class KYD_VIEWER_API kydGroundOrientationAction : public kydToggleStateAction {
    Q_OBJECT
public:
    explicit kydGroundOrientationAction(oxDMIApplication* application);
    void reset() override { setStateFromString(offWord()); }

public slots:
    void onTriggered();
};

class KYD_VIEWER_API kydXRayAction : public kydToggleStateAction {
    Q_OBJECT
public:
    explicit kydXRayAction(oxDMIApplication* application);

public slots:
    void onTriggered();
};

class KYD_VIEWER_API kydBackfaceCullingAction : public kydToggleStateAction {
    Q_OBJECT
public:
    explicit kydBackfaceCullingAction(oxDMIApplication* application);
    void reset() override { setStateFromString(offWord()); }

public slots:
    void onTriggered();
};

} // namespace kyd
