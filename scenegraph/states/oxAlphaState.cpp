/*
 * Streams, compares and copies the blending and alpha test settings, each method combining its own
 * fields with a call to the same method of oxGlobalState. Load and Save have to agree on the order
 * and width of the fields, and GetDiskUsed on the bytes that Save writes. The constant colour
 * takes part in Equals and Clone only.
 */
#include "scenegraph/states/oxAlphaState.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxAlphaState, "oxCore.oxAlphaState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxAlphaState)

const char* const oxAlphaState::ms_aacSrcBlend[13] = {"SBF_ZERO",
                                                      "SBF_ONE",
                                                      "SBF_DST_COLOR",
                                                      "SBF_ONE_MINUS_DST_COLOR",
                                                      "SBF_SRC_ALPHA",
                                                      "SBF_ONE_MINUS_SRC_ALPHA",
                                                      "SBF_DST_ALPHA",
                                                      "SBF_ONE_MINUS_DST_ALPHA",
                                                      "SBF_SRC_ALPHA_SATURATE",
                                                      "SBF_CONSTANT_COLOR",
                                                      "SBF_ONE_MINUS_CONSTANT_COLOR",
                                                      "SBF_CONSTANT_ALPHA",
                                                      "SBF_ONE_MINUS_CONSTANT_ALPHA"};
// Listed in enumerator order, so the value is the index: DBF_SRC_ALPHA is 4 and ms_aacDstBlend[4]
// is its name.
const char* const oxAlphaState::ms_aacDstBlend[12] = {"DBF_ZERO",           "DBF_ONE",
                                                      "DBF_SRC_COLOR",      "DBF_ONE_MINUS_SRC_COLOR",
                                                      "DBF_SRC_ALPHA",      "DBF_ONE_MINUS_SRC_ALPHA",
                                                      "DBF_DST_ALPHA",      "DBF_ONE_MINUS_DST_ALPHA",
                                                      "DBF_CONSTANT_COLOR", "DBF_ONE_MINUS_CONSTANT_COLOR",
                                                      "DBF_CONSTANT_ALPHA", "DBF_ONE_MINUS_CONSTANT_ALPHA"};
const char* const oxAlphaState::ms_aacTestMode[8] = {"TF_NEVER",   "TF_LESS",     "TF_EQUAL",  "TF_LEQUAL",
                                                     "TF_GREATER", "TF_NOTEQUAL", "TF_GEQUAL", "TF_ALWAYS"};

oxAlphaState::oxAlphaState() = default;

void oxAlphaState::Load(oxBaseStream& stream, oxLink* link)
{
    // The base part comes first in the stream, as Save writes it; reading it later would shift
    // every field.
    oxGlobalState::Load(stream, link);
    stream.Read(mBlendEnabled);
    // The stream holds enums as 32-bit integers, so each is read through an int32_t and cast back,
    // which keeps the format independent of the enum's size.
    int32_t srcBlend = int32_t(mSrcBlend);
    stream.Read(srcBlend);
    mSrcBlend = static_cast<SrcBlendMode>(srcBlend);
    int32_t dstBlend = int32_t(mDstBlend);
    stream.Read(dstBlend);
    mDstBlend = static_cast<DstBlendMode>(dstBlend);
    stream.Read(mTestEnabled);
    int32_t test = int32_t(mTest);
    stream.Read(test);
    mTest = static_cast<TestMode>(test);
    stream.Read(mReference);
}

void oxAlphaState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(mBlendEnabled);
    stream.Write(int32_t(mSrcBlend));
    stream.Write(int32_t(mDstBlend));
    stream.Write(mTestEnabled);
    stream.Write(int32_t(mTest));
    stream.Write(mReference);
}

int64_t oxAlphaState::GetDiskUsed(const oxBaseStream& stream) const
{
    // Two bools of 1 byte and four 4-byte values (two blend factors, test mode, reference): 2 + 16
    // = 18. A field added to Save has to be counted here too.
    return oxGlobalState::GetDiskUsed(stream) + 18;
}

bool oxAlphaState::Equals(const oxRttiInterface* other) const
{
    // The type test has to come before the cast below, which does no checking of its own.
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const oxAlphaState* state = static_cast<const oxAlphaState*>(other);
    // Floats are compared exactly. The constant colour counts although it is not streamed, so a
    // state with a non-zero one differs from its reloaded copy.
    return mBlendEnabled == state->mBlendEnabled && mSrcBlend == state->mSrcBlend && mDstBlend == state->mDstBlend &&
           mTestEnabled == state->mTestEnabled && mTest == state->mTest && mReference == state->mReference &&
           mConstantColor[0] == state->mConstantColor[0] && mConstantColor[1] == state->mConstantColor[1] &&
           mConstantColor[2] == state->mConstantColor[2] && mConstantColor[3] == state->mConstantColor[3];
}

bool oxAlphaState::Clone(oxRttiInterface*& target) const
{
    // A null target gets a new state; an existing one is overwritten in place, and one of an
    // unrelated type is refused before anything is changed.
    if (!target)
        target = new oxAlphaState;
    else if (!target->IsDerived(TYPE))
        return false;
    oxAlphaState* state = static_cast<oxAlphaState*>(target);
    state->mBlendEnabled = mBlendEnabled;
    state->mSrcBlend = mSrcBlend;
    state->mDstBlend = mDstBlend;
    state->mTestEnabled = mTestEnabled;
    state->mTest = mTest;
    state->mReference = mReference;
    state->mConstantColor = mConstantColor;
    // The base copies its part last, when target is certain to point to an object it can fill.
    return oxGlobalState::Clone(target);
}

} // namespace ox
