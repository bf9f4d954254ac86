/*
 * Keeps a camera as a location, a D/U/R frame (view direction, up, right) and six frustum bounds,
 * and derives matrices, fields of view and pick rays from them. The setters change just the frame
 * or the bounds; updateMatrices must run afterwards before the matrices are read, and PostLink
 * does this for a loaded camera. Pick rays and fields of view come straight from the frame and
 * bounds, so they need no such call. Matrices follow the row-vector convention: translation sits
 * in the last row and products apply from left to right.
 */
#include "scenegraph/camera/oxCamera.h"

#include "scenegraph/stream/oxBaseStream.h"
#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Quaternion.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace ox {

using Wm4::Math;
using Wm4::Matrix4;
using Wm4::Vector3;

OX_IMPLEMENT_RTTI(oxCamera, "oxCore.oxCamera", oxObject)

oxRttiInterface* oxCamera::Factory(oxBaseStream& stream)
{
    // The matrices do not yet match the loaded data on return; PostLink builds them.
    oxCamera* camera = new oxCamera;
    camera->Load(stream, new oxLink(camera));
    return camera;
}

namespace {
constexpr uint32_t kVersion602 = 0x60002;
// Equals applies this to squared vector distances, where it means a distance of 0.001, and
// directly to differences between frustum bounds.
constexpr float kTolerance = 1e-6f;
} // namespace

// Starts out looking down -Z with Y up and X to the right.
oxCamera::oxCamera()
{
    SetAxes(Vector3<float>(0.0f, 0.0f, -1.0f), Vector3<float>(0.0f, 1.0f, 0.0f), Vector3<float>(1.0f, 0.0f, 0.0f));
}

// Stores the axes as given if they span a volume close to 1, and otherwise rebuilds them by
// Gram-Schmidt. D keeps its direction, U loses its part along D, and R loses its parts along both,
// so D has the most say and R the least.
void oxCamera::SetAxes(const Vector3<float>& d, const Vector3<float>& u, const Vector3<float>& r)
{
    mDVector = d;
    mUVector = u;
    mRVector = r;
    // The triple product is +1 or -1 for an orthonormal frame, depending on handedness; the
    // absolute value accepts both. A D of length 2 with unit U and R gives 2, which is off by 1
    // and triggers the rebuild.
    const float triple = mDVector.Dot(mUVector.Cross(mRVector));
    if (std::fabs(1.0f - std::fabs(triple)) > 0.01f) {
        mDVector.Normalize();
        mUVector -= mDVector * mDVector.Dot(mUVector);
        mUVector.Normalize();
        mRVector -= mUVector * mRVector.Dot(mUVector) + mDVector * mRVector.Dot(mDVector);
        mRVector.Normalize();
    }
}

void oxCamera::SetFrame(const Vector3<float>& location, const Vector3<float>& d, const Vector3<float>& u,
                        const Vector3<float>& r)
{
    mLocation = location;
    SetAxes(d, u, r);
}

void oxCamera::SetFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax)
{
    mFrustum[VF_DMIN] = dMin;
    mFrustum[VF_DMAX] = dMax;
    mFrustum[VF_UMIN] = uMin;
    mFrustum[VF_UMAX] = uMax;
    mFrustum[VF_RMIN] = rMin;
    mFrustum[VF_RMAX] = rMax;
}

// Expects VF_QUANTITY floats in the order of the VF_ indices, which need not be the parameter
// order of the six-value overload.
void oxCamera::SetFrustum(const float* frustum)
{
    for (int i = 0; i < VF_QUANTITY; ++i)
        mFrustum[i] = frustum[i];
}

// The angle is the full vertical one, and the U and R bounds are measured on the near plane. With
// 90 degrees, aspect 2 and dMin 1, u is tan(45) * 1 = 1, so U runs from -1 to 1 and R from -2 to
// 2.
void oxCamera::SetFrustum(float fovDegrees, float aspect, float dMin, float dMax)
{
    const float u = Math<float>::Tan(0.5f * fovDegrees * Math<float>::DEG_TO_RAD) * dMin;
    mFrustum[VF_UMAX] = u;
    mFrustum[VF_UMIN] = -u;
    mFrustum[VF_RMAX] = aspect * u;
    mFrustum[VF_RMIN] = -aspect * u;
    mFrustum[VF_DMIN] = dMin;
    mFrustum[VF_DMAX] = dMax;
}

void oxCamera::GetFrustum(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin, float& dMax) const
{
    rMin = mFrustum[VF_RMIN];
    rMax = mFrustum[VF_RMAX];
    uMin = mFrustum[VF_UMIN];
    uMax = mFrustum[VF_UMAX];
    dMin = mFrustum[VF_DMIN];
    dMax = mFrustum[VF_DMAX];
}

// The comparison is exact, which suits bounds set from an angle, as those are stored as a value
// and its negation. Bounds that differ by a rounding error count as asymmetric.
bool oxCamera::isSymmetric() const
{
    return mFrustum[VF_RMIN] == -mFrustum[VF_RMAX] && mFrustum[VF_UMIN] == -mFrustum[VF_UMAX];
}

// Undoes the angle-based SetFrustum. On an asymmetric frustum it returns false and leaves the
// outputs unwritten.
bool oxCamera::GetFrustum(float& fovDegrees, float& aspect, float& dMin, float& dMax) const
{
    if (!isSymmetric())
        return false;
    fovDegrees = 2.0f * Math<float>::ATan(mFrustum[VF_UMAX] / mFrustum[VF_DMIN]) * Math<float>::RAD_TO_DEG;
    aspect = mFrustum[VF_RMAX] / mFrustum[VF_UMAX];
    dMin = mFrustum[VF_DMIN];
    dMax = mFrustum[VF_DMAX];
    return true;
}

float oxCamera::GetVerticalFov() const
{
    // An asymmetric frustum has no single angle, so a fixed value comes back instead of a measured
    // one; GetHorizontalFov does likewise with 60.
    if (!isSymmetric())
        return 25.0f;
    return 2.0f * Math<float>::ATan(mFrustum[VF_UMAX] / mFrustum[VF_DMIN]) * Math<float>::RAD_TO_DEG;
}

float oxCamera::GetHorizontalFov() const
{
    if (!isSymmetric())
        return 60.0f;
    // Angles do not scale with the aspect ratio but their half-angle tangents do: 90 degrees
    // vertical at aspect 2 gives 2 * atan(2), about 126.9 degrees, not 180.
    const float v = GetVerticalFov() * Math<float>::DEG_TO_RAD;
    return 2.0f * Math<float>::ATan(Math<float>::Tan(0.5f * v) * mFrustum[VF_RMAX] / mFrustum[VF_UMAX]) *
           Math<float>::RAD_TO_DEG;
}

// Keeps the near distance and the aspect ratio and rescales all four side bounds. An asymmetric
// frustum is left unchanged.
void oxCamera::SetVerticalFov(float degrees)
{
    if (!isSymmetric())
        return;
    // Must be read before the bounds are overwritten below; VF_UMAX must not be zero.
    const float ratio = mFrustum[VF_RMAX] / mFrustum[VF_UMAX];
    const float u = Math<float>::Tan(0.5f * degrees * Math<float>::DEG_TO_RAD) * mFrustum[VF_DMIN];
    mFrustum[VF_UMAX] = u;
    mFrustum[VF_UMIN] = -u;
    mFrustum[VF_RMAX] = ratio * u;
    mFrustum[VF_RMIN] = -ratio * u;
}

void oxCamera::SetHorizontalFov(float degrees)
{
    if (!isSymmetric())
        return;
    // Turns the horizontal angle into the vertical one with the same aspect ratio, then lets
    // SetVerticalFov write the bounds.
    const float ratio = mFrustum[VF_RMAX] / mFrustum[VF_UMAX];
    SetVerticalFov(2.0f * Math<float>::ATan(Math<float>::Tan(0.5f * degrees * Math<float>::DEG_TO_RAD) / ratio) *
                   Math<float>::RAD_TO_DEG);
}

// In perspective, going from 90 degrees at aspect 1 to aspect 2 with near distance 1 gives U of 1
// and R of 2 when the vertical angle is kept, or U of 0.5 and R of 1 when the horizontal one is.
void oxCamera::SetAspectRatio(float aspect, ConstantFovPolicy policy)
{
    if (mPerspective) {
        // Both fields of view rest on a symmetric frustum; an asymmetric one
        // has none to keep, so it is left as it is.
        if (!isSymmetric())
            return;
        // Both angles are read before SetFrustum replaces the bounds they are computed from.
        const float vertical = GetVerticalFov();
        const float horizontal = GetHorizontalFov();
        SetFrustum(vertical, aspect, mFrustum[VF_DMIN], mFrustum[VF_DMAX]);
        if (policy == KEEP_HORIZONTAL_FOV)
            SetHorizontalFov(horizontal);
        return;
    }
    // An orthographic frustum is resized about its centre, half the change on each side. A 4 by 2
    // window set to aspect 1 with the height kept has shift 0.5 * (4 - 2) = 1, so its width
    // becomes 2.
    const float width = mFrustum[VF_RMAX] - mFrustum[VF_RMIN];
    const float height = mFrustum[VF_UMAX] - mFrustum[VF_UMIN];
    if (policy == KEEP_VERTICAL_FOV) {
        const float shift = 0.5f * (width - height * aspect);
        mFrustum[VF_RMIN] += shift;
        mFrustum[VF_RMAX] -= shift;
    } else if (policy == KEEP_HORIZONTAL_FOV) {
        const float shift = 0.5f * (height - width / aspect);
        mFrustum[VF_UMIN] += shift;
        mFrustum[VF_UMAX] -= shift;
    }
}

// Rebuilds all five matrices from the frame and bounds. Each pair of opposite bounds must differ,
// and in perspective the near distance must not be zero, or the divisions break down.
void oxCamera::updateMatrices()
{
    const Vector3<float>& e = mLocation;
    const Vector3<float>& d = mDVector;
    const Vector3<float>& u = mUVector;
    const Vector3<float>& r = mRVector;
    mView = Matrix4<float>(r.X(), u.X(), d.X(), 0.0f, r.Y(), u.Y(), d.Y(), 0.0f, r.Z(), u.Z(), d.Z(), 0.0f, -e.Dot(r),
                           -e.Dot(u), -e.Dot(d), 1.0f);
    // Uses the transpose of the axes as the inverse rotation, which holds just for an orthonormal
    // frame; SetAxes keeps the frame close to that.
    mViewInverse = Matrix4<float>(r.X(), r.Y(), r.Z(), 0.0f, u.X(), u.Y(), u.Z(), 0.0f, d.X(), d.Y(), d.Z(), 0.0f,
                                  e.X(), e.Y(), e.Z(), 1.0f);

    const float n = mFrustum[VF_DMIN], f = mFrustum[VF_DMAX];
    const float u0 = mFrustum[VF_UMIN], u1 = mFrustum[VF_UMAX];
    const float r0 = mFrustum[VF_RMIN], r1 = mFrustum[VF_RMAX];
    // Both projections map depth from near..far to -1..1. In perspective with n = 1 and f = 3,
    // depth z becomes (2z - 3) / z, giving -1 at 1 and 3 / 3 = 1 at 3.
    if (mPerspective) {
        mProjection = Matrix4<float>(2.0f * n / (r1 - r0), 0.0f, 0.0f, 0.0f, 0.0f, 2.0f * n / (u1 - u0), 0.0f, 0.0f,
                                     -(r1 + r0) / (r1 - r0), -(u1 + u0) / (u1 - u0), (f + n) / (f - n), 1.0f, 0.0f,
                                     0.0f, -2.0f * f * n / (f - n), 0.0f);
        mProjectionInverse = Matrix4<float>(
            (r1 - r0) / (2.0f * n), 0.0f, 0.0f, 0.0f, 0.0f, (u1 - u0) / (2.0f * n), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
            -(f - n) / (2.0f * f * n), (r1 + r0) / (2.0f * n), (u1 + u0) / (2.0f * n), 1.0f, (f + n) / (2.0f * f * n));
    } else {
        mProjection = Matrix4<float>(2.0f / (r1 - r0), 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / (u1 - u0), 0.0f, 0.0f, 0.0f, 0.0f,
                                     2.0f / (f - n), 0.0f, -(r1 + r0) / (r1 - r0), -(u1 + u0) / (u1 - u0),
                                     -(f + n) / (f - n), 1.0f);
        mProjectionInverse =
            Matrix4<float>(0.5f * (r1 - r0), 0.0f, 0.0f, 0.0f, 0.0f, 0.5f * (u1 - u0), 0.0f, 0.0f, 0.0f, 0.0f,
                           0.5f * (f - n), 0.0f, 0.5f * (r1 + r0), 0.5f * (u1 + u0), 0.5f * (f + n), 1.0f);
    }
    mViewProjection = mView * mProjection;
}

// Applies an extra matrix after the projection and brings the dependent matrices in line. The next
// updateMatrices discards it, so it has to be applied again after that.
void oxCamera::multiplyProjMatrix(const Matrix4<float>& matrix)
{
    mProjection = mProjection * matrix;
    mProjectionInverse = mProjection.Inverse();
    mViewProjection = mView * mProjection;
}

bool oxCamera::getPickRay(float x, float y, Vector3<float>& origin, Vector3<float>& direction) const
{
    // Written as a negated range test so that NaN coordinates are refused too.
    if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f))
        return false;
    // (0, 0) picks the RMIN, UMIN corner and (1, 1) the RMAX, UMAX corner. The ray starts on the
    // near plane; in perspective it leads away from the camera location, in orthographic mode it
    // runs along D.
    const float r = (1.0f - x) * mFrustum[VF_RMIN] + x * mFrustum[VF_RMAX];
    const float u = (1.0f - y) * mFrustum[VF_UMIN] + y * mFrustum[VF_UMAX];
    const Vector3<float> v = mDVector * mFrustum[VF_DMIN] + mRVector * r + mUVector * u;
    origin = mLocation + v;
    if (mPerspective) {
        direction = v;
        direction.Normalize();
    } else {
        direction = mDVector;
    }
    return true;
}

bool oxCamera::getPickRay(int px, int py, int width, int height, Vector3<float>& origin,
                          Vector3<float>& direction) const
{
    if (width <= 0 || height <= 0)
        return false;
    // Aims at the pixel's centre and flips y, since rows count downwards and U points up. In a
    // window 100 pixels high, row 0 gives 0.995 and row 99 gives 0.005.
    const float x = (float(px) + 0.5f) / float(width);
    const float y = (float(height - py) - 0.5f) / float(height);
    return getPickRay(x, y, origin, direction);
}

// Passes just the upper U and R bounds, so the result describes a frustum symmetric about D.
Wm4::Frustum3<float> oxCamera::GetFrustumEx() const
{
    return Wm4::Frustum3<float>(mLocation, mDVector, mUVector, mRVector, mFrustum[VF_DMIN], mFrustum[VF_DMAX],
                                mFrustum[VF_UMAX], mFrustum[VF_RMAX]);
}

bool oxCamera::isCameraFrustumStrictlyEqual(const oxCamera& other) const
{
    // Bit for bit: a NaN bound equals itself here, and -0 differs from +0.
    return mPerspective == other.mPerspective && std::memcmp(mFrustum, other.mFrustum, sizeof(mFrustum)) == 0;
}

bool oxCamera::isCameraFrameStrictlyEqual(const oxCamera& other) const
{
    return mLocation == other.mLocation && mDVector == other.mDVector && mUVector == other.mUVector &&
           mRVector == other.mRVector;
}

bool oxCamera::isCameraFrameSimilar(const oxCamera& other, float maxSquaredDistance, float minAbsCosine) const
{
    return (mLocation - other.mLocation).SquaredLength() <= maxSquaredDistance &&
           std::fabs(mDVector.Dot(other.mDVector)) >= minAbsCosine &&
           std::fabs(mUVector.Dot(other.mUVector)) >= minAbsCosine;
}

// Copies the matrices along with the frame and bounds, so the target needs no updateMatrices and
// keeps the effect of multiplyProjMatrix.
void oxCamera::copyCameraInfoTo(oxCamera& target) const
{
    target.mLocation = mLocation;
    target.mDVector = mDVector;
    target.mUVector = mUVector;
    target.mRVector = mRVector;
    target.mView = mView;
    target.mProjection = mProjection;
    target.mViewInverse = mViewInverse;
    target.mProjectionInverse = mProjectionInverse;
    target.mViewProjection = mViewProjection;
    if (&target != this)
        target.mName = mName;
    for (int i = 0; i < VF_QUANTITY; ++i)
        target.mFrustum[i] = mFrustum[i];
    target.mPerspective = mPerspective;
}

// Builds a MAXScript that reuses the scene node if it exists and creates a free camera otherwise.
// For the name Cam the variable is _Cam and the node __Cam. The name is inserted as it is, so it
// must form a valid identifier.
void oxCamera::getMaxScriptParameters(std::string& script, float scale) const
{
    const std::string v = "_" + mName;
    const std::string m = "__" + mName;
    std::ostringstream out;
    out << v << " = undefined \n";
    out << "if $" << m << " == undefined then \n";
    out << "(\n";
    out << '\t' << v << " = freecamera() \n";
    out << ")\n";
    out << "else\n";
    out << "(\n";
    out << '\t' << v << " = $" << m << "\n";
    out << ")\n";
    out << v << ".name = \"__" << mName << "\"\n";
    out << v << ".clipManually = true\n";
    if (mPerspective) {
        out << v << ".orthoProjection = false\n";
        out << v << ".fov = " << GetVerticalFov() << "\n";
    } else {
        out << v << ".orthoProjection = true\n";
    }
    out << v << ".nearclip = " << mFrustum[VF_DMIN] << "\n";
    out << v << ".farclip = " << mFrustum[VF_DMAX] << "\n";
    const Vector3<float> p = mLocation * scale;
    out << v << ".position = [" << p.X() << " , " << p.Y() << " , " << p.Z() << " ] \n";
    // The exported camera looks along its -Z axis: columns R, U, -D.
    const Wm4::Matrix3<float> rotation(mRVector, mUVector, -mDVector, true);
    const Wm4::Quaternion<float> q(rotation);
    out << v << ".rotation = quat " << q.X() << " " << q.Y() << " " << q.Z() << " " << q.W() << "\n";
    out << v << ".position = [" << p.X() << " , " << p.Y() << " , " << p.Z() << " ] \n";
    script = out.str();
}

// The read order must match Save field for field.
void oxCamera::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    stream.Read(mLocation);
    stream.Read(mDVector);
    stream.Read(mUVector);
    stream.Read(mRVector);
    stream.Read(VF_QUANTITY, mFrustum);
    if (stream.IsVersionAtLeast(kVersion602)) {
        stream.Read(mPerspective);
    } else {
        // Older streams have six floats in place of the flag; they are read and dropped to keep
        // the stream position right, and mPerspective keeps its value.
        float reserved[6];
        stream.Read(6, reserved);
    }
}

bool oxCamera::PostLink()
{
    updateMatrices();
    return true;
}

void oxCamera::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    stream.Write(mLocation);
    stream.Write(mDVector);
    stream.Write(mUVector);
    stream.Write(mRVector);
    stream.Write(VF_QUANTITY, mFrustum);
    if (stream.IsVersionAtLeast(kVersion602)) {
        stream.Write(mPerspective);
    } else {
        // Fills the six floats Load skips for older versions; the projection mode is not stored
        // there.
        const float reserved[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        stream.Write(6, reserved);
    }
}

int64_t oxCamera::GetDiskUsed(const oxBaseStream& stream) const
{
    // Four vectors and six bounds take 48 + 24 = 72 bytes; the flag adds 1, or the six reserved
    // floats add 24. Keep this in step with Save.
    return oxObject::GetDiskUsed(stream) + (stream.IsVersionAtLeast(kVersion602) ? 73 : 96);
}

bool oxCamera::Equals(const oxRttiInterface* other) const
{
    // The type check has to precede the cast below.
    if (!other || !other->IsDerived(TYPE) || !oxObject::Equals(other))
        return false;
    const oxCamera* camera = static_cast<const oxCamera*>(other);
    if ((mLocation - camera->mLocation).SquaredLength() >= kTolerance ||
        (mDVector - camera->mDVector).SquaredLength() >= kTolerance ||
        (mUVector - camera->mUVector).SquaredLength() >= kTolerance ||
        (mRVector - camera->mRVector).SquaredLength() >= kTolerance)
        return false;
    for (int i = 0; i < VF_QUANTITY; ++i)
        if (!(std::fabs(mFrustum[i] - camera->mFrustum[i]) < kTolerance))
            return false;
    return true;
}

// Creates the target if it is null; an existing one must be an oxCamera or derived from it. The
// matrices are not copied, so run updateMatrices on the clone before using them.
bool oxCamera::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxCamera;
    else if (!target->IsDerived(TYPE))
        return false;
    oxCamera* camera = static_cast<oxCamera*>(target);
    if (!oxObject::Clone(target))
        return false;
    camera->mLocation = mLocation;
    camera->mDVector = mDVector;
    camera->mUVector = mUVector;
    camera->mRVector = mRVector;
    for (int i = 0; i < VF_QUANTITY; ++i)
        camera->mFrustum[i] = mFrustum[i];
    return true;
}

} // namespace ox
