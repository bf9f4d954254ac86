/*
 * Reads, writes, measures, compares and clones two flags and a compare mode after the
 * oxGlobalState part. Load, Save and GetDiskUsed share one layout, so a change to the fields or
 * their order must be made in all three.
 */
#include "scenegraph/states/oxZBufferState.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxZBufferState, "oxCore.oxZBufferState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxZBufferState)

const char* const oxZBufferState::ms_aacCompareMode[8] = {"CF_NEVER",   "CF_LESS",     "CF_EQUAL",  "CF_LEQUAL",
                                                          "CF_GREATER", "CF_NOTEQUAL", "CF_GEQUAL", "CF_ALWAYS"};

oxZBufferState::oxZBufferState() = default;

void oxZBufferState::Load(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Load(stream, link);
    stream.Read(mEnabled);
    stream.Read(mWritable);
    // Starts from the current mode, so a read past the end of the data leaves mCompare unchanged.
    int32_t compare = int32_t(mCompare);
    stream.Read(compare);
    mCompare = static_cast<CompareMode>(compare);
}

void oxZBufferState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(mEnabled);
    stream.Write(mWritable);
    stream.Write(int32_t(mCompare));
}

int64_t oxZBufferState::GetDiskUsed(const oxBaseStream& stream) const
{
    // Two one-byte flags and a four-byte mode: 1 + 1 + 4 = 6.
    return oxGlobalState::GetDiskUsed(stream) + 6;
}

bool oxZBufferState::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const oxZBufferState* state = static_cast<const oxZBufferState*>(other);
    return mEnabled == state->mEnabled && mWritable == state->mWritable && mCompare == state->mCompare;
}

bool oxZBufferState::Clone(oxRttiInterface*& target) const
{
    // A null target gets a new state; one of another type fails before anything is copied.
    if (!target)
        target = new oxZBufferState;
    else if (!target->IsDerived(TYPE))
        return false;
    oxZBufferState* state = static_cast<oxZBufferState*>(target);
    state->mEnabled = mEnabled;
    state->mWritable = mWritable;
    state->mCompare = mCompare;
    return oxGlobalState::Clone(target);
}

} // namespace ox
