/*
 * Animates texture UV offsets from key frames, with one array of times and one array of offsets
 * per channel. Update first evaluates the channels that have usable keys, then applies the results
 * to the textures of the attached texture state, choosing the channel by texture type and by role
 * inside a mix texture. The streaming methods walk the channels in the same order and share one
 * version test, so that ids are written, read and resolved in step.
 */
#include "scenegraph/animation/oxTextureKeyFrameController.h"

#include "scenegraph/animation/detail/oxKeyArrayLookup.h"
#include "scenegraph/animation/detail/oxKeySearch.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxTexture.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxTextureKeyFrameController, "oxCore.oxTextureKeyFrameController", oxController)
OX_IMPLEMENT_FACTORY(oxTextureKeyFrameController)

using Wm4::Vector2;

namespace {

constexpr uint32_t kOpacityChannelVersion = 0x4000B; // 4.11

// Streams older than the opacity version hold no ids for that channel. Load, Link, Register and
// Save must all ask here: if one of them counted the channel differently, the ids after it would
// be assigned to the wrong arrays.
bool channelStreamed(const oxBaseStream& stream, int channel)
{
    return channel != oxTextureKeyFrameController::OPACITY_UV || stream.IsVersionAtLeast(kOpacityChannelVersion);
}

} // namespace

void oxTextureKeyFrameController::GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex,
                                             float& normTime, int& i0, int& i1) const
{
    detail::searchKeys(controlTime, quantity, times, lastIndex, normTime, i0, i1);
}

// Linear interpolation between two keys: (0, 0) and (0.5, 1) at u = 0.25 give (0.125, 0.25). The
// channel's data must exist and reach both indices, which Update checks beforehand.
Vector2<float> oxTextureKeyFrameController::getCoef(Channel channel, float u, int i0, int i1) const
{
    const Vector2<float>* v = mData[channel]->GetData();
    return v[i0] + (v[i1] - v[i0]) * u;
}

void oxTextureKeyFrameController::applyToTexture(oxTexture* texture, const bool present[CHANNEL_COUNT],
                                                 const Vector2<float> values[CHANNEL_COUNT])
{
    if (!texture)
        return;
    const int base = texture->getBaseTexType();
    if (present[DIFFUSE_UV] && base == oxTexture::DIFFUSE)
        texture->SetUVOffset(values[DIFFUSE_UV]);
    if (present[OPACITY_UV] && base == oxTexture::OPACITY)
        texture->SetUVOffset(values[OPACITY_UV]);
    // The maps inside a mix texture are driven only when the mix texture itself is of the diffuse
    // type.
    if (base != oxTexture::DIFFUSE)
        return;
    oxMixTexture* mix = oxStaticCast<oxMixTexture>(texture);
    if (!mix)
        return;
    // Pairs each mix channel with the map it moves. A map may be null, in which case its channel
    // is skipped.
    const struct {
        Channel channel;
        oxTexture* map;
    } maps[] = {{MIX_FIRST_UV, mix->getMap1().get()},
                {MIX_SECOND_UV, mix->getMap2().get()},
                {MIX_CACHE_UV, mix->getMixMap().get()}};
    for (const auto& entry : maps)
        if (present[entry.channel] && entry.map)
            entry.map->SetUVOffset(values[entry.channel]);
}

bool oxTextureKeyFrameController::Update(double applicationTime)
{
    if (!oxController::Update(applicationTime))
        return false;
    const float c = float(GetControlTime(applicationTime));
    bool present[CHANNEL_COUNT] = {};
    Vector2<float> values[CHANNEL_COUNT];
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const oxFloatArray* t = mTimes[channel].get();
        const oxVector2fArray* v = mData[channel].get();
        // The key indices found in the times also index the values, so fewer values than times
        // would be read past their end: 5 times with 4 values disable the channel. Extra values
        // are harmless and unused. A disabled channel leaves the texture offsets untouched.
        if (!t || !v || t->GetQuantity() <= 0 || !t->GetData() || !v->GetData() || v->GetQuantity() < t->GetQuantity())
            continue;
        float u = 0.0f;
        int i0 = 0;
        int i1 = 0;
        // Each channel passes its own mLastIndex by reference, so the search state of one channel
        // does not disturb another with different key times.
        GetKeyInfo(c, t->GetQuantity(), t->GetData(), mLastIndex[channel], u, i0, i1);
        values[channel] = getCoef(Channel(channel), u, i0, i1);
        present[channel] = true;
    }
    // The channels are evaluated once and shared by all slots, so two diffuse textures receive the
    // same offset. If the object is not a texture state the values are dropped and the update
    // still succeeds.
    if (oxTextureState* state = oxStaticCast<oxTextureState>(GetObject()))
        for (unsigned slot = 0; slot < state->getNbTexture(); ++slot)
            applyToTexture((*state)[slot].get(), present, values);
    return true;
}

void oxTextureKeyFrameController::Load(oxBaseStream& stream, oxLink* link)
{
    oxController::Load(stream, link);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (!channelStreamed(stream, channel))
            continue;
        // Two ids per channel, the times first and the values second; Link resolves them in that
        // order.
        for (int i = 0; i < 2; ++i) {
            oxRttiInterface* id = nullptr;
            stream.Read(id);
            stream.addObjectReference(link, id);
        }
    }
}

void oxTextureKeyFrameController::Link(oxBaseStream& stream, oxLink* link)
{
    oxController::Link(stream, link);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (!channelStreamed(stream, channel))
            continue;
        mTimes[channel] = stream.ResolveLink<oxFloatArray>(link);
        mData[channel] = stream.ResolveLink<oxVector2fArray>(link);
    }
}

bool oxTextureKeyFrameController::Register(oxBaseStream& stream) const
{
    if (!oxController::Register(stream))
        return false;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (!channelStreamed(stream, channel))
            continue;
        // Absent arrays are not registered, while Save still writes both ids of the channel, so
        // the layout does not depend on which arrays are set.
        if (mTimes[channel])
            mTimes[channel]->Register(stream);
        if (mData[channel])
            mData[channel]->Register(stream);
    }
    return true;
}

void oxTextureKeyFrameController::Save(oxBaseStream& stream) const
{
    oxController::Save(stream);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (!channelStreamed(stream, channel))
            continue;
        stream.Write(static_cast<const oxRttiInterface*>(mTimes[channel].get()));
        stream.Write(static_cast<const oxRttiInterface*>(mData[channel].get()));
    }
}

int64_t oxTextureKeyFrameController::GetDiskUsed(const oxBaseStream& stream) const
{
    // Each streamed channel takes two ids of 8 bytes: five channels make 80 bytes, and the four
    // left without opacity make 64.
    return oxController::GetDiskUsed(stream) + (stream.IsVersionAtLeast(kOpacityChannelVersion) ? 80 : 64);
}

bool oxTextureKeyFrameController::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxController::Equals(other);
}

bool oxTextureKeyFrameController::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxTextureKeyFrameController;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxController::Clone(target);
}

// The base class's objects take precedence; the key arrays are searched only when it finds
// nothing.
oxObject* oxTextureKeyFrameController::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxController::GetObjectByName(name))
        return found;
    return detail::findInKeyArraysByName(name, mTimes, mData);
}

// Unlike the single lookup, this gathers matches from both the base class and the key arrays into
// the same list.
void oxTextureKeyFrameController::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxController::GetAllObjectsByName(name, objects);
    detail::findAllInKeyArraysByName(name, objects, mTimes, mData);
}

// Follows the same precedence as the lookup by name.
oxObject* oxTextureKeyFrameController::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxController::GetObjectByID(id))
        return found;
    return detail::findInKeyArraysByID(id, mTimes, mData);
}

} // namespace ox
