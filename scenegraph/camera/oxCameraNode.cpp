/*
 * Keeps a camera and a tree node in step. The camera's frame enters the local transform when a
 * camera is attached; from then on the node leads, and each world update overwrites the camera's
 * location and axes with the node's world frame. A frame set directly on the camera therefore
 * lasts only until the next update. The flag-driven update also rebuilds the camera's matrices,
 * while the plain one leaves that to the caller. The local setters change the transform alone and
 * mark the node only on request.
 */
#include "scenegraph/camera/oxCameraNode.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "platform/wm4/Wm4Matrix3.h"

namespace ox {

using Wm4::Matrix3;
using Wm4::Vector3;

OX_IMPLEMENT_RTTI(oxCameraNode, "oxCore.oxCameraNode", oxNode)
OX_IMPLEMENT_FACTORY(oxCameraNode)

namespace {

// Streams from this version on carry the facing convention. Load, Save and GetDiskUsed must test
// the same value, or reads lose their place and sizes stop matching.
constexpr uint32_t kVersion514 = 0x5000E;

Vector3<float> column(const Matrix3<float>& m, int c)
{
    return Vector3<float>(m[0][c], m[1][c], m[2][c]);
}

} // namespace

// Marks the node but runs no world update, so the camera keeps its own frame until the next one.
oxCameraNode::oxCameraNode(oxCamera* camera, FacingConvention convention) : mCamera(camera), mConvention(convention)
{
    if (camera) {
        setLocalFromCamera();
        markDownAndUp();
    }
}

oxCameraNode::~oxCameraNode() = default;

void oxCameraNode::markDownAndUp()
{
    setDirtyDown(false);
    setDirty(0, false, false);
}

// cameraChanged takes precedence and marks the node even when markDirty is false. The marks are
// set before the caller makes its edits through the returned pointer, which is null when no camera
// is attached.
oxCamera* oxCameraNode::editCamera(bool markDirty, bool cameraChanged)
{
    if (cameraChanged) {
        setDirtyDown(false);
        setDirty(SF_CAMERA, false, false);
    } else if (markDirty) {
        markDownAndUp();
    }
    return mCamera.get();
}

// The camera's frame is taken as relative to the parent, and the world update then writes the
// world frame back. A camera at (1, 0, 0) under a parent that only translates by (10, 0, 0) ends
// at (11, 0, 0). Null detaches the camera and leaves the local transform as it was.
void oxCameraNode::SetCamera(oxCamera* camera)
{
    mCamera = camera;
    if (!camera)
        return;
    setLocalFromCamera();
    // The order matters: world data needs the new local transform, and the bounds follow from the
    // world data.
    UpdateWorldData();
    UpdateWorldBound();
    // Every ancestor's bound, from the parent up.
    PropagateBoundToRoot();
}

void oxCameraNode::setLocalFromCamera()
{
    oxGenericTransformation<float>& local = editLocalTransform(false);
    local.SetTranslate(mCamera->GetLocation());
    const Vector3<float>& d = mCamera->GetDVector();
    const Vector3<float>& u = mCamera->GetUVector();
    const Vector3<float>& r = mCamera->GetRVector();
    // The final true makes the three vectors the matrix columns. Under any other convention the
    // translation is still copied but the rotation stays as it was.
    if (mConvention == FACING_X)
        local.SetRotate(Matrix3<float>(d, u, r, true));
    else if (mConvention == FACING_MINUS_Z)
        local.SetRotate(Matrix3<float>(r, u, -d, true));
}

void oxCameraNode::copyWorldFrameToCamera()
{
    // Load casts the stored convention without limiting it to the two known values; for any other
    // value the camera keeps its location as well as its axes.
    if (!mCamera || (mConvention != FACING_X && mConvention != FACING_MINUS_Z))
        return;
    // The world rotation alone: a scale is not applied to the axes.
    const Matrix3<float>& m = getWorldTransform().GetMatrix();
    // This changes the frame only; the camera's matrices stay stale until updateMatrices runs.
    mCamera->SetLocation(getWorldTransform().GetTranslate());
    if (mConvention == FACING_X)
        mCamera->SetAxes(column(m, 0), column(m, 1), column(m, 2));
    else
        mCamera->SetAxes(-column(m, 2), column(m, 1), column(m, 0));
}

// Reads back the mapping of setLocalFromCamera. With an identity rotation the result is (1, 0, 0)
// for FACING_X and (0, 0, -1) for FACING_MINUS_Z.
Vector3<float> oxCameraNode::getLocalDVector() const
{
    const Matrix3<float>& m = getLocalTransform().GetMatrix();
    if (mConvention == FACING_X)
        return column(m, 0);
    if (mConvention == FACING_MINUS_Z)
        return -column(m, 2);
    return Vector3<float>(0.0f, 0.0f, 0.0f);
}

Vector3<float> oxCameraNode::getLocalUVector() const
{
    if (mConvention == FACING_X || mConvention == FACING_MINUS_Z)
        return column(getLocalTransform().GetMatrix(), 1);
    return Vector3<float>(0.0f, 0.0f, 0.0f);
}

Vector3<float> oxCameraNode::getLocalRVector() const
{
    const Matrix3<float>& m = getLocalTransform().GetMatrix();
    if (mConvention == FACING_X)
        return column(m, 2);
    if (mConvention == FACING_MINUS_Z)
        return column(m, 0);
    return Vector3<float>(0.0f, 0.0f, 0.0f);
}

void oxCameraNode::setLocalTranslate(const Vector3<float>& translate, bool mark)
{
    editLocalTransform(false).SetTranslate(translate);
    if (mark)
        markDownAndUp();
}

// A negative c replaces no column, which is how the axis setters handle an unknown convention: the
// rotation is written back unchanged and the marking still takes place.
void oxCameraNode::setLocalColumn(int c, const Vector3<float>& value, bool mark)
{
    oxGenericTransformation<float>& local = editLocalTransform(false);
    Matrix3<float> m = local.GetMatrix();
    if (c >= 0)
        for (int row = 0; row < 3; ++row)
            m[row][c] = value[row];
    local.SetRotate(m);
    if (mark)
        markDownAndUp();
}

// The sign flip matches getLocalDVector, so a vector set here reads back the same.
void oxCameraNode::setLocalDVector(const Vector3<float>& d, bool mark)
{
    if (mConvention == FACING_X)
        setLocalColumn(0, d, mark);
    else if (mConvention == FACING_MINUS_Z)
        setLocalColumn(2, -d, mark);
    else
        setLocalColumn(-1, d, mark);
}

void oxCameraNode::setLocalUVector(const Vector3<float>& u, bool mark)
{
    setLocalColumn(mConvention == FACING_X || mConvention == FACING_MINUS_Z ? 1 : -1, u, mark);
}

void oxCameraNode::setLocalRVector(const Vector3<float>& r, bool mark)
{
    if (mConvention == FACING_X)
        setLocalColumn(2, r, mark);
    else if (mConvention == FACING_MINUS_Z)
        setLocalColumn(0, r, mark);
    else
        setLocalColumn(-1, r, mark);
}

// Adds the camera node's own flags to those the base returns. SF_WORLD_DATA is set even when all
// is false. The result is the node's full flag set after merging, not just the bits added here.
uint32_t oxCameraNode::setDirtyDown(bool all)
{
    const uint32_t r = oxNode::setDirtyDown(all);
    orFlags(r | (all ? uint32_t(SF_ALL | SF_CAMERA_NODE_ALL) : uint32_t(SF_CAMERA_NODE | SF_WORLD_DATA)));
    return getDirtinessFlags();
}

void oxCameraNode::UpdateWorldData()
{
    // The base must run first: it brings the world transform up to date, which the copy then
    // reads.
    oxNode::UpdateWorldData();
    copyWorldFrameToCamera();
}

void oxCameraNode::UpdateWorldData_Flags()
{
    oxNode::UpdateWorldData_Flags();
    if (!mCamera)
        return;
    copyWorldFrameToCamera();
    // The frame setters do not refresh the matrices, so they are rebuilt here, after the copy.
    mCamera->updateMatrices();
}

// The node's own search comes first, so the camera is found only when nothing there matches.
oxObject* oxCameraNode::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxNode::GetObjectByName(name))
        return found;
    return mCamera ? mCamera->GetObjectByName(name) : nullptr;
}

void oxCameraNode::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxNode::GetAllObjectsByName(name, objects);
    if (mCamera)
        mCamera->GetAllObjectsByName(name, objects);
}

oxObject* oxCameraNode::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxNode::GetObjectByID(id))
        return found;
    return mCamera ? mCamera->GetObjectByID(id) : nullptr;
}

// Reads in the order Save writes: base, camera id, convention. The id is only recorded here; Link
// turns it into a pointer. An older stream leaves the convention as the node already had it.
void oxCameraNode::Load(oxBaseStream& stream, oxLink* link)
{
    oxNode::Load(stream, link);
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id);
    if (stream.IsVersionAtLeast(kVersion514)) {
        int32_t convention = FACING_X;
        stream.Read(convention);
        mConvention = static_cast<FacingConvention>(convention);
    }
}

void oxCameraNode::Link(oxBaseStream& stream, oxLink* link)
{
    // Base references are resolved before the camera, in the order Load added them.
    oxNode::Link(stream, link);
    mCamera = stream.ResolveLink<oxCamera>(link);
}

bool oxCameraNode::Register(oxBaseStream& stream) const
{
    if (!oxNode::Register(stream))
        return false;
    // The camera's own result is ignored, so it does not affect whether this node counts as
    // registered.
    if (mCamera)
        mCamera->Register(stream);
    return true;
}

void oxCameraNode::Save(oxBaseStream& stream) const
{
    oxNode::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(mCamera.get()));
    if (stream.IsVersionAtLeast(kVersion514))
        stream.Write(int32_t(mConvention));
}

int64_t oxCameraNode::GetDiskUsed(const oxBaseStream& stream) const
{
    // The camera id takes 8 bytes and the int32 convention 4 more, giving 12.
    return oxNode::GetDiskUsed(stream) + (stream.IsVersionAtLeast(kVersion514) ? 12 : 8);
}

bool oxCameraNode::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    return oxNode::Equals(other);
}

bool oxCameraNode::Clone(oxRttiInterface*& target) const
{
    // A caller may pass an object it has already created, such as one of a derived class; only
    // null makes a new node here.
    if (!target)
        target = new oxCameraNode;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxNode::Clone(target);
}

} // namespace ox
