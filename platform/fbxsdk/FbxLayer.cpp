/*
 * Stores per-corner mesh data and saves it to and loads it from a binary stream. A layer writes a
 * presence mask and a UV count, then its elements, and each element writes its name, modes and
 * index array, followed by its direct values if it has them. Reading takes the same fields in the
 * same order with no tags between them, so each writeTo and readFrom pair must change together.
 * Looking a value up is separate: GetValueIndex turns a corner into a position in the direct
 * array, which the caller then reads.
 */
#include "platform/fbxsdk/FbxLayer.h"

#include "platform/fbxsdk/FbxStream.h"
#include "platform/fbxsdk/detail/FbxContent.h"

#include <cstring>

namespace ox::fbx {

const char* const FbxLayerElement::sTextureChannelNames[] = {"DiffuseColor", "EmissiveColor", "SpecularColor"};

using detail::readArray;
using detail::writeArray;

namespace {

// Goes out as a char array through writeArray, so readFrom can take it back with readArray; the
// terminating zero is not written.
bool writeText(FbxStream& stream, const char* text)
{
    const std::string value(text);
    return writeArray(stream, std::vector<char>(value.begin(), value.end()));
}

} // namespace

FbxLayerElement::~FbxLayerElement() = default;

// The mapping picks which of the three arguments counts, then the reference mode decides whether
// that number is the answer or a place in the index array. By polygon vertex with index-to-direct,
// corner 5 and an index array holding 2 at position 5 give 2; with only five indices the answer is
// -1.
int64_t FbxLayerElement::GetValueIndex(int polygon, int polygonVertex, int controlPoint) const
{
    int64_t direct = -1;
    switch (mMapping) {
    case eByControlPoint: direct = controlPoint; break;
    case eByPolygonVertex: direct = polygonVertex; break;
    case eByPolygon: direct = polygon; break;
    // One value serves the whole mesh, so this answers before the reference mode or the index
    // array is looked at.
    case eAllSame: return 0;
    default: return -1;
    }
    if (mReference == eDirect)
        return direct;
    if (mReference != eIndexToDirect)
        return -1;
    const auto& indices = mIndices.values();
    // The sign test has to come first, because a negative number cast to unsigned would become a
    // huge one. A stored index of -1 comes out as -1, the same as no value.
    return direct >= 0 && uint64_t(direct) < indices.size() ? int64_t(int32_t(indices[size_t(direct)])) : -1;
}

bool FbxLayerElement::writeTo(FbxStream& stream) const
{
    const int32_t modes[2] = {int32_t(mMapping), int32_t(mReference)};
    return writeText(stream, GetName()) && stream.Write(modes, sizeof(modes)) == sizeof(modes) &&
           writeArray(stream, mIndices.values());
}

bool FbxLayerElement::readFrom(const FbxStream& stream)
{
    std::vector<char> name;
    int32_t modes[2] = {};
    if (!readArray(stream, name) || stream.Read(modes, sizeof(modes)) != sizeof(modes))
        return false;
    // The array carries no terminator, so the name is built from its range and not from a C
    // string.
    mName.assign(name.begin(), name.end());
    mMapping = EMappingMode(modes[0]);
    mReference = EReferenceMode(modes[1]);
    return readArray(stream, mIndices.values());
}

template <class T>
bool FbxLayerElementTemplate<T>::writeTo(FbxStream& stream) const
{
    // The base part goes first because readFrom consumes it first; a failure there skips the
    // direct values.
    return FbxLayerElement::writeTo(stream) && writeArray(stream, mDirect.values());
}

template <class T>
bool FbxLayerElementTemplate<T>::readFrom(const FbxStream& stream)
{
    return FbxLayerElement::readFrom(stream) && readArray(stream, mDirect.values());
}

// The template bodies live in this source file, so the value types used elsewhere must be
// instantiated here. A further type needs a line here and a matching extern declaration in the
// header.
template class FbxLayerElementTemplate<FbxVector4>;
template class FbxLayerElementTemplate<FbxVector2>;

FbxLayer::FbxLayer() = default;
FbxLayer::~FbxLayer() = default;

// Replacing an element frees the old one and keeps its place in the list, so a channel has at most
// one entry and the order is that of first use.
void FbxLayer::SetUVs(FbxLayerElementUV* element, int channel)
{
    for (auto& [existing, uv] : mUVs)
        if (existing == channel) {
            uv.reset(element);
            return;
        }
    mUVs.emplace_back(channel, element);
}

FbxLayerElementUV* FbxLayer::GetUVs(int channel) const
{
    for (const auto& [existing, uv] : mUVs)
        if (existing == channel)
            return uv.get();
    return nullptr;
}

// Runs in the same order as GetUVSetChannels, so entry i of one belongs to entry i of the other
// while the sets are unchanged.
std::vector<const FbxLayerElementUV*> FbxLayer::GetUVSets() const
{
    std::vector<const FbxLayerElementUV*> sets;
    for (const auto& entry : mUVs)
        sets.push_back(entry.second.get());
    return sets;
}

std::vector<int> FbxLayer::GetUVSetChannels() const
{
    std::vector<int> channels;
    for (const auto& entry : mUVs)
        channels.push_back(entry.first);
    return channels;
}

bool FbxLayer::writeTo(FbxStream& stream) const
{
    // One bit for each element kind present: normals and materials alone give 1 + 8 = 9. readFrom
    // tests the same bits, so their values are part of the stored format.
    const uint32_t mask = (mNormals ? 1u : 0u) | (mTangents ? 2u : 0u) | (mBinormals ? 4u : 0u) |
                          (mMaterials ? 8u : 0u) | (mVertexColors ? 16u : 0u);
    const uint32_t uvCount = uint32_t(mUVs.size());
    if (stream.Write(&mask, 4) != 4 || stream.Write(&uvCount, 4) != 4)
        return false;
    // The order here must match the readElement calls. The virtual writeTo adds the direct values
    // for typed elements, while materials are plain elements and store only indices.
    for (const FbxLayerElement* element :
         {static_cast<const FbxLayerElement*>(mNormals.get()), static_cast<const FbxLayerElement*>(mTangents.get()),
          static_cast<const FbxLayerElement*>(mBinormals.get()), static_cast<const FbxLayerElement*>(mMaterials.get()),
          static_cast<const FbxLayerElement*>(mVertexColors.get())})
        if (element && !element->writeTo(stream))
            return false;
    for (const auto& [channel, uv] : mUVs) {
        const int32_t value = channel;
        if (stream.Write(&value, 4) != 4 || !uv->writeTo(stream))
            return false;
    }
    return true;
}

bool FbxLayer::readFrom(const FbxStream& stream)
{
    uint32_t mask = 0, uvCount = 0;
    // The count is capped at 64 before any UV set is allocated, so a damaged count fails early.
    if (stream.Read(&mask, 4) != 4 || stream.Read(&uvCount, 4) != 4 || uvCount > 64)
        return false;
    // Makes an element of the slot's own type and fills it. A clear bit counts as success and
    // leaves the slot as it was, which is null in the new layers that FbxGeometryBase reads into.
    auto readElement = [&](uint32_t bit, auto& slot) {
        if (!(mask & bit))
            return true;
        slot.reset(new typename std::remove_reference_t<decltype(slot)>::element_type(""));
        return slot->readFrom(stream);
    };
    if (!readElement(1, mNormals) || !readElement(2, mTangents) || !readElement(4, mBinormals) ||
        !readElement(8, mMaterials) || !readElement(16, mVertexColors))
        return false;
    mUVs.clear();
    for (uint32_t i = 0; i < uvCount; ++i) {
        int32_t channel = 0;
        auto uv = std::make_unique<FbxLayerElementUV>("");
        if (stream.Read(&channel, 4) != 4 || !uv->readFrom(stream))
            return false;
        mUVs.emplace_back(channel, std::move(uv));
    }
    return true;
}

} // namespace ox::fbx
