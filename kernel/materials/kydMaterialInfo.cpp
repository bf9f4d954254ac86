/*
 * Flattens a material state and its tree of textures into one byte vector that can be compared and
 * hashed. The constructor writes the fixed header, visit appends a record per texture and descends
 * into its maps, and the final number of records is then written back into the header. Numbers are
 * stored as 32-bit words in the machine's own byte order, so the bytes depend on the platform.
 */
#include "kernel/materials/kydMaterialInfo.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxLog.h"

#include <array>
#include <cstring>

namespace kyd {

namespace {

using Record = std::array<uint32_t, 46>;

// Copies the representation without converting the number: 1.0f gives 0x3F800000, where a cast
// would give 1.
uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t bitsOf(int32_t value)
{
    return uint32_t(value);
}

template <class T>
void append(std::vector<unsigned char>& bytes, T value)
{
    // Each value takes exactly four bytes, whichever bitsOf overload is chosen; the fixed offsets
    // of the header depend on it.
    const uint32_t bits = bitsOf(value);
    const auto* raw = reinterpret_cast<const unsigned char*>(&bits);
    bytes.insert(bytes.end(), raw, raw + 4);
}

void appendColour(std::vector<unsigned char>& bytes, const Wm4::ColorRGB& colour)
{
    for (int i = 0; i < 3; ++i)
        append(bytes, colour[i]);
}

// The low 32 bits of the image's resource id; -1 without image.
uint32_t imageId(const ox::oxImage* image)
{
    return image ? uint32_t(image->getResourceID()) : uint32_t(-1);
}

// A missing map and a map without an image both give -1; only the record that visit adds for a map
// that is present tells them apart.
uint32_t imageId(const ox::oxTexture* texture)
{
    return texture ? imageId(texture->GetImage()) : uint32_t(-1);
}

void setColour(Record& record, size_t first, const Wm4::ColorRGB& colour)
{
    for (size_t i = 0; i < 3; ++i)
        record[first + i] = bitsOf(colour[int(i)]);
}

} // namespace

kydMaterialInfo::kydMaterialInfo(const ox::oxMaterialState* material, const ox::oxTextureState* texture)
{
    mBytes.reserve(HeaderSize);
    // A null material is written as a default-constructed state, so the two have the same
    // signature.
    const ox::oxMaterialState defaults;
    const ox::oxMaterialState& m = material ? *material : defaults;
    appendColour(mBytes, m.getEmissive());
    appendColour(mBytes, m.getAmbient());
    appendColour(mBytes, m.getDiffuse());
    appendColour(mBytes, m.getSpecular());
    append(mBytes, m.getSpecularLevel());
    append(mBytes, m.getAlpha());
    append(mBytes, m.getShininess());
    append(mBytes, int32_t(m.getGlow() ? 1 : 0));
    // Holds the place at offset 64: twelve colour floats take 48 bytes, the three levels 12 and
    // the glow 4. With this word the header reaches the 68 bytes of HeaderSize.
    append(mBytes, int32_t(0)); // the record count, set below
    if (texture)
        for (unsigned i = 0; i < texture->getNbTexture(); ++i)
            visit(texture->getTexture(i));
    const uint32_t count = uint32_t(mRecordCount);
    // The address is taken only now, because the insertions in visit can move the vector's
    // storage.
    std::memcpy(mBytes.data() + 64, &count, sizeof(count));
}

void kydMaterialInfo::visit(const ox::oxTexture* texture)
{
    if (!texture)
        return;
    const ox::oxTexture::CompoundTexture compound = texture->getCompoundType();
    if (compound != ox::oxTexture::CT_NONE && compound != ox::oxTexture::CT_MIX &&
        compound != ox::oxTexture::CT_FALLOFF && compound != ox::oxTexture::CT_CUBE) {
        // Such a texture is left out of the signature altogether: it gets no record and does not
        // raise the count.
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr) << "Unknown texture type";
        return;
    }
    // Zero-filled, so that words a kind of texture does not use cannot make two equal textures
    // differ. The 46 words of 4 bytes make up the 184 of RecordSize.
    Record record{};
    record[0] = bitsOf(int32_t(texture->GetFilterType()));
    record[1] = bitsOf(int32_t(texture->getBaseTexType()));
    for (int axis = 0; axis < 3; ++axis)
        record[size_t(2 + axis)] = bitsOf(int32_t(texture->GetWrapType(axis)));
    record[5] = bitsOf(int32_t(texture->GetAlphaSource()));
    const Wm4::ColorRGBA border = texture->GetBorderColor();
    for (size_t i = 0; i < 4; ++i)
        record[6 + i] = bitsOf(border[int(i)]);
    record[10] = bitsOf(texture->GetAnisotropyValue());
    record[11] = bitsOf(texture->GetAmount());
    record[12] = bitsOf(int32_t(texture->GetChannel()));
    record[13] = bitsOf(int32_t(texture->getTiling()));
    record[14] = bitsOf(texture->GetUVOffset()[0]);
    record[15] = bitsOf(texture->GetUVOffset()[1]);
    record[16] = bitsOf(int32_t(compound));
    record[17] = bitsOf(int32_t(texture->GetTexCoordMode()));
    record[18] = imageId(texture->GetImage());
    const uint32_t none = uint32_t(-1);
    std::vector<const ox::oxTexture*> children;
    switch (compound) {
    case ox::oxTexture::CT_MIX: {
        // The cast is unchecked and relies on the compound type naming the real class, as it does
        // for the falloff and cube cases.
        const auto* mix = static_cast<const ox::oxMixTexture*>(texture);
        record[19] = bitsOf(mix->getMixAmount());
        record[20] = imageId(mix->getMap1().get());
        record[21] = imageId(mix->getMap2().get());
        record[22] = imageId(mix->getMixMap().get());
        setColour(record, 23, mix->getColor1());
        setColour(record, 26, mix->getColor2());
        // These words carry the map ids and the mode of a falloff texture, so a mix fills them
        // with -1.
        record[31] = record[32] = record[45] = none;
        // Maps that are not set go in as null, and visit skips them.
        children = {mix->getMap1().get(), mix->getMap2().get(), mix->getMixMap().get()};
        break;
    }
    case ox::oxTexture::CT_FALLOFF: {
        const auto* falloff = static_cast<const ox::oxFalloffTexture*>(texture);
        record[20] = record[21] = record[22] = none;
        record[29] = bitsOf(falloff->getFalloffAmount1());
        record[30] = bitsOf(falloff->getFalloffAmount2());
        record[31] = imageId(falloff->getMap1().get());
        record[32] = imageId(falloff->getMap2().get());
        setColour(record, 33, falloff->getColor1());
        setColour(record, 36, falloff->getColor2());
        record[45] = bitsOf(int32_t(falloff->getFalloffMode()));
        children = {falloff->getMap1().get(), falloff->getMap2().get()};
        break;
    }
    case ox::oxTexture::CT_CUBE: {
        const auto* cube = static_cast<const ox::oxCubeTexture*>(texture);
        record[20] = record[21] = record[22] = record[31] = record[32] = record[45] = none;
        for (int face = 0; face < 6; ++face) {
            const ox::oxImage* image = cube->getCubeImage(face).get();
            // The faces fill words 39 to 44. A face without an image is written as 0, not as the
            // -1 used for the other image words.
            record[size_t(39 + face)] = image ? imageId(image) : 0u;
        }
        break;
    }
    default:
        record[20] = record[21] = record[22] = record[31] = record[32] = record[45] = none;
        break;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(record.data());
    mBytes.insert(mBytes.end(), raw, raw + RecordSize);
    ++mRecordCount;
    // Depth first: the children's records follow their parent's.
    for (const ox::oxTexture* child : children)
        visit(child);
}

// Each byte shifts the hash by four bits; whatever reaches the top four bits is folded back into
// bits 4 to 7 and then cleared, so the result stays below 0x10000000. The bytes 1, 2 give 1 and
// then 16 + 2 = 18, and an empty vector gives 0. Different signatures can share a hash, so
// equality has to be settled on the bytes.
uint32_t kydMaterialInfo::Hash(const std::vector<unsigned char>& bytes)
{
    uint32_t hash = 0;
    for (const unsigned char byte : bytes) {
        hash = (hash << 4) + byte;
        const uint32_t high = hash & 0xF0000000u;
        if (high != 0)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

} // namespace kyd
