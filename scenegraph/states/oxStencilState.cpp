/*
 * Streams, compares and clones the stencil settings, and defines the text names of their
 * enumerators. Enum fields travel as 32-bit integers, so Load reads them into a local and casts
 * back, while Save casts on the way out. Both use the same field order after the base part, and
 * GetDiskUsed states the resulting size.
 */
#include "scenegraph/states/oxStencilState.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxStencilState, "oxCore.oxStencilState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxStencilState)

const char* const oxStencilState::ms_aacCompare[8] = {"CF_NEVER",   "CF_LESS",     "CF_EQUAL",  "CF_LEQUAL",
                                                      "CF_GREATER", "CF_NOTEQUAL", "CF_GEQUAL", "CF_ALWAYS"};
// Entries follow the order of OperationType, so an enumerator's value is its index: OT_REPLACE is
// 2 and names the third entry. The compare names work the same way.
const char* const oxStencilState::ms_aacOperation[6] = {"OT_KEEP",      "OT_ZERO",      "OT_REPLACE",
                                                        "OT_INCREMENT", "OT_DECREMENT", "OT_INVERT"};

oxStencilState::oxStencilState() = default;

void oxStencilState::Load(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Load(stream, link);
    stream.Read(mEnabled);
    // The local gives Read a type of fixed width, whatever size the enum has. It starts from the
    // current value, so the member is unchanged if nothing is read into it.
    int32_t compare = int32_t(mCompare);
    stream.Read(compare);
    mCompare = static_cast<CompareFunction>(compare);
    stream.Read(mReference);
    stream.Read(mMask);
    stream.Read(mWriteMask);
    int32_t onFail = int32_t(mOnFail);
    stream.Read(onFail);
    mOnFail = static_cast<OperationType>(onFail);
    int32_t onZFail = int32_t(mOnZFail);
    stream.Read(onZFail);
    mOnZFail = static_cast<OperationType>(onZFail);
    int32_t onZPass = int32_t(mOnZPass);
    stream.Read(onZPass);
    mOnZPass = static_cast<OperationType>(onZPass);
}

void oxStencilState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(mEnabled);
    // The cast fixes the written width at four bytes to match the int32_t that Load reads.
    stream.Write(int32_t(mCompare));
    stream.Write(mReference);
    stream.Write(mMask);
    stream.Write(mWriteMask);
    stream.Write(int32_t(mOnFail));
    stream.Write(int32_t(mOnZFail));
    stream.Write(int32_t(mOnZPass));
}

int64_t oxStencilState::GetDiskUsed(const oxBaseStream& stream) const
{
    // One byte for the flag and seven 4-byte values, three of them operations: 1 + 28 = 29.
    return oxGlobalState::GetDiskUsed(stream) + 29;
}

bool oxStencilState::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const oxStencilState* state = static_cast<const oxStencilState*>(other);
    return mEnabled == state->mEnabled && mCompare == state->mCompare && mReference == state->mReference &&
           mMask == state->mMask && mWriteMask == state->mWriteMask && mOnFail == state->mOnFail &&
           mOnZFail == state->mOnZFail && mOnZPass == state->mOnZPass;
}

bool oxStencilState::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxStencilState;
    else if (!target->IsDerived(TYPE))
        return false;
    oxStencilState* state = static_cast<oxStencilState*>(target);
    state->mEnabled = mEnabled;
    state->mCompare = mCompare;
    state->mReference = mReference;
    state->mMask = mMask;
    state->mWriteMask = mWriteMask;
    state->mOnFail = mOnFail;
    state->mOnZFail = mOnZFail;
    state->mOnZPass = mOnZPass;
    // The own fields are already copied at this point; the result reports whether the base part
    // could be cloned too.
    return oxGlobalState::Clone(target);
}

} // namespace ox
