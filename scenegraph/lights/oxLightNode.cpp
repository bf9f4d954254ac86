#include "scenegraph/lights/oxLightNode.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxLightNode, "oxCore.oxLightNode", oxNode)
OX_IMPLEMENT_FACTORY(oxLightNode)

oxLightNode::oxLightNode() = default;

oxLightNode::oxLightNode(oxLight* light) : mLight(light)
{
    if (mLight)
        takeFrameFromLight();
}

oxLightNode::~oxLightNode()
{
    mLight = nullptr;
}

void oxLightNode::takeFrameFromLight()
{
    oxGenericTransformation<float>& local = editLocalTransform(false);
    local.SetTranslate(mLight->getPosition());
    local.SetRotate(Wm4::Matrix3<float>(mLight->getDVector(), mLight->getUVector(), mLight->getRVector(), true));
}

void oxLightNode::giveFrameToLight()
{
    if (!mLight)
        return;
    const oxGenericTransformation<float>& world = getWorldTransform();
    mLight->setPosition(world.GetTranslate());
    mLight->setDVector(world.GetRotate().GetColumn(0));
    mLight->setUVector(world.GetRotate().GetColumn(1));
    mLight->setRVector(world.GetRotate().GetColumn(2));
}

void oxLightNode::SetLight(oxLight* light)
{
    mLight = light;
    if (!mLight)
        return;
    takeFrameFromLight();
    UpdateWorldData();
    UpdateWorldBound();
    if (oxSpatial* parent = editParent()) {
        parent->UpdateWorldBound();
        PropagateBoundToRoot();
    }
}

uint32_t oxLightNode::setDirtyDown(bool all)
{
    const uint32_t children = oxNode::setDirtyDown(all);
    if (!mLight)
        return children;
    mLight->setDirty(true);
    orFlags((all ? (SF_ALL | SF_LIGHT_NODE | SF_LIGHT) : (SF_LIGHT_NODE | SF_WORLD_DATA)) | children);
    return getDirtinessFlags();
}

void oxLightNode::UpdateWorldData()
{
    oxNode::UpdateWorldData();
    giveFrameToLight();
}

void oxLightNode::UpdateWorldData_Flags()
{
    oxNode::UpdateWorldData_Flags();
    giveFrameToLight();
}

oxObject* oxLightNode::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxNode::GetObjectByName(name))
        return found;
    return mLight ? mLight->GetObjectByName(name) : nullptr;
}

void oxLightNode::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxNode::GetAllObjectsByName(name, objects);
    if (mLight)
        mLight->GetAllObjectsByName(name, objects);
}

oxObject* oxLightNode::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxNode::GetObjectByID(id))
        return found;
    return mLight ? mLight->GetObjectByID(id) : nullptr;
}

void oxLightNode::Save(oxBaseStream& stream) const
{
    oxNode::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(mLight.get()));
}

int64_t oxLightNode::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxNode::GetDiskUsed(stream) + 8;
}

void oxLightNode::Load(oxBaseStream& stream, oxLink* link)
{
    oxNode::Load(stream, link);
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id);
}

void oxLightNode::Link(oxBaseStream& stream, oxLink* link)
{
    oxNode::Link(stream, link);
    mLight = stream.ResolveLink<oxLight>(link);
}

bool oxLightNode::Register(oxBaseStream& stream) const
{
    if (!oxNode::Register(stream))
        return false;
    if (mLight)
        mLight->Register(stream);
    return true;
}

bool oxLightNode::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxNode::Equals(other);
}

bool oxLightNode::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxLightNode;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxNode::Clone(target);
}

} // namespace ox
