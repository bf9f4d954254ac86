/*
 * Stores the map from base shader names to item shader names with the scene and compares and
 * copies it. On disk the base class data comes first, then an entry count, then key and value of
 * each entry. Load, Save and GetDiskUsed all rely on this layout and must change together.
 */
#include "rendering/shading/oxShaderMetadata.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxShaderMetadata, "oxCore.oxShaderMetadata", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxShaderMetadata)

void oxShaderMetadata::registerShader(const std::string& baseName, const std::string& itemName)
{
    mShaderNames.emplace(baseName, itemName);
}

// The reference points into the map or to mEmpty, so it must not outlive this object.
const std::string& oxShaderMetadata::getItemShaderName(const std::string& baseName) const
{
    auto it = mShaderNames.find(baseName);
    return it == mShaderNames.end() ? mEmpty : it->second;
}

void oxShaderMetadata::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    int32_t count = 0;
    stream.Read(count);
    // Each entry holds at least its two 4-byte lengths: a damaged count
    // claiming more than the record can hold ends the load here.
    if (count <= 0 || stream.HasReadFailed() || !stream.CheckRemaining(count, 8))
        return;
    for (int32_t i = 0; i < count; ++i) {
        std::string key, value;
        stream.Read(key);
        stream.Read(value);
        // Pairs read before the failure stay in the map.
        if (stream.HasReadFailed())
            return;
        mShaderNames.emplace(std::move(key), std::move(value));
    }
}

void oxShaderMetadata::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    stream.Write(int32_t(mShaderNames.size()));
    for (const auto& [key, value] : mShaderNames) {
        stream.Write(key);
        stream.Write(value);
    }
}

// Counts what Save writes: 4 bytes for the count, then two 4-byte lengths and the characters per
// entry. An entry "a" to "bc" adds 8 + 1 + 2 = 11.
int64_t oxShaderMetadata::GetDiskUsed(const oxBaseStream& stream) const
{
    int64_t size = oxMetadataInterface::GetDiskUsed(stream) + 4;
    for (const auto& [key, value] : mShaderNames)
        size += 8 + int64_t(key.size()) + int64_t(value.size());
    return size;
}

bool oxShaderMetadata::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    const auto* metadata = static_cast<const oxShaderMetadata*>(other);
    return mShaderNames == metadata->mShaderNames && oxMetadataInterface::Equals(other);
}

// A derived class passes in its own object; only a null target is created here. The target's
// former mappings are replaced, not merged.
bool oxShaderMetadata::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxShaderMetadata;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxShaderMetadata*>(target)->mShaderNames = mShaderNames;
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
