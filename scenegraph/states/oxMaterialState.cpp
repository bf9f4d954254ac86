/*
 * Initialises, compares, streams and clones a surface material. The constructor takes its values
 * from setToDefault. Load, Save and GetDiskUsed follow one record layout with the same two version
 * tests, so a change to one has to be made in the other two. Equals allows small float differences
 * where operator== is exact.
 */
#include "scenegraph/states/oxMaterialState.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <cmath>

namespace ox {

OX_IMPLEMENT_RTTI(oxMaterialState, "oxCore.oxMaterialState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxMaterialState)

namespace {

constexpr uint32_t kSpecularLevelVersion = 0x40009; // 4.09
constexpr uint32_t kGlowVersion = 0x4000C;          // 4.12

// The tolerance is absolute: 0.5 and 0.5000005 match, 0.5 and 0.50001 do not, and a NaN matches
// nothing, itself included.
bool closeTo(float a, float b)
{
    return std::fabs(a - b) < 1e-6f;
}

} // namespace

oxMaterialState::oxMaterialState()
{
    setToDefault();
}

oxMaterialState::~oxMaterialState()
{
    // Runs while the object's own members still exist; they are destroyed after this body.
    mControllers.detachAll();
}

void oxMaterialState::setToDefault()
{
    mEmissive = Wm4::ColorRGB(0.0f, 0.0f, 0.0f);
    mAmbient = Wm4::ColorRGB(0.0f, 0.0f, 0.0f);
    mDiffuse = Wm4::ColorRGB(0.8f, 0.8f, 0.8f);
    mSpecular = Wm4::ColorRGB(0.0f, 0.0f, 0.0f);
    mAlpha = 1.0f;
    mShininess = 0.0f;
    mSpecularLevel = 0.0f;
    mGlow = false;
}

bool oxMaterialState::operator==(const oxMaterialState& other) const
{
    return mEmissive == other.mEmissive && mAmbient == other.mAmbient && mDiffuse == other.mDiffuse &&
           mSpecular == other.mSpecular && mSpecularLevel == other.mSpecularLevel && mAlpha == other.mAlpha &&
           mShininess == other.mShininess && mGlow == other.mGlow && mName == other.mName;
}

void oxMaterialState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(mEmissive);
    stream.Write(mAmbient);
    stream.Write(mDiffuse);
    stream.Write(mSpecular);
    stream.Write(mAlpha);
    stream.Write(mShininess);
    // The versioned fields come last, although mSpecularLevel is declared before mAlpha, so an
    // older record is a prefix of a newer one.
    if (stream.IsVersionAtLeast(kSpecularLevelVersion))
        stream.Write(mSpecularLevel);
    if (stream.IsVersionAtLeast(kGlowVersion))
        stream.Write(mGlow);
}

int64_t oxMaterialState::GetDiskUsed(const oxBaseStream& stream) const
{
    // Four colours of three 4-byte floats make 48, alpha and shininess 8 more. From 4.12 on the
    // total added to the base size is 56 + 4 + 1 = 61.
    int64_t size = oxGlobalState::GetDiskUsed(stream) + 56;
    if (stream.IsVersionAtLeast(kSpecularLevelVersion))
        size += 4;
    if (stream.IsVersionAtLeast(kGlowVersion))
        size += 1;
    return size;
}

void oxMaterialState::Load(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Load(stream, link);
    stream.Read(mEmissive);
    stream.Read(mAmbient);
    stream.Read(mDiffuse);
    stream.Read(mSpecular);
    stream.Read(mAlpha);
    stream.Read(mShininess);
    // An older stream leaves the field as it was, which is 0 on a newly constructed material.
    if (stream.IsVersionAtLeast(kSpecularLevelVersion))
        stream.Read(mSpecularLevel);
    if (stream.IsVersionAtLeast(kGlowVersion))
        stream.Read(mGlow);
}

bool oxMaterialState::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const auto* state = static_cast<const oxMaterialState*>(other);
    return mEmissive.Equals(state->mEmissive) && mAmbient.Equals(state->mAmbient) && mDiffuse.Equals(state->mDiffuse) &&
           mSpecular.Equals(state->mSpecular) && closeTo(mSpecularLevel, state->mSpecularLevel) &&
           closeTo(mAlpha, state->mAlpha) && closeTo(mShininess, state->mShininess) && mGlow == state->mGlow;
}

bool oxMaterialState::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxMaterialState;
    else if (!target->IsDerived(TYPE))
        return false;
    // The base part is cloned first, so a failure there leaves the target's material fields
    // untouched.
    if (!oxGlobalState::Clone(target))
        return false;
    auto* state = static_cast<oxMaterialState*>(target);
    state->mEmissive = mEmissive;
    state->mAmbient = mAmbient;
    state->mDiffuse = mDiffuse;
    state->mSpecular = mSpecular;
    state->mSpecularLevel = mSpecularLevel;
    state->mAlpha = mAlpha;
    state->mShininess = mShininess;
    state->mGlow = mGlow;
    return true;
}

} // namespace ox
