#pragma once

#include "kernel/kydKernelApi.h"

#include "glview/camera/oxGenericCameraController.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <set>
#include <vector>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QTouchEvent;
class QWheelEvent;

namespace kyd {

class oxDMIApplication;

// The keyboard half of every navigation device, and the deltas it gathers
// between two frames. Channels of a delta: 0 forward, 1 right, 2 up (held
// keys), 3 and 4 turn or look, 5 zoom, 6 direct zoom factor, 7 and 8 pan.
// Key bindings live in the user settings under "keyboard/..."; the defaults
// are written there on first use. GUI thread only.
class KYD_KERNEL_API KydCommonDevice : public QObject, public ox::oxGenericCameraController::CameraDevice {
    Q_OBJECT
public:
    using MoveDelta = ox::oxGenericCameraController::MoveDelta;

    ~KydCommonDevice() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void clearKeys();
    // Every input between two frames sums into one delta.
    virtual void aggregateMoveDelta(const MoveDelta& delta);

    void clearDeltas() override;
    // Scales the keyboard channels by the frame's time in metres of scene.
    const std::vector<MoveDelta>& beginGetDeltas(int elapsedMs) override;
    void endGetDeltas() override {}

    bool isEnabled() const { return mEnabled; }
    const std::set<int>& getHeldKeys() const { return mHeldKeys; }
    // Exact, case-sensitive "Key_" names of Qt's special, printable and
    // Latin-1 keys; anything else gives 0, which no key event carries.
    static int string2QtKey(const QString& name);

public slots:
    void onKeyTimerEvent();
    // Lets picks change the selection again after a touch gesture.
    void enabledPicking();

protected:
    KydCommonDevice(oxDMIApplication* application, QObject* parent);

    void initializeKeyBinding();
    void keyEvent(QKeyEvent* event, bool pressed);
    // Hands presses, releases, moves and wheel turns to the handlers below.
    void dispatchPointerEvent(QEvent* event);
    void setMoveDeltas(const std::vector<MoveDelta>& deltas) { mDeltas = deltas; }
    const std::vector<MoveDelta>& getMoveDeltas() const { return mDeltas; }
    std::vector<MoveDelta>& editMoveDeltas() { return mDeltas; }

    // A gesture must not pick what the fingers pass over.
    void beginTouchGesture();
    // A gesture that moved re-enables picking only after the end event has
    // been handled, so the lifting finger does not pick.
    void endTouchGesture();

    virtual void touchEvent(QTouchEvent*) {}
    virtual void wheelEvent(QWheelEvent*) {}
    virtual void mouseDoubleClickEvent(QMouseEvent*) {}
    virtual void mouseMoveEvent(QMouseEvent*) {}
    virtual void mouseReleaseEvent(QMouseEvent*) {}
    virtual void mousePressEvent(QMouseEvent*) {}

    oxDMIApplication* mApplication;
    bool mEnabled = false;
    // Whether the current touch gesture moved the camera.
    bool mTouchMoved = false;

private:
    std::unique_ptr<QTimer> mKeyTimer;
    std::vector<MoveDelta> mDeltas;
    std::set<int> mHeldKeys;
    int mForward = 0;
    int mBackward = 0;
    int mLeft = 0;
    int mRight = 0;
    int mUp = 0;
    int mDown = 0;
    int mSprint = 0;
};

} // namespace kyd
