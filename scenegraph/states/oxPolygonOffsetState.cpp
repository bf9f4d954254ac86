/*
 * Streams, compares and clones the three enable flags and two factors of a polygon offset. Load
 * and Save must keep the same field order, and GetDiskUsed has to match the bytes they handle. The
 * base class part comes first in the record.
 */
#include "scenegraph/states/oxPolygonOffsetState.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxPolygonOffsetState, "oxCore.oxPolygonOffsetState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxPolygonOffsetState)

oxPolygonOffsetState::oxPolygonOffsetState() = default;

void oxPolygonOffsetState::Load(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Load(stream, link);
    // The record carries no field tags, so position alone tells the three flags apart.
    stream.Read(mFillEnabled);
    stream.Read(mLineEnabled);
    stream.Read(mPointEnabled);
    stream.Read(mScale);
    stream.Read(mBias);
}

void oxPolygonOffsetState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(mFillEnabled);
    stream.Write(mLineEnabled);
    stream.Write(mPointEnabled);
    stream.Write(mScale);
    stream.Write(mBias);
}

int64_t oxPolygonOffsetState::GetDiskUsed(const oxBaseStream& stream) const
{
    // Three flags of one byte and two 4-byte floats: 3 + 8 = 11.
    return oxGlobalState::GetDiskUsed(stream) + 11;
}

bool oxPolygonOffsetState::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const oxPolygonOffsetState* state = static_cast<const oxPolygonOffsetState*>(other);
    // The floats are compared exactly, unlike the tolerant comparison in oxMaterialState.
    return mFillEnabled == state->mFillEnabled && mLineEnabled == state->mLineEnabled &&
           mPointEnabled == state->mPointEnabled && mScale == state->mScale && mBias == state->mBias;
}

bool oxPolygonOffsetState::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxPolygonOffsetState;
    else if (!target->IsDerived(TYPE))
        return false;
    // Valid for both paths: the target is either newly created here or has passed the type test.
    oxPolygonOffsetState* state = static_cast<oxPolygonOffsetState*>(target);
    state->mFillEnabled = mFillEnabled;
    state->mLineEnabled = mLineEnabled;
    state->mPointEnabled = mPointEnabled;
    state->mScale = mScale;
    state->mBias = mBias;
    return oxGlobalState::Clone(target);
}

} // namespace ox
