/*
 * Streams, compares and clones the mix amount and two colours of a mix texture. A record holds the
 * oxTexture part, the amount, the colours and then three map links, with no field depending on the
 * version beyond the base part. Save, Load and GetDiskUsed must change together.
 */
#include "scenegraph/textures/oxMixTexture.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxMixTexture, "oxCore.oxMixTexture", oxTexture)
OX_IMPLEMENT_FACTORY(oxMixTexture)

oxMixTexture::oxMixTexture() : oxMappedTexture(CT_MIX)
{}

oxMixTexture::~oxMixTexture()
{
    // The same order as member destruction would give, the reverse of the declarations.
    mMixMap = nullptr;
    mMap2 = nullptr;
    mMap1 = nullptr;
}

int64_t oxMixTexture::GetDiskUsed(const oxBaseStream& stream) const
{
    // The amount (4), two colours (24) and three links of 8 bytes (24) make 52.
    return oxTexture::GetDiskUsed(stream) + 52;
}

void oxMixTexture::Save(oxBaseStream& stream) const
{
    oxTexture::Save(stream);
    stream.Write(mMixAmount);
    stream.Write(mColor1);
    stream.Write(mColor2);
    saveMaps(stream);
}

void oxMixTexture::Load(oxBaseStream& stream, oxLink* link)
{
    oxTexture::Load(stream, link);
    stream.Read(mMixAmount);
    stream.Read(mColor1);
    stream.Read(mColor2);
    loadMaps(stream, link);
}

bool oxMixTexture::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    const auto* that = static_cast<const oxMixTexture*>(other);
    return equalsTexturePart(*that) && mMixAmount == that->mMixAmount && mColor1 == that->mColor1 &&
           mColor2 == that->mColor2;
}

bool oxMixTexture::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxMixTexture;
    else if (!target->IsDerived(TYPE))
        return false;
    auto* clone = static_cast<oxMixTexture*>(target);
    // Brings over the base fields and the image; the fields of this class follow one by one.
    cloneTexturePart(*clone);
    clone->mMixAmount = mMixAmount;
    clone->mColor1 = mColor1;
    clone->mColor2 = mColor2;
    return true;
}

} // namespace ox
