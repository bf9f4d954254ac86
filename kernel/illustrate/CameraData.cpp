/*
 * Holds one view's camera state and tells listeners of changes. The frame and projection setters
 * emit cameraDataChanged themselves; assignment and stream reading reuse them with signals
 * blocked, then emit once when every field is in place. The two stream operators must keep the
 * same field order.
 */
#include "kernel/illustrate/CameraData.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxPointer.h"

#include <QtCore/QDataStream>

#include <algorithm>

namespace kyd {

CameraData::CameraData()
{
    // The frustum a default camera reports for 45 degrees, aspect 1, near 1, far 10.
    ox::oxPointer<ox::oxCamera> camera(new ox::oxCamera);
    camera->SetFrustum(45.0f, 1.0f, 1.0f, 10.0f);
    camera->GetFrustum(mFrustum[0], mFrustum[1], mFrustum[2], mFrustum[3], mFrustum[4], mFrustum[5]);
}

// Delegating first gives mPerspective and the frustum values, since setIsPerspective, called by
// the assignment, compares with the current value.
CameraData::CameraData(const CameraData& other) : CameraData()
{
    *this = other;
}

CameraData::~CameraData() = default;

CameraData& CameraData::operator=(const CameraData& other)
{
    if (this == &other)
        return *this;
    // Listeners see one change, not one per field.
    blockSignals(true);
    setCameraFrame(other.mFrame);
    setIsPerspective(other.mPerspective);
    std::copy(other.mFrustum, other.mFrustum + 6, mFrustum);
    // Must follow setCameraFrame, which sets the flag to true: copying an unset camera would
    // otherwise give a set one.
    mIsSet = other.mIsSet;
    blockSignals(false);
    emit cameraDataChanged();
    return *this;
}

void CameraData::setCameraFrame(const ox::oxCameraFrame& frame)
{
    mFrame = frame;
    mIsSet = true;
    emit cameraDataChanged();
}

void CameraData::setIsPerspective(bool perspective)
{
    // Setting the held value emits nothing, unlike setCameraFrame.
    if (perspective == mPerspective)
        return;
    mPerspective = perspective;
    emit cameraDataChanged();
}

QDataStream& operator<<(QDataStream& stream, const CameraData& camera)
{
    stream << camera.getCameraFrame();
    for (int i = 0; i < 9; ++i)
        stream << 0.0f;
    for (int i = 0; i < 6; ++i)
        stream << camera.getFrustum()[i];
    stream << camera.isSet() << camera.isPerspective();
    return stream;
}

QDataStream& operator>>(QDataStream& stream, CameraData& camera)
{
    ox::oxCameraFrame frame;
    stream >> frame;
    camera.blockSignals(true);
    float ignored = 0.0f;
    // These nine floats must be consumed, or the frustum would be read from them.
    for (int i = 0; i < 9; ++i)
        stream >> ignored;
    for (int i = 0; i < 6; ++i)
        stream >> camera.mFrustum[i];
    camera.setCameraFrame(frame);
    bool isSet = false;
    bool perspective = true;
    stream >> isSet >> perspective;
    camera.setIsPerspective(perspective);
    // A stored false survives only because this comes after setCameraFrame.
    camera.mIsSet = isSet;
    camera.blockSignals(false);
    emit camera.cameraDataChanged();
    return stream;
}

} // namespace kyd
