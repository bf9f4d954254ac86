/*
 * Streams, compares and copies the face culling settings on top of what oxGlobalState handles.
 * Save fixes the order (base part, enabled flag, front face, cull face), which Load has to repeat
 * and GetDiskUsed has to add up.
 */
#include "scenegraph/states/oxCullState.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxCullState, "oxCore.oxCullState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxCullState)

const char* const oxCullState::ms_aacFrontMode[2] = {"FT_CCW", "FT_CW"};
// Indexed by the enum value: CT_BACK is 1, the second name.
const char* const oxCullState::ms_aacCullMode[2] = {"CT_FRONT", "CT_BACK"};

oxCullState::oxCullState() = default;

void oxCullState::Load(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Load(stream, link);
    stream.Read(mEnabled);
    // Enums travel as 32-bit integers, hence the detour through an int32_t and the cast back.
    int32_t frontFace = int32_t(mFrontFace);
    stream.Read(frontFace);
    mFrontFace = static_cast<FrontMode>(frontFace);
    int32_t cullFace = int32_t(mCullFace);
    stream.Read(cullFace);
    mCullFace = static_cast<CullMode>(cullFace);
}

void oxCullState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(mEnabled);
    stream.Write(int32_t(mFrontFace));
    stream.Write(int32_t(mCullFace));
}

int64_t oxCullState::GetDiskUsed(const oxBaseStream& stream) const
{
    // One bool of 1 byte and two 4-byte enums: 1 + 4 + 4 = 9.
    return oxGlobalState::GetDiskUsed(stream) + 9;
}

bool oxCullState::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const oxCullState* state = static_cast<const oxCullState*>(other);
    return mEnabled == state->mEnabled && mFrontFace == state->mFrontFace && mCullFace == state->mCullFace;
}

bool oxCullState::Clone(oxRttiInterface*& target) const
{
    // Creates a state for a null target, otherwise fills the given one; an unrelated type is
    // refused with the target unchanged.
    if (!target)
        target = new oxCullState;
    else if (!target->IsDerived(TYPE))
        return false;
    oxCullState* state = static_cast<oxCullState*>(target);
    state->mEnabled = mEnabled;
    state->mFrontFace = mFrontFace;
    state->mCullFace = mCullFace;
    return oxGlobalState::Clone(target);
}

} // namespace ox
