/*
 * Holds the settings object's behaviour in a scene stream: reading, writing, measuring, comparing
 * and cloning. Save writes the object base, three counted lists with the particle, multiresolution
 * and z-buffer values between the second and third, then flags, modes and viewports. Load reads
 * the same sequence back, and GetDiskUsed adds up its bytes, so a change to one of the three needs
 * the same change in the other two. The stream's version decides in all three whether the two
 * shadow modes at the end take part.
 */
#include "scenegraph/core/oxCoreSettings.h"

#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/core/oxLink.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxCoreSettings, "oxCore.oxCoreSettings", oxObject)
OX_IMPLEMENT_FACTORY(oxCoreSettings)

namespace {

// Records older than 5.20 carry no shadow modes.
constexpr uint32_t kShadowModesVersion = 0x00050014;

// Smallest stream sizes of one list element, to check counts before reading.
constexpr uint64_t kMinLightItemBytes = 4 + 1 + 3 * 4;
// An empty string still costs its 4-byte length, so each count can be checked against the bytes
// left before anything is allocated for it.
constexpr uint64_t kMinGlowingItemBytes = 4;
// Three 32-bit integers and two string lengths: 20 bytes, the same fixed part that GetDiskUsed
// adds per item.
constexpr uint64_t kMinRTTItemBytes = 3 * 4 + 4 + 4;

} // namespace

oxCoreSettings::oxCoreSettings() = default;
oxCoreSettings::~oxCoreSettings() = default;

// The oxObject part is not assigned, so the target keeps its own id and reference count.
oxCoreSettings& oxCoreSettings::operator=(const oxCoreSettings& other)
{
    mLightItems = other.mLightItems;
    mGlowingItems = other.mGlowingItems;
    mParticleNumber = other.mParticleNumber;
    mParticleQuality = other.mParticleQuality;
    mParticleSoftness = other.mParticleSoftness;
    mMultiresolutionFactor = other.mMultiresolutionFactor;
    mMultiresolutionThreshold = other.mMultiresolutionThreshold;
    mZBufferNSampling = other.mZBufferNSampling;
    mApproximateZBuffer = other.mApproximateZBuffer;
    mRTTItems = other.mRTTItems;
    return *this;
}

void oxCoreSettings::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);

    // The light floats are stored as extra, degradation, bleed.
    mLightItems.clear();
    int32_t count = 0;
    stream.Read(count);
    // The resize relies on this check: it takes an unsigned size, so a negative count would turn
    // into a huge one. When the check fails, Load stops with this list empty and every later
    // member as it was before the call.
    if (!stream.CheckRemaining(count, kMinLightItemBytes))
        return;
    mLightItems.resize(count);
    for (LightItem& item : mLightItems) {
        stream.Read(item.lightName);
        stream.Read(item.highQualityShadow);
        stream.Read(item.extraValue);
        stream.Read(item.shadowDegradation);
        stream.Read(item.bleedValue);
    }

    mGlowingItems.clear();
    // Reset so that a read that leaves the variable untouched cannot reuse the length of the light
    // list.
    count = 0;
    stream.Read(count);
    if (!stream.CheckRemaining(count, kMinGlowingItemBytes))
        return;
    mGlowingItems.resize(count);
    for (std::string& item : mGlowingItems)
        stream.Read(item);

    stream.Read(mParticleNumber);
    int32_t quality = 0;
    stream.Read(quality);
    // The enum has a fixed 32-bit type, so a value without an enumerator, such as 3, survives the
    // cast and is written back unchanged.
    mParticleQuality = static_cast<ParticleQuality>(quality);
    stream.Read(mParticleSoftness);
    stream.Read(mMultiresolutionFactor);
    stream.Read(mMultiresolutionThreshold);
    stream.Read(mZBufferNSampling);
    stream.Read(mApproximateZBuffer);

    // The render-to-texture strings are stored camera first.
    mRTTItems.clear();
    count = 0;
    stream.Read(count);
    if (!stream.CheckRemaining(count, kMinRTTItemBytes))
        return;
    mRTTItems.resize(count);
    for (RTTItem& item : mRTTItems) {
        stream.Read(item.frequency);
        stream.Read(item.resX);
        stream.Read(item.resY);
        stream.Read(item.cameraName);
        stream.Read(item.objectName);
    }

    stream.Read(mBilinearFiltering);
    stream.Read(mAAActivated);
    stream.Read(mAircraftVisitReflection);
    stream.Read(mUseShadow);
    stream.Read(mHDAAMode);
    stream.Read(mLDAAMode);
    stream.Read(mTrianglesPerLeaf);
    stream.Read(mShapeThreshold);
    stream.Read(mHDViewport[0]);
    stream.Read(mHDViewport[1]);
    stream.Read(mSDViewport[0]);
    stream.Read(mSDViewport[1]);
    // For an older record the two modes keep the values they had before the call, 0 in a new
    // object.
    if (stream.IsVersionAtLeast(kShadowModesVersion)) {
        stream.Read(mHDShadowMode);
        stream.Read(mLDShadowMode);
    }
}

void oxCoreSettings::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);

    stream.Write(int32_t(mLightItems.size()));
    for (const LightItem& item : mLightItems) {
        stream.Write(item.lightName);
        stream.Write(item.highQualityShadow);
        stream.Write(item.extraValue);
        stream.Write(item.shadowDegradation);
        stream.Write(item.bleedValue);
    }

    stream.Write(int32_t(mGlowingItems.size()));
    for (const std::string& item : mGlowingItems)
        stream.Write(item);

    stream.Write(mParticleNumber);
    stream.Write(uint32_t(mParticleQuality));
    stream.Write(mParticleSoftness);
    stream.Write(mMultiresolutionFactor);
    stream.Write(mMultiresolutionThreshold);
    stream.Write(mZBufferNSampling);
    stream.Write(mApproximateZBuffer);

    stream.Write(int32_t(mRTTItems.size()));
    for (const RTTItem& item : mRTTItems) {
        stream.Write(item.frequency);
        stream.Write(item.resX);
        stream.Write(item.resY);
        stream.Write(item.cameraName);
        stream.Write(item.objectName);
    }

    stream.Write(mBilinearFiltering);
    stream.Write(mAAActivated);
    stream.Write(mAircraftVisitReflection);
    stream.Write(mUseShadow);
    stream.Write(mHDAAMode);
    stream.Write(mLDAAMode);
    stream.Write(mTrianglesPerLeaf);
    stream.Write(mShapeThreshold);
    // Each viewport component takes four bytes, so the two viewports together make 16 of the 36
    // bytes counted in GetDiskUsed.
    stream.Write(uint32_t(mHDViewport[0]));
    stream.Write(uint32_t(mHDViewport[1]));
    stream.Write(uint32_t(mSDViewport[0]));
    stream.Write(uint32_t(mSDViewport[1]));
    if (stream.IsVersionAtLeast(kShadowModesVersion)) {
        stream.Write(mHDShadowMode);
        stream.Write(mLDShadowMode);
    }
}

// Must match Save byte for byte. A light named "Sun" takes 3 + 17 = 20 bytes: the characters, a
// 4-byte length, one flag byte and three floats.
int64_t oxCoreSettings::GetDiskUsed(const oxBaseStream& stream) const
{
    int64_t size = oxObject::GetDiskUsed(stream);
    size += 4;
    for (const LightItem& item : mLightItems)
        size += int64_t(item.lightName.size()) + 17;
    size += 4;
    for (const std::string& item : mGlowingItems)
        size += int64_t(item.size()) + 4;
    // Six 4-byte values and one flag byte make 25; the other 4 are the count of the
    // render-to-texture list.
    size += 25 + 4;
    for (const RTTItem& item : mRTTItems)
        size += int64_t(item.objectName.size() + item.cameraName.size()) + 20;
    // Four flag bytes, four 4-byte values and four viewport components: 4 + 16 + 16.
    size += 36;
    if (stream.IsVersionAtLeast(kShadowModesVersion))
        size += 8;
    return size;
}

bool oxCoreSettings::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    // The base compares name and controller count, which are the same for two plain settings
    // objects.
    return oxObject::Equals(other);
}

bool oxCoreSettings::Clone(oxRttiInterface*& target) const
{
    // The new object starts with reference count 0, so it lives until a holder takes and releases
    // a reference, or it is deleted directly.
    if (!target)
        target = new oxCoreSettings;
    else if (!target->IsDerived(TYPE))
        return false;
    // The result can be ignored: the target is known to be a settings object here, hence an
    // oxObject, and the base refuses nothing else.
    oxObject::Clone(target);
    return true;
}

} // namespace ox
