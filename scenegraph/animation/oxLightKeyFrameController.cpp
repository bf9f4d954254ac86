/*
 * Sets the intensity of a light from one keyed channel of times and values. Update passes the base
 * gate, checks both arrays, searches the keys around the controller time and writes the
 * interpolated value through the light node to its light. The last search index stays in the
 * controller between updates. Load, Link and Save handle the times before the values, and that
 * order must stay the same in all three.
 */
#include "scenegraph/animation/oxLightKeyFrameController.h"

#include "scenegraph/animation/detail/oxKeySearch.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxLightKeyFrameController, "ox.oxLightKeyFrameController", oxController)
OX_IMPLEMENT_FACTORY(oxLightKeyFrameController)

void oxLightKeyFrameController::GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex,
                                           float& normTime, int& i0, int& i1)
{
    detail::searchKeys(controlTime, quantity, times, lastIndex, normTime, i0, i1);
}

// Linear between two values, with no checks: Update has to validate the arrays first. Times 0 and
// 2 with values 1 and 3 give u = 0.25 at time 0.5, hence intensity 1.5.
float oxLightKeyFrameController::getIntensityData(float u, int i0, int i1) const
{
    const float* v = mData->GetData();
    return v[i0] + u * (v[i1] - v[i0]);
}

bool oxLightKeyFrameController::Update(double applicationTime)
{
    if (!oxController::Update(applicationTime))
        return false;
    const oxFloatArray* t = mTimes.get();
    const oxFloatArray* v = mData.get();
    // Requiring as many values as times keeps i0 and i1 inside the value array wherever the search
    // lands. The update still counts as accepted, so a second call with the same time is refused
    // by the gate.
    if (!t || !v || t->GetQuantity() <= 0 || !t->GetData() || !v->GetData() || v->GetQuantity() < t->GetQuantity())
        return true;
    float u = 0.0f;
    int i0 = 0;
    int i1 = 0;
    // Runs before the light is looked up, so the search takes place even when there is nothing to
    // write to.
    GetKeyInfo(float(GetControlTime(applicationTime)), t->GetQuantity(), t->GetData(), mLastIndex, u, i0, i1);
    oxLightNode* node = oxStaticCast<oxLightNode>(GetObject());
    // Covers both a missing node and a node that holds no light.
    if (oxLight* light = node ? node->GetLight() : nullptr)
        light->setIntensity(getIntensityData(u, i0, i1));
    return true;
}

void oxLightKeyFrameController::Load(oxBaseStream& stream, oxLink* link)
{
    oxController::Load(stream, link);
    // Two ids, times then values, queued for Link to resolve in this order.
    for (int i = 0; i < 2; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxLightKeyFrameController::Link(oxBaseStream& stream, oxLink* link)
{
    oxController::Link(stream, link);
    mTimes = stream.ResolveLink<oxFloatArray>(link);
    mData = stream.ResolveLink<oxFloatArray>(link);
}

bool oxLightKeyFrameController::Register(oxBaseStream& stream) const
{
    // When the base returns false the arrays are not visited.
    if (!oxController::Register(stream))
        return false;
    if (mTimes)
        mTimes->Register(stream);
    if (mData)
        mData->Register(stream);
    return true;
}

void oxLightKeyFrameController::Save(oxBaseStream& stream) const
{
    oxController::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(mTimes.get()));
    stream.Write(static_cast<const oxRttiInterface*>(mData.get()));
}

int64_t oxLightKeyFrameController::GetDiskUsed(const oxBaseStream& stream) const
{
    // Two link ids of 8 bytes each, matching the two writes in Save.
    return oxController::GetDiskUsed(stream) + 16;
}

bool oxLightKeyFrameController::Equals(const oxRttiInterface* other) const
{
    // The keyed arrays take no part: two controllers with different curves and the same timing are
    // equal.
    return other && other->IsDerived(TYPE) && oxController::Equals(other);
}

bool oxLightKeyFrameController::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxLightKeyFrameController;
    else if (!target->IsDerived(TYPE))
        return false;
    // Neither array is assigned, so an existing target keeps its own times and values and takes
    // over only the base settings.
    return oxController::Clone(target);
}

oxObject* oxLightKeyFrameController::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxController::GetObjectByName(name))
        return found;
    // The times are asked before the values, after the controller itself.
    if (mTimes)
        if (oxObject* found = mTimes->GetObjectByName(name))
            return found;
    return mData ? mData->GetObjectByName(name) : nullptr;
}

void oxLightKeyFrameController::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxController::GetAllObjectsByName(name, objects);
    if (mTimes)
        mTimes->GetAllObjectsByName(name, objects);
    if (mData)
        mData->GetAllObjectsByName(name, objects);
}

oxObject* oxLightKeyFrameController::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxController::GetObjectByID(id))
        return found;
    if (mTimes)
        if (oxObject* found = mTimes->GetObjectByID(id))
            return found;
    return mData ? mData->GetObjectByID(id) : nullptr;
}

} // namespace ox
