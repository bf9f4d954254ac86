/*
 * Streams, compares and clones the two amounts, two colours and mode of a fall-off texture. Save
 * and Load handle the oxTexture part first, then amounts, colours, map links and finally the mode,
 * and GetDiskUsed counts the same fields. The maps become usable only after the inherited Link has
 * resolved what loadMaps queued.
 */
#include "scenegraph/textures/oxFalloffTexture.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

// The RTTI parent is oxTexture, as oxMappedTexture declares no RTTI of its own.
OX_IMPLEMENT_RTTI(oxFalloffTexture, "oxCore.oxFalloffTexture", oxTexture)
OX_IMPLEMENT_FACTORY(oxFalloffTexture)

namespace {

constexpr uint32_t kModeVersion = 0x50018; // 5.24

} // namespace

oxFalloffTexture::oxFalloffTexture() : oxMappedTexture(CT_FALLOFF)
{}

oxFalloffTexture::~oxFalloffTexture()
{
    // Drops map 1 before map 2; plain member destruction would go the other way round.
    mMap1 = nullptr;
    mMap2 = nullptr;
}

int64_t oxFalloffTexture::GetDiskUsed(const oxBaseStream& stream) const
{
    // Two amounts (8), two colours (24) and two links (16) make 48 bytes; the mode adds 4 from
    // 5.24 on.
    return oxTexture::GetDiskUsed(stream) + 48 + (stream.IsVersionAtLeast(kModeVersion) ? 4 : 0);
}

void oxFalloffTexture::Save(oxBaseStream& stream) const
{
    oxTexture::Save(stream);
    stream.Write(mAmount1);
    stream.Write(mAmount2);
    stream.Write(mColor1);
    stream.Write(mColor2);
    saveMaps(stream);
    if (stream.IsVersionAtLeast(kModeVersion))
        stream.Write(int32_t(mMode));
}

void oxFalloffTexture::Load(oxBaseStream& stream, oxLink* link)
{
    oxTexture::Load(stream, link);
    stream.Read(mAmount1);
    stream.Read(mAmount2);
    stream.Read(mColor1);
    stream.Read(mColor2);
    loadMaps(stream, link);
    // Set before the version test so that an older record does not leave the mode of an earlier
    // load in place.
    mMode = PERPENDICULAR;
    if (stream.IsVersionAtLeast(kModeVersion)) {
        int32_t mode = 0;
        stream.Read(mode);
        // Any stored value other than 1 becomes PERPENDICULAR, so a 7 never ends up in the enum.
        mMode = mode == FRESNEL ? FRESNEL : PERPENDICULAR;
    }
}

bool oxFalloffTexture::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    const auto* that = static_cast<const oxFalloffTexture*>(other);
    return equalsTexturePart(*that) && mAmount1 == that->mAmount1 && mAmount2 == that->mAmount2 &&
           mColor1 == that->mColor1 && mColor2 == that->mColor2 && mMode == that->mMode;
}

bool oxFalloffTexture::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxFalloffTexture;
    else if (!target->IsDerived(TYPE))
        return false;
    auto* clone = static_cast<oxFalloffTexture*>(target);
    cloneTexturePart(*clone);
    clone->mAmount1 = mAmount1;
    clone->mAmount2 = mAmount2;
    clone->mColor1 = mColor1;
    clone->mColor2 = mColor2;
    clone->mMode = mMode;
    return true;
}

} // namespace ox
