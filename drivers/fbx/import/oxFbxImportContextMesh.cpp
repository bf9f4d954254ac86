/*
 * Turns an FBX mesh into engine geometry. convertMesh picks the layer elements and fixes which
 * index fields a corner row has, addPolygon files each polygon's rows under the sub-mesh of its
 * material, and buildGeometry welds equal rows into vertices and fans the polygons into triangles.
 * The element pointers and the row layout are members set anew for each mesh, so addPolygon and
 * buildGeometry only work after convertMesh has filled them. The built component is cached by
 * mesh; materials are applied last, to each occurrence on its own.
 */
#include "drivers/fbx/import/oxFbxImportContext.h"

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxHugePages.h"
#include "system/oxPrefixSum.h"
#include "system/oxProgressNotifier.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace ox {

namespace {

using fbx::FbxLayerElement;

// Lists of millions of items that every step writes whole before reading.
template <class T>
using UnsetVector = std::vector<T, oxDefaultInitAllocator<T>>;

// Stable least-significant-digit radix sort of (key, corner) pairs over the
// bytes of the keys that are not the same in every pair. The sorts hand
// their scratch list back in spare: the next list of the weld reuses its
// pages instead of touching fresh ones.
template <class ByteOf>
UnsetVector<uint32_t> radixOrder(size_t n, size_t keyBytes, ByteOf byteOf, UnsetVector<uint32_t>& spare)
{
    UnsetVector<uint32_t> order, scratch;
    reserveHuge(order, n);
    reserveHuge(scratch, n);
    order.resize(n);
    scratch.resize(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = uint32_t(i);
    // One table per key byte, all counted in a single read of the keys. A pass moves items but
    // never changes how many have a given byte, so the tables stay right for the later passes.
    std::vector<std::array<uint32_t, 256>> counts(keyBytes);
    for (auto& c : counts)
        c.fill(0);
    for (size_t i = 0; i < n; ++i)
        for (size_t b = 0; b < keyBytes; ++b)
            ++counts[b][byteOf(i, b)];
    for (size_t b = 0; b < keyBytes; ++b) {
        auto& count = counts[b];
        // When one bucket holds all n items, the pass would leave the order as it is. With n = 0
        // every pass is skipped.
        if (std::any_of(count.begin(), count.end(), [&](uint32_t c) { return c == n; }))
            continue;
        // Turns counts into first output slots: 2, 3, 1 becomes 0, 2, 5. Each placed item then
        // moves its bucket's slot on by one.
        exclusivePrefixSum(count);
        // Items must be read in the order of the previous pass: ties then keep the order of the
        // lower bytes, without which sorting from the least significant byte fails.
        for (uint32_t i : order)
            scratch[count[byteOf(i, b)]++] = i;
        order.swap(scratch);
    }
    spare.swap(scratch);
    return order;
}

// The same stable order for keys of `bits` bits, moving each key with its
// corner: every pass reads its input in order, where looking keys up by
// corner would jump through the whole key array. Digits of 11 bits take a
// 43-bit key in four passes where bytes take six. The keys come back sorted.
UnsetVector<uint32_t> radixOrderKeys(UnsetVector<uint64_t>& keys, unsigned bits, UnsetVector<uint32_t>& spare)
{
    constexpr unsigned kDigit = 11;
    constexpr uint64_t kMask = (uint64_t(1) << kDigit) - 1;
    const size_t n = keys.size();
    // Rounds up, so a 43-bit key gives (43 + 10) / 11 = 4 passes, the last one over the 10 bits
    // left.
    const unsigned passes = (bits + kDigit - 1) / kDigit;
    std::vector<std::array<uint32_t, kMask + 1>> counts(passes);
    for (auto& c : counts)
        c.fill(0);
    for (const uint64_t key : keys)
        for (unsigned p = 0; p < passes; ++p)
            ++counts[p][(key >> (kDigit * p)) & kMask];
    UnsetVector<uint32_t> order, scratch;
    UnsetVector<uint64_t> scratchKeys;
    reserveHuge(order, n);
    order.resize(n);
    bool moved = false; // until the first pass, a corner's place is its number
    for (unsigned p = 0; p < passes; ++p) {
        auto& count = counts[p];
        if (std::any_of(count.begin(), count.end(), [&](uint32_t c) { return c == n; }))
            continue;
        // Scratch lists are made at the first pass that has something to move; keys that are all
        // equal never need them, and spare then comes back empty.
        if (scratch.empty()) {
            reserveHuge(scratch, n);
            reserveHuge(scratchKeys, n);
            scratch.resize(n);
            scratchKeys.resize(n);
        }
        exclusivePrefixSum(count);
        const unsigned shift = kDigit * p;
        // Until a pass has run, order holds unset memory, so the first one writes the corner
        // number i itself instead of reading order[i].
        if (moved) {
            for (size_t i = 0; i < n; ++i) {
                const uint32_t to = count[(keys[i] >> shift) & kMask]++;
                scratchKeys[to] = keys[i];
                scratch[to] = order[i];
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                const uint32_t to = count[(keys[i] >> shift) & kMask]++;
                scratchKeys[to] = keys[i];
                scratch[to] = uint32_t(i);
            }
            moved = true;
        }
        order.swap(scratch);
        // Keys and corner numbers are swapped together, so that keys[i] still belongs to order[i]
        // when the next pass reads them.
        keys.swap(scratchKeys);
    }
    // No pass ran, so nothing has written order yet: the corners are already sorted as they stand.
    if (!moved)
        for (size_t i = 0; i < n; ++i)
            order[i] = uint32_t(i);
    spare.swap(scratch);
    return order;
}

// The corners (width fields each) in the order of their fields read as
// unsigned 32-bit numbers, the last field most significant; ties keep
// corner order. This is the order of a byte-wise radix sort over the
// corner bytes; when every field is -1 or below a bound the fields fit one
// 64-bit key, whose sort gives the same order at a fraction of the memory
// traffic; then sortedKeys gets the keys in that order (two corners are
// equal exactly when their keys are), else it is left empty.
UnsetVector<uint32_t> sortCorners(const int32_t* corners, size_t n, size_t width, UnsetVector<uint64_t>& sortedKeys,
                                  UnsetVector<uint32_t>& spare)
{
    // An empty list is the caller's sign to compare whole rows, so keys left from an earlier call
    // must go first.
    sortedKeys.clear();
    std::array<int64_t, kCornerFieldCount> largest;
    largest.fill(-1);
    std::array<bool, kCornerFieldCount> unset{};
    // A value below -1 has no place in the packed form and sends the whole list to the byte-wise
    // sort.
    bool packable = true;
    for (size_t i = 0; i < n; ++i)
        for (size_t f = 0; f < width; ++f) {
            const int64_t v = corners[i * width + f];
            if (v == -1)
                unset[f] = true;
            else if (v < 0)
                packable = false;
            else
                largest[f] = std::max(largest[f], v);
        }
    // Field f holds 0 .. largest, and -1 (the largest unsigned value) as largest + 1.
    std::array<unsigned, kCornerFieldCount> shift{};
    unsigned bits = 0;
    // Field 0 gets the lowest bits and each later field the bits above it, which makes the last
    // field most significant. With a largest value of 5 and some -1 present, the field needs
    // bit_width(5 + 1 + 1) = 3 bits and -1 is stored as 6. A field that is -1 in every corner
    // still takes one bit.
    for (size_t f = 0; f < width; ++f) {
        shift[f] = bits;
        bits += unsigned(std::bit_width(uint64_t(largest[f] + 1) + (unset[f] ? 1 : 0)));
    }
    if (packable && bits <= 64) {
        UnsetVector<uint64_t> keys;
        reserveHuge(keys, n);
        keys.resize(n);
        // Fields with largest values 5 and 2 and no -1 get 3 and 2 bits, so the row (4, 1) packs
        // to 4 | 1 << 3 = 12.
        for (size_t i = 0; i < n; ++i) {
            uint64_t key = 0;
            for (size_t f = 0; f < width; ++f) {
                const int64_t v = corners[i * width + f];
                key |= uint64_t(v == -1 ? largest[f] + 1 : v) << shift[f];
            }
            keys[i] = key;
        }
        UnsetVector<uint32_t> order = radixOrderKeys(keys, bits, spare);
        sortedKeys.swap(keys);
        return order;
    }
    // Byte b of a row counts from its start in memory, so this gives the stated order where
    // integers are stored low byte first.
    return radixOrder(n, width * sizeof(int32_t), [&](size_t i, size_t b) {
        return reinterpret_cast<const uint8_t*>(corners + i * width)[b];
    }, spare);
}

} // namespace

// Writes one row of indices for each corner of the polygon. corners must have room for size rows
// of mCornerFields.size() integers, and firstVertex is the polygon's first corner counted over the
// whole mesh.
void oxFbxImportContext::fillCornerIndices(int32_t* corners, int size, int polygon, int firstVertex, const int* points)
{
    const size_t width = mCornerFields.size();
    // Every kept field has its element: each corner is written whole.
    auto fill = [&](const FbxLayerElement* element, oxFbxCornerField field, bool& flag) {
        // A negative offset means the mesh has no such field, so the row has no column to write.
        const int at = mCornerOffset[field];
        if (!element || at < 0)
            return;
        for (int k = 0; k < size; ++k) {
            // A negative index is stored like any other but does not raise the flag. A field that
            // is negative in all corners of a sub-mesh therefore gives it no vertex channel.
            const int32_t index = int32_t(element->GetValueIndex(polygon, firstVertex + k, points[k]));
            corners[size_t(k) * width + size_t(at)] = index;
            if (index >= 0)
                flag = true;
        }
    };
    // The control point goes to column 0 without an offset lookup, which holds because convertMesh
    // puts kCornerPoint first in the layout.
    for (int k = 0; k < size; ++k)
        corners[size_t(k) * width] = points[k];
    // These flags speak for this polygon alone; addPolygon merges them into its sub-mesh straight
    // after the call.
    mCornerFlags.hasNormals = mCornerFlags.hasTangents = mCornerFlags.hasBinormals = mCornerFlags.hasColors = false;
    mCornerFlags.hasTCoords.fill(false);
    fill(mFirstNormals, kCornerNormal, mCornerFlags.hasNormals);
    fill(mFirstTangents, kCornerTangent, mCornerFlags.hasTangents);
    fill(mFirstBinormals, kCornerBinormal, mCornerFlags.hasBinormals);
    fill(mFirstColors, kCornerColor, mCornerFlags.hasColors);
    for (size_t j = 0; j < mDiffuseUVSets.size() && j < 4; ++j)
        fill(mDiffuseUVSets[j], oxFbxCornerField(kCornerTCoord0 + j), mCornerFlags.hasTCoords[j]);
}

// Picks the sub-mesh from the polygon's material index. convertMesh calls it once to count corners
// and addPolygon again to store them, so both calls must get the same arguments for the counted
// sizes to fit. The result is only a valid index while mSubMeshes is not empty.
size_t oxFbxImportContext::subMeshOf(int polygon, int firstVertex, int firstPoint) const
{
    int64_t material = 0;
    if (mFirstMaterials && mFirstMaterials->GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
        const auto& indices = mFirstMaterials->GetIndexArray().values();
        int64_t at = -1;
        // A polygon has one material, so modes that map by point or by corner are read at its
        // first corner. Other modes leave at = -1 and end in material 0.
        switch (mFirstMaterials->GetMappingMode()) {
        case FbxLayerElement::eByControlPoint: at = firstPoint; break;
        case FbxLayerElement::eByPolygonVertex: at = firstVertex; break;
        case FbxLayerElement::eByPolygon: at = polygon; break;
        case FbxLayerElement::eAllSame: at = 0; break;
        default: break;
        }
        material = at >= 0 && uint64_t(at) < indices.size() ? indices[size_t(at)] : 0;
    }
    // An index without a sub-mesh falls back to the first one: with three sub-meshes, 2 stays 2,
    // while 3 and -1 become 0.
    return material >= 0 && uint64_t(material) < mSubMeshes.size() ? size_t(material) : 0;
}

void oxFbxImportContext::addPolygon(int polygon, int firstVertex, const int* points, int size)
{
    if (mSubMeshes.empty() || size < 2) {
        mDriver.addError(0, "");
        return;
    }
    oxFbxSubMesh& subMesh = mSubMeshes[subMeshOf(polygon, firstVertex, points[0])];
    const size_t width = mCornerFields.size();
    const size_t first = subMesh.used;
    // used counts corners while corners counts integers: with 6 corners stored, a width of 4 and a
    // new triangle, (6 + 3) * 4 = 36 integers are needed. The lists sized by convertMesh already
    // hold that many.
    if ((first + size_t(size)) * width > subMesh.corners.size())
        subMesh.corners.resize((first + size_t(size)) * width);
    subMesh.used += size_t(size);
    // Taken after the resize, which may move the list and leave an earlier pointer dangling.
    int32_t* corners = subMesh.corners.data() + first * width;
    fillCornerIndices(corners, size, polygon, firstVertex, points);
    subMesh.hasNormals = subMesh.hasNormals || mCornerFlags.hasNormals;
    subMesh.hasTangents = subMesh.hasTangents || mCornerFlags.hasTangents;
    subMesh.hasBinormals = subMesh.hasBinormals || mCornerFlags.hasBinormals;
    subMesh.hasColors = subMesh.hasColors || mCornerFlags.hasColors;
    for (size_t j = 0; j < 4; ++j)
        subMesh.hasTCoords[j] = subMesh.hasTCoords[j] || mCornerFlags.hasTCoords[j];
    subMesh.polygonSizes.push_back(uint32_t(size));
    // A fan over n corners has n - 2 triangles, so a pentagon adds 9 indices.
    subMesh.triangleIndices += 3 * size_t(size - 2);
}

// Builds the buffers of one sub-mesh, or returns null when there are too many indices or a buffer
// has no data; convertMesh then leaves that sub-mesh out. It reads the mesh's points and layer
// elements, so the mesh content must still be loaded.
oxPointer<oxGeometry> oxFbxImportContext::buildGeometry(oxFbxSubMesh& subMesh, fbx::FbxMesh& mesh)
{
    // Equal corners weld whichever triangle uses them: sorting each
    // polygon's corners once numbers the vertices as sorting the triangle
    // corners would.
    const size_t width = mCornerFields.size();
    const int32_t* corners = subMesh.corners.data();
    const size_t cornerCount = subMesh.used;
    // This also bounds the corners: a polygon of three or more corners adds at least as many
    // indices as corners. Corner numbers thus fit the 32-bit lists of the sort, and the vertex
    // count fits an int.
    if (subMesh.triangleIndices > size_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    UnsetVector<uint64_t> sortedKeys;
    UnsetVector<uint32_t> vertexOf;
    const UnsetVector<uint32_t> order = sortCorners(corners, cornerCount, width, sortedKeys, vertexOf);
    // vertexOf comes back from the sort as its used scratch list. Its contents mean nothing here,
    // and the loop below writes every entry, because order names each corner once.
    reserveHuge(vertexOf, cornerCount);
    vertexOf.resize(cornerCount);
    std::vector<uint32_t> representative;
    representative.reserve(cornerCount / 2 + 1);
    const bool keyed = !sortedKeys.empty();
    auto sameCorner = [&](uint32_t a, uint32_t b) {
        return std::equal(corners + size_t(a) * width, corners + size_t(a + 1) * width, corners + size_t(b) * width);
    };
    // Equal corners are now neighbours, and each run of them becomes one vertex, represented by
    // its lowest corner number because the sort is stable. Rows A, B, A, C sorted as A, A, B, C
    // give order 0, 2, 1, 3, representatives 0, 1, 3 and vertexOf 0, 1, 0, 2.
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || (keyed ? sortedKeys[i] != sortedKeys[i - 1] : !sameCorner(order[i], order[i - 1])))
            representative.push_back(order[i]);
        vertexOf[order[i]] = uint32_t(representative.size() - 1);
    }
    sortedKeys = {};

    oxAttributes layout;
    layout.SetPositionChannels(3);
    // Normals get a channel even when the mesh brings none, since they are computed at the end.
    // The channels below exist only if some corner has a value for them, and their tuples may only
    // be written under the same flags.
    layout.SetNormalChannels(3);
    if (subMesh.hasTangents)
        layout.SetTangentChannels(3);
    if (subMesh.hasBinormals)
        layout.SetBitangentChannels(3);
    for (int j = 0; j < 4; ++j)
        if (subMesh.hasTCoords[size_t(j)])
            layout.SetTCoordChannels(j, 2);
    if (subMesh.hasColors)
        layout.SetColorChannels(0, 4);
    const int vertexCount = int(representative.size());
    // Every vertex field and every triangle below is written.
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, vertexCount, oxUnfilled);
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(subMesh.triangleIndices), oxIndexBuffer::IBT_32, oxUnfilled);
    if (!vertices->getDataByte() || !indices->getData())
        return nullptr;
    int* index = indices->getData();
    size_t first = 0;
    for (const uint32_t size : subMesh.polygonSizes) {
        // The fan turns around the polygon's first corner: a quad 0, 1, 2, 3 becomes the triangles
        // 0, 1, 2 and 0, 2, 3, with the winding kept.
        const int fanCentre = int(vertexOf[first]);
        for (size_t k = 1; k + 1 < size; ++k) {
            *index++ = fanCentre;
            *index++ = int(vertexOf[first + k]);
            *index++ = int(vertexOf[first + k + 1]);
        }
        // polygonSizes and the corner rows were appended together, so a running sum finds the
        // first corner of each polygon.
        first += size;
    }

    const int pointCount = mesh.GetControlPointsCount();
    const fbx::FbxVector4* points = mesh.GetControlPoints();
    // Copies the first width components of the value, or the fallback when the element is absent
    // or the index is out of range. The fallback is copied whole, so it must have exactly width
    // numbers.
    auto direct = [](const FbxLayerElement* element, int64_t at, float* out, size_t width,
                     std::initializer_list<float> fallback) {
        const auto* values = static_cast<const fbx::FbxLayerElementNormal*>(element);
        if (values && at >= 0 && at < values->GetDirectArray().GetCount()) {
            const fbx::FbxVector4 v = values->GetDirectArray().values()[size_t(at)];
            for (size_t c = 0; c < width; ++c)
                out[c] = float(v[c]);
        } else {
            std::copy(fallback.begin(), fallback.end(), out);
        }
    };
    // A field that the layout lacks reads as -1, the same as a corner without a value, so both end
    // in the caller's fallback.
    auto field = [&](const int32_t* corner, oxFbxCornerField f) -> int64_t {
        const int at = mCornerOffset[f];
        return at < 0 ? -1 : corner[at];
    };
    for (int v = 0; v < vertexCount; ++v) {
        // Any corner of the run would do, as their rows are equal in every field.
        const int32_t* corner = corners + size_t(representative[size_t(v)]) * width;
        float* position = vertices->PositionTuple(v);
        const int64_t point = corner[kCornerPoint];
        for (int c = 0; c < 3; ++c) {
            // A point index out of range puts the vertex at the origin. A coordinate that is not
            // finite becomes 0 by itself, and the other two keep their values.
            const float value = point >= 0 && point < pointCount ? float(points[point][size_t(c)]) : 0.0f;
            position[c] = std::isfinite(value) ? value : 0.0f;
        }
        float* normal = vertices->NormalTuple(v);
        if (subMesh.hasNormals)
            direct(mFirstNormals, field(corner, kCornerNormal), normal, 3, {1.0f, 0.0f, 0.0f});
        else
            normal[0] = normal[1] = normal[2] = 0.0f;
        if (subMesh.hasTangents)
            direct(mFirstTangents, field(corner, kCornerTangent), vertices->TangentTuple(v), 3, {0.0f, 1.0f, 0.0f});
        if (subMesh.hasBinormals)
            direct(mFirstBinormals, field(corner, kCornerBinormal), vertices->BitangentTuple(v), 3, {0.0f, 0.0f, 1.0f});
        // A corner without a colour in a coloured mesh shows its material.
        if (subMesh.hasColors)
            direct(mFirstColors, field(corner, kCornerColor), vertices->ColorTuple(0, v), 4, {1.0f, 1.0f, 1.0f, 1.0f});
        for (size_t j = 0; j < 4; ++j) {
            if (!subMesh.hasTCoords[j])
                continue;
            float* uv = vertices->TCoordTuple(int(j), v);
            const int64_t at = field(corner, oxFbxCornerField(kCornerTCoord0 + j));
            const fbx::FbxLayerElementUV* set = j < mDiffuseUVSets.size() ? mDiffuseUVSets[j] : nullptr;
            if (set && at >= 0 && at < set->GetDirectArray().GetCount()) {
                const fbx::FbxVector2 value = set->GetDirectArray().values()[size_t(at)];
                uv[0] = float(value[0]);
                uv[1] = float(value[1]);
            } else {
                uv[0] = uv[1] = 0.0f;
            }
        }
    }
    oxPointer<oxGeometry> geometry = new oxGeometry(vertices.get(), indices.get(), false, -2);
    // Colours painted on the vertices stand in for the material's diffuse.
    if (subMesh.hasColors)
        geometry->setVertexColorBlend(1.0f);
    if (!subMesh.hasNormals)
        oxMeshUtils::RecomputeNormals(*geometry);
    return geometry;
}

// Returns the converted mesh with the given materials applied, or null when loading fails, the
// import is cancelled or no triangles result. The first occurrence of a mesh gets the cached
// component itself, later ones a copy from the driver.
oxPointer<oxSpatial> oxFbxImportContext::convertMesh(fbx::FbxMesh* mesh, const oxFbxMaterialList& materials)
{
    auto known = mMeshCache.find(mesh);
    oxPointer<oxSpatial> result;
    const MeshCacheEntry* entry = nullptr;
    if (known != mMeshCache.end()) {
        entry = &known->second;
        result = entry->component ? mDriver.instanciateComponent(entry->component.get()) : nullptr;
    } else {
        // The entry is made before any work can fail. A mesh that failed keeps it with a null
        // component, so its next occurrence returns null without another try.
        MeshCacheEntry& fresh = mMeshCache[mesh];
        entry = &fresh;
        if (!mesh->ContentIsLoaded() && !mesh->ContentLoad()) {
            mDriver.addError(1, "");
            mStoreFailed = true;
            return nullptr;
        }
        // The members still hold the previous mesh's elements. For each kind, the first layer that
        // has one wins and later layers are ignored.
        mFirstNormals = mFirstTangents = mFirstBinormals = mFirstMaterials = mFirstColors = nullptr;
        mDiffuseUVSets.clear();
        for (int l = 0; l < mesh->GetLayerCount(); ++l) {
            if (cancelled())
                return nullptr;
            const fbx::FbxLayer* layer = mesh->GetLayer(l);
            if (!mFirstNormals)
                mFirstNormals = layer->GetNormals();
            if (!mFirstTangents)
                mFirstTangents = layer->GetTangents();
            if (!mFirstBinormals)
                mFirstBinormals = layer->GetBinormals();
            if (!mFirstMaterials)
                mFirstMaterials = layer->GetMaterials();
            if (!mFirstColors)
                mFirstColors = layer->GetVertexColors();
            const auto sets = layer->GetUVSets();
            const auto channels = layer->GetUVSetChannels();
            for (size_t k = 0; k < sets.size() && k < channels.size(); ++k) {
                if (!sets[k] || channels[k] != FbxLayerElement::eTextureDiffuse)
                    continue;
                // Names are kept for the first four diffuse sets only, at the same position as the
                // set, since applyMaterialEntry derives the texture channel from that position.
                if (mDiffuseUVSets.size() < 4)
                    fresh.uvSetNames[mDiffuseUVSets.size()] = sets[k]->GetName();
                mDiffuseUVSets.push_back(sets[k]);
            }
        }
        if (mDiffuseUVSets.size() > 4)
            mDiffuseUVSets.resize(4);
        // The order of the fields is also the sort order of the vertices, the last field weighing
        // most. A mesh with normals and one UV set has the fields point, normal, UV 0 at offsets
        // 0, 1, 2, and all other offsets stay -1.
        mCornerFields.assign(1, kCornerPoint);
        if (mFirstNormals)
            mCornerFields.push_back(kCornerNormal);
        if (mFirstTangents)
            mCornerFields.push_back(kCornerTangent);
        if (mFirstBinormals)
            mCornerFields.push_back(kCornerBinormal);
        for (size_t j = 0; j < mDiffuseUVSets.size(); ++j)
            mCornerFields.push_back(oxFbxCornerField(kCornerTCoord0 + j));
        if (mFirstColors)
            mCornerFields.push_back(kCornerColor);
        mCornerOffset.fill(-1);
        for (size_t f = 0; f < mCornerFields.size(); ++f)
            mCornerOffset[mCornerFields[f]] = int(f);

        // One sub-mesh for each material. With no materials there is none, so addPolygon reports
        // an error for every polygon and the mesh gives null.
        mSubMeshes.assign(std::max<size_t>(materials.size(), 0), oxFbxSubMesh());
        const int polygons = mesh->GetPolygonCount();
        // The corners of each sub-mesh, counted first: the lists never grow.
        std::vector<size_t> cornerCounts(mSubMeshes.size(), 0);
        // Must skip the same polygons and advance in the same way as the storing loop below, or
        // the counts would not match. Polygons of 4, 2 and 3 corners start at 0, 4 and 6: the
        // skipped one still uses up its corners.
        for (int i = 0, first = 0; i < polygons && !mSubMeshes.empty(); ++i) {
            const int size = mesh->GetPolygonSize(i);
            if (size > 2)
                cornerCounts[subMeshOf(i, first, mesh->GetPolygonVertex(i, 0))] += size_t(size);
            first += std::max(size, 0);
        }
        for (size_t k = 0; k < mSubMeshes.size(); ++k) {
            reserveHuge(mSubMeshes[k].corners, cornerCounts[k] * mCornerFields.size());
            mSubMeshes[k].corners.resize(cornerCounts[k] * mCornerFields.size());
            // Each stored polygon has at least three corners, so a third of the corner count is
            // the most polygons there can be.
            mSubMeshes[k].polygonSizes.reserve(cornerCounts[k] / 3);
        }
        std::vector<int> polygon;
        int firstVertex = 0;
        for (int i = 0; i < polygons; ++i) {
            const int size = mesh->GetPolygonSize(i);
            if (size > 2) {
                polygon.resize(size_t(size));
                for (int k = 0; k < size; ++k)
                    polygon[size_t(k)] = mesh->GetPolygonVertex(i, k);
                addPolygon(i, firstVertex, polygon.data(), size);
            } else {
                mDriver.addError(0, "");
            }
            // Advances past rejected polygons too, because elements mapped by corner count them.
            firstVertex += std::max(size, 0);
        }
        std::vector<oxPointer<oxGeometry>> geometries;
        for (size_t s = 0; s < mSubMeshes.size(); ++s) {
            if (mSubMeshes[s].triangleIndices == 0)
                continue;
            mSubMeshes[s].corners.resize(mSubMeshes[s].used * mCornerFields.size());
            oxPointer<oxGeometry> geometry = buildGeometry(mSubMeshes[s], *mesh);
            if (!geometry)
                continue;
            geometries.push_back(geometry);
            // Records which material a geometry belongs to, since empty sub-meshes leave gaps: if
            // the second of three is empty, the positions are 0 and 2, and child 1 takes material
            // 2.
            fresh.positions.push_back(s);
        }
        mSubMeshes.clear();
        // Only after the last buildGeometry, which still reads points and elements from the mesh.
        if (mesh->GetScene() && mesh->GetScene()->GetPeripheral())
            mesh->ContentUnload();
        // A single geometry stands without a group node, several become children in the order of
        // positions, and none leaves the component null.
        if (geometries.size() == 1) {
            fresh.component = geometries.front().get();
        } else if (geometries.size() > 1) {
            oxPointer<oxNode> group = new oxNode;
            for (const auto& geometry : geometries)
                group->attachChild(geometry.get());
            fresh.component = group.get();
        }
        // Each mesh adds an equal share, 25 for four meshes. The lower bound of 1 avoids a
        // division by zero.
        if (mNotifier)
            mNotifier->incrementCurrentStepProgress(double(100.0f / float(std::max(mMeshCount, 1))));
        result = fresh.component;
    }

    if (!result)
        return nullptr;
    if (result->IsDerived(oxNode::TYPE)) {
        auto* group = static_cast<oxNode*>(result.get());
        // Child p belongs to positions[p]; this relies on copies keeping the order of the children
        // and leaving empty slots in place.
        for (int p = 0; p < group->getNbChildren() && size_t(p) < entry->positions.size(); ++p) {
            oxSpatial* child = group->getChild(p);
            const size_t position = entry->positions[size_t(p)];
            if (child && child->IsDerived(oxGeometry::TYPE) && position < materials.size())
                applyMaterialEntry(static_cast<oxGeometry*>(child), materials[position], entry->uvSetNames);
        }
    } else if (result->IsDerived(oxGeometry::TYPE) && !entry->positions.empty() &&
               entry->positions.front() < materials.size()) {
        applyMaterialEntry(static_cast<oxGeometry*>(result.get()), materials[entry->positions.front()],
                           entry->uvSetNames);
    }
    return result;
}

// Gives the geometry its material and textures, with each texture reading the UV set that the
// material names. Texture objects are shared by all users of the entry, while the right channel
// depends on the mesh, so a conflict is solved by cloning.
void oxFbxImportContext::applyMaterialEntry(oxGeometry* geometry, const oxFbxMaterialEntry& entry,
                                            const std::array<std::string, 4>& names)
{
    geometry->setMaterialState(entry.material.get(), true);
    if (entry.textures) {
        const unsigned count = entry.textures->getNbTexture();
        std::vector<oxPointer<oxTexture>> used(count);
        bool cloned = false;
        for (unsigned k = 0; k < count; ++k) {
            oxTexture* texture = entry.textures->editTexture(k);
            if (!texture)
                continue;
            // The channel is the position of the named set plus one, so a match with names[1]
            // gives 2. Without a match it stays 0, and empty names never match.
            int channel = 0;
            if (k < entry.uvSetNames.size())
                for (size_t n = 0; n < names.size(); ++n)
                    if (!names[n].empty() && names[n] == entry.uvSetNames[k]) {
                        channel = int(n) + 1;
                        break;
                    }
            // A channel of -1 is still free, and the first geometry to use the texture claims it.
            // If one mesh sets it to 1, the next mesh needing 1 shares it, and one needing 2 gets
            // a clone, leaving the first untouched.
            if (texture->GetChannel() == channel || texture->GetChannel() == -1) {
                texture->SetChannel(channel);
                used[k] = texture;
                continue;
            }
            oxRttiInterface* copy = nullptr;
            // If cloning fails, the shared texture is used with the channel it already has;
            // changing it would disturb the geometries that claimed it.
            if (!texture->Clone(copy) || !copy) {
                delete copy;
                used[k] = texture;
                continue;
            }
            oxPointer<oxTexture> clone(static_cast<oxTexture*>(copy));
            clone->SetChannel(channel);
            used[k] = clone;
            cloned = true;
        }
        // Without clones the entry's own texture state is shared. One clone is enough to need a
        // separate state, which takes the textures in their old order so that their slots match.
        if (!cloned) {
            geometry->setTextureState(entry.textures.get(), true);
        } else {
            oxPointer<oxTextureState> state = new oxTextureState;
            state->SetName(entry.textures->GetName());
            for (const auto& texture : used)
                state->addTexture(texture.get());
            geometry->setTextureState(state.get(), true);
        }
    }
    geometry->setDirty(0x1000, true, false);
}

} // namespace ox
