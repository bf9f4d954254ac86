/*
 * Converts between a camera's axis vectors and a quaternion, so that a pose can be kept and copied
 * as a plain value.
 */
#include "scenegraph/engine/oxCoreCameraFrame.h"

#include "scenegraph/camera/oxCamera.h"
#include "platform/wm4/Wm4Matrix3.h"

namespace ox {

oxCoreCameraFrame::oxCoreCameraFrame(const oxCamera& camera) : mPosition(camera.GetLocation())
{
    // The row order right, direction, up must match getCamVectors, or the axes come back swapped.
    const Wm4::Matrix3<float> rows(camera.GetRVector(), camera.GetDVector(), camera.GetUVector(), false);
    mOrientation.FromRotationMatrix(rows);
}

void oxCoreCameraFrame::getCamVectors(Wm4::Vector3<float>& direction, Wm4::Vector3<float>& up,
                                      Wm4::Vector3<float>& right) const
{
    Wm4::Matrix3<float> rows;
    mOrientation.ToRotationMatrix(rows);
    right = rows.GetRow(0);
    direction = rows.GetRow(1);
    up = rows.GetRow(2);
}

} // namespace ox
