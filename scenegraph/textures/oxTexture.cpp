/*
 * Implements the base texture: sampling state, a shared image and a shared GPU id. Textures with
 * the same base type and image find the same oxPhysicalTextureId in the renderer's table, so one
 * upload serves them all. CPU size and residency questions are passed on to the image. Save, Load
 * and GetDiskUsed follow one version-dependent field order and must be changed together. The image
 * is not part of the texture's record; Register places the records so that it can be found by
 * name.
 */
#include "scenegraph/textures/oxTexture.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"
#include "scenegraph/textures/oxTextureHandler.h"

#include <cmath>

namespace ox {

OX_IMPLEMENT_RTTI(oxTexture, "oxCore.oxTexture", oxObject)
OX_IMPLEMENT_FACTORY(oxTexture)

uint32_t oxTexture::msTextureID = 0;
uint32_t oxTexture::msTextureHandlerID = 0;

// Indexed by the filter value, so the order here must follow the enum; Load keeps values within
// the table.
const char* const oxTexture::ms_aacFilterType[MAX_FILTER_TYPES] = {
    "NEAREST", "LINEAR", "NEAREST_NEAREST", "NEAREST_LINEAR", "LINEAR_NEAREST", "LINEAR_LINEAR",
};
const char* const oxTexture::ms_aacWrapType[MAX_WRAP_TYPES] = {
    "CLAMP", "REPEAT", "MIRRORED_REPEAT", "CLAMP_BORDER", "CLAMP_EDGE",
};
const char* const oxTexture::ms_aaxTexType[16] = {
    "",      "DIFFUSE", "SELF_ILLUM", "SPECULAR",   "SPECULAR_LEVEL", "BUMP",          "REFLECTION",     "OPACITY",
    "LIGHT", "",        "MIX_FIRST",  "MIX_SECOND", "MIX_CACHE",      "FALLOFF_FIRST", "FALLOFF_SECOND", "",
};

namespace {

// The major version is in the upper 16 bits and the minor in the lower, so 0x4000A is 4.10 and
// 0x50018 is 5.24, and later versions compare greater.
constexpr uint32_t k405 = 0x40005;
constexpr uint32_t k406 = 0x40006;
constexpr uint32_t k410 = 0x4000A;
constexpr uint32_t k505 = 0x50005;
constexpr uint32_t k524 = 0x50018;
constexpr uint32_t k603 = 0x60003;
constexpr uint32_t k604 = 0x60004;
constexpr uint32_t k609 = 0x60009;

// The type words of the ordinals that streams up to 6.08 store.
constexpr int32_t kOrdinalWords[] = {
    oxTexture::DIFFUSE,   oxTexture::SELF_ILLUM, oxTexture::SPECULAR,  oxTexture::SPECULAR_LEVEL,
    oxTexture::BUMP,      oxTexture::REFLECTION, oxTexture::OPACITY,   oxTexture::FALLOFF_FIRST,
    oxTexture::MIX_FIRST, oxTexture::MIX_SECOND, oxTexture::MIX_CACHE, oxTexture::FALLOFF_SECOND,
    oxTexture::LIGHT,
};
// Thirteen entries, ordinals 0 to 12; the count itself, 13, stands for a word not in the table.
constexpr int32_t kOrdinalCount = int32_t(sizeof(kOrdinalWords) / sizeof(kOrdinalWords[0]));

// Tells which textures are held to the LINEAR filter; both setBaseTexType and Load apply it.
bool noMipMapping(int baseType, oxTexture::CompoundTexture compound)
{
    return baseType == oxTexture::REFLECTION || baseType == oxTexture::OPACITY || compound == oxTexture::CT_VOLUME;
}

} // namespace

oxTexture::oxTexture() = default;

oxTexture::oxTexture(const char* name, oxImage* image, CompoundTexture compound, bool update)
    : mCompound(compound), mImage(image)
{
    // A null name takes over the image's name, while an empty string is kept as given. The name
    // matters beyond display: Register and linking match texture and image by it.
    if (name)
        mName = name;
    else if (image)
        mName = image->GetName();
    // A virtual call made from here reaches the oxTexture version of getPhysicalIdIndex, so a
    // class with its own index has to pass false.
    if (update)
        updatePhysicalID();
}

oxTexture::~oxTexture()
{
    mPhysicalId = nullptr;
    mImage = nullptr;
}

void oxTexture::setBaseTexType(int type)
{
    // Only the base part is replaced; the sub type is read from the old word before the
    // assignment.
    mTexType = type | getSubTexType();
    // The previous filter is not remembered, so going back to another type leaves LINEAR in place.
    if (noMipMapping(getBaseTexType(), mCompound))
        mFilterType = LINEAR;
}

void oxTexture::SetImage(oxImage* image)
{
    mImage = image;
    updatePhysicalID();
}

void oxTexture::setPhysicalId(const oxPointer<oxPhysicalTextureId>& id)
{
    mPhysicalId = id;
}

// Combines base type and image id, so one image used as two base types has two physical ids. The
// value 0 stands for no image.
uint64_t oxTexture::getPhysicalIdIndex() const
{
    if (!mImage)
        return 0;
    return uint64_t(uint32_t(getBaseTexType())) | (mImage->GetID() << 16);
}

void oxTexture::updatePhysicalID()
{
    // Without image a plain texture has no index to share.
    if (mPhysicalId || (!mImage && getPhysicalIdIndex() == 0))
        return;
    // The index comes from the virtual method, so a cube texture gets here without an image.
    const uint64_t index = getPhysicalIdIndex();
    oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer();
    // Without a renderer the texture stays unbound, and a later call can still bind it.
    if (!renderer)
        return;
    // Must be a reference: the new id has to be stored in the table, where the next texture with
    // this index finds it.
    oxPointer<oxPhysicalTextureId>& entry = renderer->editPhysicalTextureIds()[index];
    if (!entry)
        entry = new oxPhysicalTextureId;
    mPhysicalId = entry;
}

oxResourceIdentifier* oxTexture::getIdentifier() const
{
    return mPhysicalId ? mPhysicalId->getIdentifier() : nullptr;
}

// Gives up this texture's share only. The GPU texture goes when the last reference to the physical
// id does.
void oxTexture::release()
{
    mPhysicalId = nullptr;
}

void oxTexture::onLoad(oxBindable::ReleaseFunction release, oxResourceIdentifier* identifier)
{
    // The first identifier stays. Other textures sharing the id then see it through getIdentifier,
    // and without a physical id the call has no effect.
    if (mPhysicalId && !mPhysicalId->getIdentifier())
        mPhysicalId->onLoad(release, identifier);
}

int oxTexture::getFormat() const
{
    return mImage ? int(mImage->GetFormat()) : 0;
}

int oxTexture::getDimension() const
{
    return mImage ? mImage->GetDimension() : 0;
}

int oxTexture::getMipNumber() const
{
    // An image that is not mip-mapped gives a null pointer here, and so 0 levels.
    const auto* mip = oxStaticCast<oxMipMapImage>(static_cast<const oxRttiInterface*>(mImage.get()));
    return mip ? mip->getMaxLevel() : 0;
}

bool oxTexture::getResources(std::vector<oxDynamicLoadingResource*>&)
{
    // False means the texture itself is the resource; oxMappedTexture returns true and lists its
    // maps instead.
    return false;
}

std::string oxTexture::GetStringTexName(int index)
{
    // The bounds test lets callers pass any number: -1 and 16 both give an empty name.
    return index >= 0 && index < 16 ? ms_aaxTexType[index] : "";
}

// Compares the whole word, sub type included. SPECULAR gives 2 and OrdinalToTypeWord turns 2 back
// into SPECULAR, but a word not in the table gives 13 and comes back as DIFFUSE.
int32_t oxTexture::TypeWordToOrdinal(int32_t word)
{
    for (int32_t i = 0; i < kOrdinalCount; ++i)
        if (kOrdinalWords[i] == word)
            return i;
    return kOrdinalCount;
}

int32_t oxTexture::OrdinalToTypeWord(int32_t ordinal)
{
    // Ordinals past the table (13 marked a compound word no ordinal had) load as diffuse.
    return ordinal >= 0 && ordinal < kOrdinalCount ? kOrdinalWords[ordinal] : DIFFUSE;
}

uint64_t oxTexture::getResourceID() const
{
    // Textures sharing a physical id report the same resource id. The value changes when a texture
    // becomes bound, so it should not be stored across that step.
    return mPhysicalId ? mPhysicalId->getResourceID() : GetID();
}

oxDynamicLoadingResourceHandler* oxTexture::createHandler() const
{
    // Nothing here keeps the new handler; it passes to the caller.
    auto* handler = new oxTextureHandler;
    handler->setTextureHandler(*this);
    return handler;
}

// Estimates the bytes of a full mip chain from those of the top level, as the sum of a series in
// which each level has a quarter of the one before. For 16 bytes and width 2 there are 2 levels:
// 16 * (1 - 1/16) * 4/3 = 20, which is 16 + 4. Only the width counts, so the result is an estimate
// for images that are not square.
uint32_t oxTexture::mipChainSize(uint32_t cpuSize, int width)
{
    if (width < 1)
        return 0;
    const float levels = std::log2(float(width)) + 1.0f;
    const float size = float(cpuSize) * (1.0f - std::pow(0.25f, levels)) * 1.3333334f;
    // Converting a float outside the range of uint32_t is undefined, so the range is tested first;
    // too large a size gives 0, as an empty one does.
    return size > 0.0f && size < 4294967040.0f ? uint32_t(size) : 0;
}

uint32_t oxTexture::getGPUSize() const
{
    return mImage ? mipChainSize(mImage->getCPUSize(), mImage->GetBound(0)) : 0;
}

uint32_t oxTexture::getCPUSize() const
{
    return mImage ? mImage->getCPUSize() : 0;
}

bool oxTexture::isCPUResident() const
{
    return mImage && mImage->isCPUResident();
}

bool oxTexture::isCPUFreeable() const
{
    return mImage && mImage->isCPUFreeable();
}

bool oxTexture::RegisterRequests()
{
    // An id of 0 means none was drawn yet. Both ids are drawn once and kept, so registering again
    // after UnregisterRequests does not use up new ones.
    if (msTextureID == 0) {
        msTextureID = GetNextResourceIdentifier();
        msTextureHandlerID = GetNextHandlerIdentifier();
    }
    return RegisterCPURequestBuilder(msTextureHandlerID, &CreateTextureCPULoadRequest, &CreateTextureCPUDeleteRequest,
                                     &CreateTextureCPULoadRequestResource, &CreateTextureCPUDeleteRequestResource);
}

bool oxTexture::UnregisterRequests()
{
    return msTextureHandlerID != 0 && UnregisterRequestBuilder(msTextureHandlerID);
}

bool oxTexture::Register(oxBaseStream& stream) const
{
    // Registered before the texture itself, as the record of the texture holds no link that would
    // lead to the image.
    if (mImage)
        mImage->Register(stream);
    if (!oxObject::Register(stream))
        return false;
    // A texture finds its image again by name, as the last image of that name
    // before its own record (see oxBaseStream::FindTextureImage).
    if (mImage && !mName.empty() && mImage->GetName() == mName)
        stream.placeRecordAfter(this, mImage.get());
    return true;
}

// Mirrors Save field by field. The fixed 48 bytes are type, filter, three wrap modes, border
// colour, amount, channel and alpha source. A 4.04 stream adds 4 + 1 = 53 in all, a 6.09 stream 4
// + 8 + 4 + 4 + 4 = 72.
int64_t oxTexture::GetDiskUsed(const oxBaseStream& stream) const
{
    int64_t size = oxObject::GetDiskUsed(stream) + 48;
    if (!stream.IsVersionAtLeast(k405))
        size += 4;
    if (stream.IsVersionAtLeast(k406))
        size += 4;
    if (stream.IsVersionAtLeast(k410))
        size += 8;
    if (stream.IsVersionAtLeast(k505))
        size += 4;
    if (stream.IsVersionAtLeast(k524))
        size += 4;
    if (!stream.IsVersionAtLeast(k603))
        size += 1;
    if (stream.IsVersionAtLeast(k604))
        size += 4;
    return size;
}

void oxTexture::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    // From 6.09 on the type word is written itself; older streams get its ordinal, which loses a
    // word the table lacks.
    stream.Write(stream.IsVersionAtLeast(k609) ? mTexType : TypeWordToOrdinal(mTexType));
    stream.Write(int32_t(mFilterType));
    for (WrapType wrap : mWrapType)
        stream.Write(int32_t(wrap));
    stream.Write(mBorderColor);
    // Older layouts have a field here that the class no longer keeps; a zero fills it so that
    // later fields stay in position.
    if (!stream.IsVersionAtLeast(k405))
        stream.Write(int32_t(0));
    if (stream.IsVersionAtLeast(k406))
        stream.Write(mAnisotropy);
    if (stream.IsVersionAtLeast(k410)) {
        stream.Write(mUVOffset.X());
        stream.Write(mUVOffset.Y());
    }
    if (stream.IsVersionAtLeast(k505))
        stream.Write(int32_t(mCompound));
    stream.Write(mAmount);
    stream.Write(mChannel);
    if (!stream.IsVersionAtLeast(k603))
        stream.Write(false);
    stream.Write(int32_t(mAlphaSource));
    if (stream.IsVersionAtLeast(k524))
        stream.Write(int32_t(mTexCoordMode));
    if (stream.IsVersionAtLeast(k604))
        stream.Write(mTiling);
}

void oxTexture::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    // Follows the base load, which supplies the name passed on here.
    stream.noteTextureRead(this, mName);
    int32_t type = 0;
    // Enum fields are read into plain integers first, so that an unknown value can be tested
    // before it becomes an enum.
    int32_t filter = mFilterType;
    int32_t wrap[3] = {mWrapType[0], mWrapType[1], mWrapType[2]};
    stream.Read(type);
    stream.Read(filter);
    for (int32_t& axis : wrap)
        stream.Read(axis);
    stream.Read(mBorderColor);
    if (!stream.IsVersionAtLeast(k405)) {
        int32_t obsolete = 0;
        stream.Read(obsolete);
    }
    // Fields a stream may lack get their default first, so nothing from before the load remains.
    mAnisotropy = 1.0f;
    if (stream.IsVersionAtLeast(k406))
        stream.Read(mAnisotropy);
    mUVOffset = Wm4::Vector2<float>(0.0f, 0.0f);
    if (stream.IsVersionAtLeast(k410)) {
        float u = 0, v = 0;
        stream.Read(u);
        stream.Read(v);
        mUVOffset = Wm4::Vector2<float>(u, v);
    }
    // Older streams leave the compound type as the constructor set it, which is how a fall-off or
    // mix texture keeps its own.
    if (stream.IsVersionAtLeast(k505)) {
        int32_t compound = mCompound;
        stream.Read(compound);
        mCompound = CompoundTexture(compound);
    }
    stream.Read(mAmount);
    stream.Read(mChannel);
    if (!stream.IsVersionAtLeast(k603)) {
        bool obsolete = false;
        stream.Read(obsolete);
    }
    int32_t alpha = mAlphaSource;
    stream.Read(alpha);
    mAlphaSource = AlphaSource(alpha);
    if (stream.IsVersionAtLeast(k524)) {
        int32_t mode = mTexCoordMode;
        stream.Read(mode);
        mTexCoordMode = TexCoordMode(mode);
    }
    if (stream.IsVersionAtLeast(k604))
        stream.Read(mTiling);

    // The same number has two meanings: a stored 4 is the ordinal of BUMP up to 6.08, and a type
    // word from 6.09 on.
    mTexType = stream.IsVersionAtLeast(k609) ? type : OrdinalToTypeWord(type);
    // Values past the tables (damaged records) fall back to the defaults, so
    // that the name tables are never indexed out of range.
    mFilterType = filter >= 0 && filter < MAX_FILTER_TYPES ? FilterType(filter) : LINEAR;
    // Each axis is tested alone, so a -1 on one becomes CLAMP_EDGE and the other two keep their
    // values.
    for (int axis = 0; axis < 3; ++axis)
        mWrapType[axis] = wrap[axis] >= 0 && wrap[axis] < MAX_WRAP_TYPES ? WrapType(wrap[axis]) : CLAMP_EDGE;
    // Has to come last, as it needs the final type and compound and overrides the stored filter.
    if (noMipMapping(getBaseTexType(), mCompound))
        mFilterType = LINEAR;
}

// The image and the physical id are left out, so two textures with equal settings over different
// images are equal. Floats are compared exactly.
bool oxTexture::equalsTexturePart(const oxTexture& other) const
{
    return oxObject::Equals(&other) && mFilterType == other.mFilterType && mTexType == other.mTexType &&
           mAlphaSource == other.mAlphaSource && mBorderColor == other.mBorderColor &&
           mAnisotropy == other.mAnisotropy && mAmount == other.mAmount && mChannel == other.mChannel &&
           mUVOffset.X() == other.mUVOffset.X() && mUVOffset.Y() == other.mUVOffset.Y() &&
           mCompound == other.mCompound && mTexCoordMode == other.mTexCoordMode && mWrapType[0] == other.mWrapType[0] &&
           mWrapType[1] == other.mWrapType[1] && mWrapType[2] == other.mWrapType[2] && mTiling == other.mTiling;
}

bool oxTexture::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && equalsTexturePart(*static_cast<const oxTexture*>(other));
}

void oxTexture::cloneTexturePart(oxTexture& target) const
{
    // oxObject::Clone takes a reference to a pointer, so a named pointer is needed; being
    // non-null, it makes the call fill the existing object.
    oxRttiInterface* asTarget = &target;
    oxObject::Clone(asTarget);
    // Assigned directly, not through SetFilterType, so no override in a derived class can alter
    // the copied value.
    target.mFilterType = mFilterType;
    target.mTexType = mTexType;
    target.mAlphaSource = mAlphaSource;
    target.mBorderColor = mBorderColor;
    target.mAnisotropy = mAnisotropy;
    target.mAmount = mAmount;
    target.mChannel = mChannel;
    target.mUVOffset = mUVOffset;
    target.mCompound = mCompound;
    target.mTexCoordMode = mTexCoordMode;
    std::copy(std::begin(mWrapType), std::end(mWrapType), std::begin(target.mWrapType));
    target.mTiling = mTiling;
    // The copy points to the same image; the pixels are not duplicated.
    target.mImage = mImage;
}

bool oxTexture::Clone(oxRttiInterface*& target) const
{
    // A null target is created and handed to the caller. A given one must be of this type or
    // derived from it, otherwise it is left untouched and the result is false.
    if (!target)
        target = new oxTexture;
    else if (!target->IsDerived(TYPE))
        return false;
    cloneTexturePart(*static_cast<oxTexture*>(target));
    return true;
}

} // namespace ox
