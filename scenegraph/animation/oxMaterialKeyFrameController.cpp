/*
 * Drives the emissive colour and the alpha of a material state from two independent keyed
 * channels. Update passes the base gate once, then runs each channel through the same steps: check
 * the arrays, search the keys, interpolate and write. Times, values and the last search index sit
 * in parallel arrays indexed by channel, so a channel that is skipped does not disturb the other.
 * Loading, linking and saving walk the channels in enum order, times before values, which fixes
 * the layout of the record.
 */
#include "scenegraph/animation/oxMaterialKeyFrameController.h"

#include "scenegraph/animation/detail/oxKeyArrayLookup.h"
#include "scenegraph/animation/detail/oxKeySearch.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxMaterialKeyFrameController, "ox.oxMaterialKeyFrameController", oxController)
OX_IMPLEMENT_FACTORY(oxMaterialKeyFrameController)

void oxMaterialKeyFrameController::GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex,
                                              float& normTime, int& i0, int& i1)
{
    detail::searchKeys(controlTime, quantity, times, lastIndex, normTime, i0, i1);
}

// Linear and unchecked, like its opacity counterpart: values 0.2 and 0.6 with u = 0.5 give 0.4.
// The array must have passed the checks in Update.
float oxMaterialKeyFrameController::getSelfIllumCoef(float u, int i0, int i1) const
{
    const float* v = mData[SELF_ILLUM]->GetData();
    return v[i0] + u * (v[i1] - v[i0]);
}

float oxMaterialKeyFrameController::getOpacityCoef(float u, int i0, int i1) const
{
    const float* v = mData[OPACITY]->GetData();
    return v[i0] + u * (v[i1] - v[i0]);
}

bool oxMaterialKeyFrameController::Update(double applicationTime)
{
    if (!oxController::Update(applicationTime))
        return false;
    // May be null; the loop still runs then, and only the writes are left out.
    oxMaterialState* material = oxStaticCast<oxMaterialState>(GetObject());
    const float c = float(GetControlTime(applicationTime));
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const oxFloatArray* t = mTimes[channel].get();
        const oxFloatArray* v = mData[channel].get();
        // Skips this channel only, so opacity is still animated when the self-illumination has no
        // keys.
        if (!t || !v || t->GetQuantity() <= 0 || !t->GetData() || !v->GetData() || v->GetQuantity() < t->GetQuantity())
            continue;
        float u = 0.0f;
        int i0 = 0;
        int i1 = 0;
        // Each channel has its own index, since the two times arrays may differ in length and
        // spacing.
        GetKeyInfo(c, t->GetQuantity(), t->GetData(), mLastIndex[channel], u, i0, i1);
        if (!material)
            continue;
        // One coefficient fills red, green and blue, which replaces any tint the emissive colour
        // had.
        if (channel == SELF_ILLUM) {
            const float coef = getSelfIllumCoef(u, i0, i1);
            // Everything that is not self-illumination ends up as alpha, so a new entry in the
            // enum needs its own branch here.
            material->setEmissive(Wm4::ColorRGB(coef, coef, coef));
        } else {
            material->setAlpha(getOpacityCoef(u, i0, i1));
        }
    }
    return true;
}

void oxMaterialKeyFrameController::Load(oxBaseStream& stream, oxLink* link)
{
    oxController::Load(stream, link);
    // Two ids per channel, four in all. The flat loop suffices because Load only queues them; Link
    // sorts them into times and values.
    for (int i = 0; i < 2 * CHANNEL_COUNT; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxMaterialKeyFrameController::Link(oxBaseStream& stream, oxLink* link)
{
    oxController::Link(stream, link);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        // Alternates times and values within a channel, just as Save writes them. Two separate
        // loops would mix up the arrays.
        mTimes[channel] = stream.ResolveLink<oxFloatArray>(link);
        mData[channel] = stream.ResolveLink<oxFloatArray>(link);
    }
}

bool oxMaterialKeyFrameController::Register(oxBaseStream& stream) const
{
    // A false result from the base ends the walk before any array is registered.
    if (!oxController::Register(stream))
        return false;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (mTimes[channel])
            mTimes[channel]->Register(stream);
        if (mData[channel])
            mData[channel]->Register(stream);
    }
    return true;
}

void oxMaterialKeyFrameController::Save(oxBaseStream& stream) const
{
    oxController::Save(stream);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        stream.Write(static_cast<const oxRttiInterface*>(mTimes[channel].get()));
        stream.Write(static_cast<const oxRttiInterface*>(mData[channel].get()));
    }
}

int64_t oxMaterialKeyFrameController::GetDiskUsed(const oxBaseStream& stream) const
{
    // Two 8-byte link ids per channel, so 32 bytes for the two channels.
    return oxController::GetDiskUsed(stream) + 16 * CHANNEL_COUNT;
}

bool oxMaterialKeyFrameController::Equals(const oxRttiInterface* other) const
{
    // Accepts this class or one derived from it, then compares the timing alone; keys and values
    // are ignored.
    return other && other->IsDerived(TYPE) && oxController::Equals(other);
}

bool oxMaterialKeyFrameController::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxMaterialKeyFrameController;
    else if (!target->IsDerived(TYPE))
        return false;
    // Times and values are not handed over: a target that already exists keeps the arrays it had.
    return oxController::Clone(target);
}

oxObject* oxMaterialKeyFrameController::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxController::GetObjectByName(name))
        return found;
    // Reached only when the controller itself does not answer to the name.
    return detail::findInKeyArraysByName(name, mTimes, mData);
}

void oxMaterialKeyFrameController::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxController::GetAllObjectsByName(name, objects);
    detail::findAllInKeyArraysByName(name, objects, mTimes, mData);
}

oxObject* oxMaterialKeyFrameController::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxController::GetObjectByID(id))
        return found;
    return detail::findInKeyArraysByID(id, mTimes, mData);
}

} // namespace ox
