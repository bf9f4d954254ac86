#pragma once

#include "kernel/kydKernelApi.h"

#include "glview/camera/oxCameraFrame.h"

#include <QtCore/QObject>

class QDataStream;

namespace kyd {

// The camera of one illustrate view: its frame, six frustum values (right
// min, right max, up min, up max, near, far), whether one was stored, and
// the projection. Every change is told through one signal.
class KYD_KERNEL_API CameraData : public QObject {
    Q_OBJECT
public:
    CameraData();
    // One cameraDataChanged on the new object, as an assignment.
    CameraData(const CameraData& other);
    ~CameraData() override;
    // Emits cameraDataChanged once.
    CameraData& operator=(const CameraData& other);

    // Marks the camera set and emits, also for the frame held.
    void setCameraFrame(const ox::oxCameraFrame& frame);
    const ox::oxCameraFrame& getCameraFrame() const { return mFrame; }
    void setIsPerspective(bool perspective);
    bool isPerspective() const { return mPerspective; }
    bool isSet() const { return mIsSet; }
    // Changes through the pointer are not signalled.
    float* editFrustum() { return mFrustum; }
    const float* getFrustum() const { return mFrustum; }
    void _setIsSet(bool isSet) { mIsSet = isSet; }
    void _emitCameraChanged() { emit cameraDataChanged(); }

signals:
    void cameraDataChanged();

private:
    friend KYD_KERNEL_API QDataStream& operator>>(QDataStream& stream, CameraData& camera);

    ox::oxCameraFrame mFrame;
    float mFrustum[6];
    bool mIsSet = false;
    bool mPerspective = true;
};

// Frame, nine zero floats, the frustum, the set flag and the perspective flag.
KYD_KERNEL_API QDataStream& operator<<(QDataStream& stream, const CameraData& camera);
// Emits cameraDataChanged once.
KYD_KERNEL_API QDataStream& operator>>(QDataStream& stream, CameraData& camera);

} // namespace kyd
