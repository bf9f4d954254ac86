/*
 * Turns a node about its own Y axis toward a camera during the full world-data update, then
 * updates the children from the turned transform. The camera is held by counted reference rather
 * than as a child, so searches, registration and the stream record handle it separately, after the
 * base class has done its part. A loaded node has its camera only once Link has resolved the
 * reference that Load recorded.
 */
#include "scenegraph/nodes/oxBillboardNode.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <cmath>

namespace ox {

OX_IMPLEMENT_RTTI(oxBillboardNode, "oxCore.oxBillboardNode", oxNode)
OX_IMPLEMENT_FACTORY(oxBillboardNode)

oxBillboardNode::oxBillboardNode(oxCamera* camera) : mCamera(camera) {}

oxBillboardNode::~oxBillboardNode() = default;

void oxBillboardNode::AlignTo(oxCamera* camera)
{
    if (mCamera.get() != camera)
        mCamera = camera;
}

// Takes the camera position into model space and ignores its Y, so the node turns but does not
// tilt. The turn carries the model Z axis toward the camera: for p = (1, 0, 0) the angle is 90
// degrees, c = 0 and s = 1, and (0, 0, 1) becomes (1, 0, 0). mCamera must not be null here.
void oxBillboardNode::faceCamera()
{
    oxGenericTransformation<float>& world = editWorldTransform(false);
    const Wm4::Vector3<float> p = world.ApplyInverse(mCamera->GetLocation(), true);
    // atan2(0, 0) is 0: a camera on the model Y axis leaves the node unturned.
    const float angle = std::atan2(p.X(), p.Z());
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Wm4::Matrix3<float> turn(c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);
    // With the turn on the right, it acts in model space, before the world rotation.
    const Wm4::Matrix3<float> turned = world.GetMatrix() * turn;
    // The scale and its flags stay. A world in general-matrix form (shear)
    // stays in that form: taken for a rotation with a scale, its linear part
    // would get the scale a second time.
    if (world.IsRSMatrix())
        world.SetRotate(turned);
    else
        world.SetMatrix(turned);
}

void oxBillboardNode::UpdateWorldData()
{
    // The base call must come first because faceCamera builds on the world transform it leaves;
    // the children come last because they must see the turned one.
    oxSpatial::UpdateWorldData();
    if (mCamera)
        faceCamera();
    for (int i = 0; i < getNbChildren(); ++i) {
        if (oxSpatial* child = getChild(i)) {
            child->UpdateWorldData();
            child->UpdateWorldBound();
        }
    }
}

oxObject* oxBillboardNode::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxNode::GetObjectByName(name))
        return found;
    return mCamera ? mCamera->GetObjectByName(name) : nullptr;
}

void oxBillboardNode::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxNode::GetAllObjectsByName(name, objects);
    if (mCamera)
        mCamera->GetAllObjectsByName(name, objects);
}

oxObject* oxBillboardNode::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxNode::GetObjectByID(id))
        return found;
    return mCamera ? mCamera->GetObjectByID(id) : nullptr;
}

void oxBillboardNode::Load(oxBaseStream& stream, oxLink* link)
{
    oxNode::Load(stream, link);
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id);
}

void oxBillboardNode::Link(oxBaseStream& stream, oxLink* link)
{
    oxNode::Link(stream, link);
    // ResolveLink is given no id, so references must be resolved in the order Load added them: the
    // base class's first, then the camera.
    mCamera = stream.ResolveLink<oxCamera>(link);
}

bool oxBillboardNode::Register(oxBaseStream& stream) const
{
    if (!oxNode::Register(stream))
        return false;
    if (mCamera)
        mCamera->Register(stream);
    return true;
}

void oxBillboardNode::Save(oxBaseStream& stream) const
{
    oxNode::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(mCamera.get()));
}

int64_t oxBillboardNode::GetDiskUsed(const oxBaseStream& stream) const
{
    // The 8 bytes are the camera reference that Save writes after the base record.
    return oxNode::GetDiskUsed(stream) + 8;
}

bool oxBillboardNode::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    return oxNode::Equals(other);
}

bool oxBillboardNode::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxBillboardNode;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxNode::Clone(target);
}

} // namespace ox
