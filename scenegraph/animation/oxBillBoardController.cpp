/*
 * Builds a rotation from the direction between the spatial and its camera node and writes it into
 * the spatial's local transform. Update passes the base class's time gate first, then picks the
 * locked or the free frame by mAxisLocked, which setBlockAxe derives from the axis and Load reads
 * from the stream. The camera node is not owned, so loading restores it in steps: Load notes the
 * reference, Link resolves it and PostLink decides whether it may stay.
 */
#include "scenegraph/animation/oxBillBoardController.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Matrix3.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxBillBoardController, "oxCore.oxBillBoardController", oxController)
OX_IMPLEMENT_FACTORY(oxBillBoardController)

using Wm4::Matrix3;
using Wm4::Vector3;

namespace {

// Compared with squared lengths, so it stands for a length of 0.001.
constexpr double kMinSquaredLength = 1e-6;

Vector3<float> normalized(Vector3<float> v)
{
    // Wild Magic turns a vector too short to normalize into the zero vector, which is why callers
    // can test for degenerate after this call instead of before it.
    v.Normalize();
    return v;
}

bool degenerate(const Vector3<float>& v)
{
    return double(v.SquaredLength()) < kMinSquaredLength;
}

} // namespace

oxBillBoardController::oxBillBoardController(oxCameraNode* cameraNode, const Vector3<float>& axis)
    : mCameraNode(cameraNode)
{
    setBlockAxe(axis);
}

void oxBillBoardController::setBlockAxe(const Vector3<float>& axis)
{
    mLockAxis = axis;
    // Kept in step with the axis here, so Update need not measure it each time.
    mAxisLocked = double(axis.SquaredLength()) >= kMinSquaredLength;
}

bool oxBillBoardController::Update(double applicationTime)
{
    if (!oxController::Update(applicationTime))
        return false;
    oxSpatial* spatial = oxStaticCast<oxSpatial>(GetObject());
    if (!spatial || !mCameraNode || !mCameraNode->getCamera())
        return true;
    const oxCamera& camera = *mCameraNode->getCamera();
    // Unit vector from the spatial to the camera, in world space; zero when both are at the same
    // place.
    const Vector3<float> d =
        normalized(mCameraNode->getWorldTransform().GetTranslate() - spatial->getWorldTransform().GetTranslate());
    if (degenerate(d))
        return true;
    Matrix3<float> rotation;
    if (mAxisLocked) {
        // X is perpendicular to both the axis and the view direction, which removes the camera's
        // height along the axis. With axis (0, 1, 0) and d = (0, 0.71, 0.71), x becomes (1, 0, 0)
        // and z (0, 0, 1): the spatial turns towards the camera but does not tilt up. With the
        // camera straight along the axis the product vanishes and the camera's right vector stands
        // in.
        Vector3<float> x = normalized(mLockAxis.Cross(d));
        if (degenerate(x))
            x = camera.GetRVector();
        const Vector3<float> z = normalized(x.Cross(mLockAxis));
        // The vectors are the matrix columns. The axis goes in as it was given, so it has to be of
        // unit length for this to be a pure rotation.
        rotation = Matrix3<float>(x, mLockAxis, z, true);
    } else {
        const Vector3<float> x = normalized(camera.GetUVector().Cross(d));
        if (degenerate(x))
            return true;
        // d and x are already perpendicular, so y completes a right-handed frame: d = (0, 0, 1)
        // and x = (1, 0, 0) give y = (0, 1, 0).
        const Vector3<float> y = normalized(d.Cross(x));
        rotation = Matrix3<float>(x, y, d, true);
    }
    spatial->editLocalTransform(true).SetRotate(rotation);
    return true;
}

void oxBillBoardController::Load(oxBaseStream& stream, oxLink* link)
{
    oxController::Load(stream, link);
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id, oxLinkKind::Weak);
    stream.Read(mAxisLocked);
    stream.Read(mLockAxis);
}

void oxBillBoardController::Link(oxBaseStream& stream, oxLink* link)
{
    // The base resolves its object first, matching the order in which Load added the two
    // references.
    oxController::Link(stream, link);
    mCameraNode = stream.ResolveLink<oxCameraNode>(link);
}

bool oxBillBoardController::PostLink()
{
    if (mCameraNode && mCameraNode->GetReferences() == 0)
        mCameraNode = nullptr;
    return oxController::PostLink();
}

bool oxBillBoardController::Register(oxBaseStream& stream) const
{
    if (!oxController::Register(stream))
        return false;
    if (mCameraNode)
        mCameraNode->Register(stream);
    return true;
}

void oxBillBoardController::Save(oxBaseStream& stream) const
{
    oxController::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(mCameraNode));
    stream.Write(mAxisLocked);
    stream.Write(mLockAxis);
}

int64_t oxBillBoardController::GetDiskUsed(const oxBaseStream& stream) const
{
    // 8 bytes of link id, 1 of flag and 12 of axis.
    return oxController::GetDiskUsed(stream) + 21;
}

bool oxBillBoardController::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxController::Equals(other);
}

bool oxBillBoardController::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxBillBoardController;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxController::Clone(target);
}

oxObject* oxBillBoardController::GetObjectByName(const std::string& name)
{
    // The controller's own part is searched first, so a camera node of the same name is found only
    // when that fails.
    if (oxObject* found = oxController::GetObjectByName(name))
        return found;
    return mCameraNode ? mCameraNode->GetObjectByName(name) : nullptr;
}

void oxBillBoardController::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxController::GetAllObjectsByName(name, objects);
    if (mCameraNode)
        mCameraNode->GetAllObjectsByName(name, objects);
}

oxObject* oxBillBoardController::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxController::GetObjectByID(id))
        return found;
    return mCameraNode ? mCameraNode->GetObjectByID(id) : nullptr;
}

} // namespace ox
