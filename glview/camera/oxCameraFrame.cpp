/*
 * Lets a camera pose travel through Qt as a variant, an animated value, a text or a stream record.
 * Register must have run before Qt can blend or stream the type by its meta type, so toVariant and
 * metaTypeId call it themselves. An animation then calls FrameInterpolator for the poses in
 * between.
 */
#include "glview/camera/oxCameraFrame.h"

#include "glview/camera/oxGenericCameraController.h"

#include <QtCore/QDataStream>
#include <QtCore/QVariantAnimation>

namespace ox {

namespace {
// Zero means not registered yet; Qt gives no registered type that id.
int sMetaTypeId = 0;
} // namespace

bool oxCameraFrame::operator==(const oxCameraFrame& other) const
{
    return mPosition[0] == other.mPosition[0] && mPosition[1] == other.mPosition[1] &&
           mPosition[2] == other.mPosition[2] && mOrientation == other.mOrientation;
}

QString oxCameraFrame::toString() const
{
    return QStringLiteral("Position [%1, %2, %3] - Orientation [%4, %5, %6, %7]")
        .arg(double(mPosition[0]))
        .arg(double(mPosition[1]))
        .arg(double(mPosition[2]))
        .arg(double(mOrientation.X()))
        .arg(double(mOrientation.Y()))
        .arg(double(mOrientation.Z()))
        .arg(double(mOrientation.W()));
}

void oxCameraFrame::Register()
{
    if (sMetaTypeId != 0)
        return;
    sMetaTypeId = qRegisterMetaType<oxCameraFrame>("oxCameraFrame");
    qRegisterMetaTypeStreamOperators<oxCameraFrame>("oxCameraFrame");
    // Without an interpolator QVariantAnimation could not compute values between two frames of
    // this custom type.
    qRegisterAnimationInterpolator<oxCameraFrame>(&oxCameraFrame::FrameInterpolator);
}

int oxCameraFrame::metaTypeId()
{
    Register();
    return sMetaTypeId;
}

QVariant oxCameraFrame::toVariant() const
{
    Register();
    return QVariant::fromValue(*this);
}

QVariant oxCameraFrame::FrameInterpolator(const oxCameraFrame& from, const oxCameraFrame& to, qreal progress)
{
    return oxCameraFrame(oxGenericCameraController::computeInterpolation(from, to, float(progress))).toVariant();
}

QDataStream& operator<<(QDataStream& stream, const oxCameraFrame& frame)
{
    // The order must match operator>>, with w last although the Wm4 constructor takes it first.
    stream << frame.mPosition[0] << frame.mPosition[1] << frame.mPosition[2];
    stream << frame.mOrientation.X() << frame.mOrientation.Y() << frame.mOrientation.Z() << frame.mOrientation.W();
    return stream;
}

QDataStream& operator>>(QDataStream& stream, oxCameraFrame& frame)
{
    // Qt zeroes a value read past the end: a short stream must leave the
    // fields it could not fill as they were.
    float* const fields[7] = {&frame.mPosition[0],     &frame.mPosition[1],     &frame.mPosition[2],
                              &frame.mOrientation.X(), &frame.mOrientation.Y(), &frame.mOrientation.Z(),
                              &frame.mOrientation.W()};
    for (float* field : fields) {
        float value = 0.0f;
        stream >> value;
        // With only four floats in the stream, position and orientation x are replaced while y, z
        // and w keep their old values. The stream's status tells the caller.
        if (stream.status() != QDataStream::Ok)
            break;
        *field = value;
    }
    return stream;
}

} // namespace ox
