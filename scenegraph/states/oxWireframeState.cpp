/*
 * Streams, measures, compares and clones a single on/off flag on top of the oxGlobalState part.
 * Load and Save handle the base part first and then the flag, so both must change together, along
 * with GetDiskUsed.
 */
#include "scenegraph/states/oxWireframeState.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxWireframeState, "oxCore.oxWireframeState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxWireframeState)

oxWireframeState::oxWireframeState() = default;

void oxWireframeState::Load(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Load(stream, link);
    stream.Read(mEnabled);
}

void oxWireframeState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(mEnabled);
}

int64_t oxWireframeState::GetDiskUsed(const oxBaseStream& stream) const
{
    // One byte for mEnabled, because the stream writes a bool as a single byte.
    return oxGlobalState::GetDiskUsed(stream) + 1;
}

bool oxWireframeState::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const oxWireframeState* state = static_cast<const oxWireframeState*>(other);
    return mEnabled == state->mEnabled;
}

bool oxWireframeState::Clone(oxRttiInterface*& target) const
{
    // A null target gets a new state; a target of a foreign type is refused untouched.
    if (!target)
        target = new oxWireframeState;
    else if (!target->IsDerived(TYPE))
        return false;
    oxWireframeState* state = static_cast<oxWireframeState*>(target);
    state->mEnabled = mEnabled;
    return oxGlobalState::Clone(target);
}

} // namespace ox
