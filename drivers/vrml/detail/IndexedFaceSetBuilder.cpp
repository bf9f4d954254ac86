/*
 * Turns the index lists and value arrays of a face set into an indexed triangle geometry in which
 * corners with equal keys share a vertex. readFaces comes first: it splits coordIndex into faces
 * and yields the triangle count and largest index. The usable checks use its results to tell which
 * attributes can be applied, and buildGeometry takes the faces and those answers as flags. It
 * gives each triangle corner a key of point and attribute indices, sorts the keys and writes one
 * vertex per distinct key. The lists and arrays are shared members, so they must stay unchanged
 * between these calls.
 */
#include "drivers/vrml/detail/IndexedFaceSetBuilder.h"

#include "drivers/vrml/detail/VrmlLoader.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>

namespace ox::vrml {

namespace {

bool empty(VrmlIntegerList list)
{
    return list.empty();
}

// Walks an index list in step with coordIndex: one entry per corner, and
// past the next -1 after every face.
class IndexCursor {
public:
    explicit IndexCursor(VrmlIntegerList list) : mList(list) {}
    bool inUse() const { return !mList.empty(); }
    int64_t next()
    {
        // A list that has run out gives -1, which no array holds, so the fill loops take their
        // fallback value.
        if (mPosition >= mList.size())
            return -1;
        return int32_t(mList[mPosition++]);
    }
    // Also skips entries that were not read. After three calls of next() on 4 5 6 7 8 -1 9, it
    // passes 7, 8 and -1 and stands at 9. An empty list stays where it is.
    void endFace()
    {
        while (mPosition < mList.size() && int32_t(mList[mPosition]) != -1)
            ++mPosition;
        if (mPosition < mList.size())
            ++mPosition;
    }

private:
    VrmlIntegerList mList;
    size_t mPosition = 0;
};

} // namespace

// Splits coordIndex at each -1. For 0 1 2 -1 0 2 3 4 -1 it gives two faces, a triangleCount of 3
// and a largestIndex of 4. The outputs are complete only when it returns true; on an index below
// -1 it stops halfway.
bool IndexedFaceSetBuilder::readFaces(std::vector<Face>& faces, int64_t& triangleCount, int32_t& largestIndex,
                                      const VrmlTokenLocation& location)
{
    faces.clear();
    triangleCount = 0;
    largestIndex = std::numeric_limits<int32_t>::min();
    if (!coord || empty(coordIndex))
        return false;
    // A closed triangle takes four entries, so this is an estimate: short faces make the vector
    // grow, quads leave some room unused.
    faces.reserve(coordIndex.size() / 4 + 1);
    Face current;
    bool discarded = false;
    bool anyIndex = false;
    auto endFace = [&] {
        // Only a face that already holds four indices can be discarded, so the triangle case need
        // not test the flag. Faces with fewer than three indices add no triangles but are stored
        // all the same, as per-face values are found by face number.
        if (current.count == 3)
            triangleCount += 1;
        else if (current.count == 4 && !discarded)
            triangleCount += 2;
        if (discarded)
            current.count = 5; // neither 3 nor 4: the face keeps its place, without triangles
        faces.push_back(current);
        current = Face();
        discarded = false;
    };
    for (const int64_t entry : coordIndex) {
        const int32_t v = int32_t(entry);
        if (v == -1) {
            endFace();
            continue;
        }
        if (v < -1)
            return false;
        // Taken before the test for a fifth index, so indices of a discarded face count too: one
        // beyond the points makes the whole list fail.
        largestIndex = std::max(largestIndex, v);
        // A fifth index discards the face. The message is added again for each further index up to
        // the next -1.
        if (current.count == 4) {
            addErrorMessage(VrmlLoader::FACE_DISCARDED, location.first_line,
                            "Face discarded  between lines " + std::to_string(location.first_line) + " and " +
                                std::to_string(location.last_line));
            discarded = true;
            continue;
        }
        current.index[current.count++] = v;
        anyIndex = true;
    }
    // The last face may lack its closing -1. After a closed face the count is 0, and nothing is
    // added.
    if (current.count > 0 || discarded)
        endFace();
    // With this test passed, every index stored in a face lies within coord. A list of nothing but
    // -1 entries fails through anyIndex.
    return anyIndex && largestIndex < coord->GetQuantity();
}

// The list must have its -1 entries exactly where coordIndex has them, so that an IndexCursor
// stays in step with the faces. Beside 0 1 2 -1 and with size 7, the list 5 5 6 -1 passes and 5 5
// -1 6 does not.
bool IndexedFaceSetBuilder::consistent(VrmlIntegerList list, int size) const
{
    if (list.size() != coordIndex.size())
        return false;
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t v = int32_t(list[i]);
        // Only the upper bound is tested here. An entry below -1 passes and gets the fallback
        // value when the vertices are filled.
        if ((v == -1) != (int32_t(coordIndex[i]) == -1) || v >= size)
            return false;
    }
    return true;
}

// Without a list, a per-vertex attribute is read with the point index itself: a largestIndex of 7
// needs at least 8 values. A per-face attribute without a list is read by face number, so
// faceCount must include the faces that have no triangles.
bool IndexedFaceSetBuilder::attributeUsable(int size, VrmlIntegerList list, bool perVertex,
                                            size_t faceCount, int32_t largestIndex) const
{
    if (perVertex)
        return empty(list) ? largestIndex < size : consistent(list, size);
    // One value per face: an index list needs an entry for every face;
    // entries outside the array fall back to the default when filled.
    return empty(list) ? size_t(size) >= faceCount : list.size() >= faceCount;
}

// Tests the array for null before asking its size. buildGeometry does not repeat the null test, so
// useNormals may be true only where this returned true.
bool IndexedFaceSetBuilder::normalsUsable(const std::vector<Face>& faces, int32_t largestIndex) const
{
    return normal && attributeUsable(normal->GetQuantity(), normalIndex, normalPerVertex, faces.size(), largestIndex);
}

bool IndexedFaceSetBuilder::colorsUsable(const std::vector<Face>& faces, int32_t largestIndex) const
{
    return color && attributeUsable(color->GetQuantity(), colorIndex, colorPerVertex, faces.size(), largestIndex);
}

// Texture coordinates have no per-face form, so only the two per-vertex cases remain.
bool IndexedFaceSetBuilder::texCoordsUsable(int32_t largestIndex) const
{
    if (!texCoord)
        return false;
    return empty(texCoordIndex) ? largestIndex < texCoord->GetQuantity()
                                : consistent(texCoordIndex, texCoord->GetQuantity());
}

namespace {

// Keys are sorted and compared as raw bytes, so padding inside CornerKey would take part in both.
// sortCorners also copies a whole key into four 64-bit words, which limits this size to 32.
constexpr size_t kKeyBytes = sizeof(IndexedFaceSetBuilder::CornerKey);

unsigned char keyByte(const IndexedFaceSetBuilder::CornerKey& key, size_t byte)
{
    return reinterpret_cast<const unsigned char*>(&key)[byte];
}

// Stable least-significant-byte-first passes over elements, one per entry of
// bytes; byteOf(element, pass) gives the byte that pass sorts on. All the
// histograms come from one read of the elements.
template <class Element, class ByteOf>
void radixPasses(std::unique_ptr<Element[]>& elements, size_t n, size_t passes, ByteOf&& byteOf)
{
    if (passes == 0)
        return;
    // The passes only reorder the elements, so the byte counts taken before the first pass hold
    // for all of them.
    std::vector<std::array<size_t, 256>> histograms(passes);
    for (auto& histogram : histograms)
        histogram.fill(0);
    for (size_t i = 0; i < n; ++i)
        for (size_t p = 0; p < passes; ++p)
            ++histograms[p][byteOf(elements[i], p)];
    std::unique_ptr<Element[]> scratch(new Element[n]);
    for (size_t p = 0; p < passes; ++p) {
        // Turns the counts into the first output position of each byte value: counts 2, 0, 3
        // become 0, 2, 2.
        size_t sum = 0;
        for (size_t& count : histograms[p]) {
            const size_t c = count;
            count = sum;
            sum += c;
        }
        // Elements are placed in their present order and each placement moves its offset on by
        // one. This keeps equal bytes in the order of the earlier passes, without which the less
        // significant bytes would lose their effect.
        auto& offsets = histograms[p];
        for (size_t i = 0; i < n; ++i)
            scratch[offsets[byteOf(elements[i], p)]++] = elements[i];
        // After the swap the newest order is in elements, whether the number of passes is odd or
        // even.
        elements.swap(scratch);
    }
}

} // namespace

// Fills order with the corner numbers sorted by key, and sets startsRun where a key differs from
// the one before it. Equal keys keep their corner order. Corner numbers are held in 32 bits, which
// limits the number of keys.
void IndexedFaceSetBuilder::sortCorners(const std::vector<CornerKey>& keys, std::vector<uint32_t>& order,
                                        std::vector<bool>& startsRun)
{
    const size_t n = keys.size();
    order.resize(n);
    startsRun.assign(n, false);
    if (n == 0)
        return;
    // A pass over a byte that every key shares moves nothing: only the bytes
    // that differ somewhere are sorted on. Face sets leave most of them
    // alike (attributes without their own index, indices below 2^24).
    uint64_t first[4], differ[4] = {};
    // Comparing with the first key alone is enough: if two keys differ in a bit, at least one of
    // them differs there from the first. Keys 0x0105 and 0x0107 give 0x02, so only the lowest byte
    // is sorted on.
    std::memcpy(first, &keys[0], kKeyBytes);
    for (const CornerKey& key : keys) {
        uint64_t words[4];
        std::memcpy(words, &key, kKeyBytes);
        for (int w = 0; w < 4; ++w)
            differ[w] |= words[w] ^ first[w];
    }
    std::vector<size_t> bytes;
    // Runs from the lowest address up, which on a little-endian machine is least significant first
    // within each field. Later fields of the key outrank earlier ones.
    for (size_t byte = 0; byte < kKeyBytes; ++byte)
        if ((differ[byte / 8] >> (8 * (byte % 8))) & 0xFF)
            bytes.push_back(byte);

    if (bytes.size() <= 4) {
        // The differing bytes, least significant first, above the corner's
        // number: one word per corner, read in order on every pass, and
        // equal keys are equal words above the number.
        std::unique_ptr<uint64_t[]> packed(new uint64_t[n]);
        for (size_t i = 0; i < n; ++i) {
            uint64_t word = 0;
            for (size_t k = 0; k < bytes.size(); ++k)
                word |= uint64_t(keyByte(keys[i], bytes[k])) << (8 * k);
            packed[i] = (word << 32) | uint64_t(i);
        }
        // Pass 0 reads bits 32 to 39 and pass 1 bits 40 to 47. The corner number in the low half
        // is never sorted on; stability keeps it ascending among equal keys.
        radixPasses(packed, n, bytes.size(),
                    [](uint64_t element, size_t pass) { return unsigned((element >> (32 + 8 * pass)) & 0xFF); });
        for (size_t i = 0; i < n; ++i) {
            // The cast drops the key word and leaves the corner number.
            order[i] = uint32_t(packed[i]);
            startsRun[i] = i == 0 || (packed[i] >> 32) != (packed[i - 1] >> 32);
        }
        return;
    }
    // With five or more differing bytes the word no longer fits above the number. Here only the
    // corner numbers move, and each pass looks its byte up in the unmoved keys.
    std::unique_ptr<uint32_t[]> corners(new uint32_t[n]);
    for (size_t i = 0; i < n; ++i)
        corners[i] = uint32_t(i);
    radixPasses(corners, n, bytes.size(),
                [&](uint32_t corner, size_t pass) { return keyByte(keys[corner], bytes[pass]); });
    for (size_t i = 0; i < n; ++i) {
        order[i] = corners[i];
        startsRun[i] = i == 0 || std::memcmp(&keys[corners[i]], &keys[corners[i - 1]], kKeyBytes) != 0;
    }
}

std::vector<uint32_t> IndexedFaceSetBuilder::sortKeys(const std::vector<CornerKey>& keys)
{
    std::vector<uint32_t> order;
    std::vector<bool> startsRun;
    sortCorners(keys, order, startsRun);
    return order;
}

// Needs faces and triangleCount from a readFaces call that returned true, since coord is used
// without a null test. Returns null when there are no triangles, too many, or a count that does
// not match the faces. The result is a raw pointer that nothing here keeps.
oxGeometry* IndexedFaceSetBuilder::buildGeometry(const std::vector<Face>& faces, bool useNormals, bool useColors,
                                                 bool useTexCoords, int64_t triangleCount) const
{
    // Faces that all had fewer than three indices leave nothing to build.
    if (triangleCount <= 0 || triangleCount > std::numeric_limits<int32_t>::max() / 6)
        return nullptr;
    const size_t cornerCount = size_t(triangleCount) * 3;
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(cornerCount), oxIndexBuffer::IBT_32);
    int* index = indices->getData();
    if (!index)
        return nullptr;

    // A per-face attribute stays out of the keys, so faces with different values can still share
    // vertices; fillPerFace combines the values later.
    const bool normalsPerCorner = useNormals && normalPerVertex;
    const bool colorsPerCorner = useColors && colorPerVertex;
    // First corner of each face that has triangles, for the per-face values.
    std::vector<int64_t> faceCorner(faces.size(), -1);
    // Calls emit with the key of every triangle corner, face after face.
    auto forEachCorner = [&](auto&& emit) {
        // An attribute that is not per corner gets an empty cursor. So does one without its own
        // list, and its key field then repeats the point index.
        IndexCursor normals(normalsPerCorner ? normalIndex : VrmlIntegerList());
        IndexCursor colors(colorsPerCorner ? colorIndex : VrmlIntegerList());
        IndexCursor texCoords(useTexCoords ? texCoordIndex : VrmlIntegerList());
        size_t emitted = 0;
        for (size_t f = 0; f < faces.size(); ++f) {
            const Face& face = faces[f];
            if (face.count == 3 || face.count == 4) {
                CornerKey corners[4];
                for (int c = 0; c < face.count; ++c) {
                    const int64_t point = face.index[c];
                    CornerKey& key = corners[c];
                    key.point = point;
                    key.normal = normalsPerCorner ? (normals.inUse() ? normals.next() : point) : -1;
                    key.color = colorsPerCorner ? (colors.inUse() ? colors.next() : point) : -1;
                    key.texCoord = useTexCoords ? (texCoords.inUse() ? texCoords.next() : point) : -1;
                }
                // Written on each walk. If the packed way is given up, the second walk stores the
                // same numbers again.
                faceCorner[f] = int64_t(emitted);
                static constexpr int kTriangle[3] = {0, 1, 2};
                // Splits the quad along the diagonal from corner 0 to corner 2. fillPerFace relies
                // on this order to find the fourth corner at offset 5.
                static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
                const int* pattern = face.count == 3 ? kTriangle : kQuad;
                const int n = face.count == 3 ? 3 : 6;
                // Stops before emit could write past the arrays, which are sized from
                // triangleCount.
                if (emitted + size_t(n) > cornerCount)
                    return false;
                for (int k = 0; k < n; ++k)
                    emit(emitted++, corners[pattern[k]]);
            }
            // Done for every face, with triangles or without, or the attributes of all later faces
            // would shift.
            normals.endFace();
            colors.endFace();
            texCoords.endFace();
        }
        return emitted == cornerCount;
    };

    // The key of each vertex, in key order: one vertex per distinct key.
    std::vector<CornerKey> vertexKeys;
    vertexKeys.reserve(cornerCount / 4 + 1);

    // An attribute without an index list of its own repeats the point index
    // or is -1 for all: only the point and the index lists order the keys.
    // Every key index is a 32-bit value, ordered as unsigned (as its 64-bit
    // sign extension is); when the bits these need fit in 32, each corner's
    // key is packed into one word above its number and sorted so.
    auto widthOf = [](VrmlIntegerList list) {
        // Gives the bits needed for the largest entry, leaving out the -1 separators: 0 5 2 -1
        // needs 3 bits.
        uint32_t largest = 0;
        for (const int64_t entry : list)
            if (int32_t(entry) != -1)
                largest = std::max(largest, uint32_t(int32_t(entry)));
        return unsigned(std::bit_width(largest));
    };
    uint32_t largestPoint = 0;
    for (const Face& face : faces)
        if (face.count == 3 || face.count == 4)
            for (int c = 0; c < face.count; ++c)
                largestPoint = std::max(largestPoint, uint32_t(face.index[c]));
    // Sources of key bits: the point, then the normal, texture-coordinate and
    // colour index lists. From the most significant field down (colour,
    // texture coordinate, normal, point) each field is a list, a copy of the
    // point (which then orders there, and its later copies add nothing) or
    // -1 everywhere (which orders nothing).
    enum { kPoint, kNormal, kTexCoord, kColor, kSources };
    const bool hasList[kSources] = {true, normalsPerCorner && !normalIndex.empty(),
                                    useTexCoords && !texCoordIndex.empty(), colorsPerCorner && !colorIndex.empty()};
    const bool perCorner[kSources] = {true, normalsPerCorner, useTexCoords, colorsPerCorner};
    unsigned bits[kSources] = {unsigned(std::bit_width(largestPoint)), 0, 0, 0};
    if (hasList[kNormal])
        bits[kNormal] = widthOf(normalIndex);
    if (hasList[kTexCoord])
        bits[kTexCoord] = widthOf(texCoordIndex);
    if (hasList[kColor])
        bits[kColor] = widthOf(colorIndex);
    // Colours that follow the point, beside a normal list and no texture coordinates, give the
    // fields point, normal. The later entry for the point is left out, as it is already there.
    std::vector<int> fields; // most significant first
    for (const int source : {kColor, kTexCoord, kNormal, kPoint}) {
        const int from = hasList[source] ? source : perCorner[source] ? int(kPoint) : -1;
        if (from >= 0 && std::find(fields.begin(), fields.end(), from) == fields.end())
            fields.push_back(from);
    }
    // Shifts are given out from the least significant field up. With fields point and normal, a
    // largest point of 999 (10 bits) and a largest normal of 499 (9 bits), the normal gets shift
    // 0, the point shift 9, and totalBits is 19. Point 5 with normal 3 then packs to 5 * 512 + 3 =
    // 2563.
    unsigned shift[kSources] = {};
    unsigned totalBits = 0;
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        shift[*field] = totalBits;
        totalBits += bits[*field];
    }
    std::unique_ptr<uint64_t[]> packed;
    if (totalBits <= 32) {
        packed.reset(new uint64_t[cornerCount]);
        bool fits = true;
        const bool walked = forEachCorner([&](size_t corner, const CornerKey& key) {
            const int64_t values[kSources] = {key.point, key.normal, key.texCoord, key.color};
            uint64_t word = 0;
            for (const int field : fields) {
                const uint64_t value = uint32_t(values[field]);
                // A value too wide for its field would spill into the next one and make different
                // keys look equal. A -1 from a list that ran out is such a value, as it becomes
                // 4294967295.
                fits = fits && (value >> bits[field]) == 0;
                word |= value << shift[field];
            }
            packed[corner] = (word << 32) | uint64_t(corner);
        });
        if (!walked)
            return nullptr;
        // A value wider than its list's entries (none should be) takes the
        // general way.
        if (!fits)
            packed.reset();
    }
    if (packed) {
        // As in sortCorners, bytes that are alike in all words get no pass. If all words are equal
        // there is no pass at all, and every corner ends up on vertex 0.
        uint64_t differ = 0;
        for (size_t i = 0; i < cornerCount; ++i)
            differ |= (packed[i] ^ packed[0]) >> 32;
        std::vector<unsigned> passShifts;
        for (unsigned byte = 0; byte < 4; ++byte)
            if ((differ >> (8 * byte)) & 0xFF)
                passShifts.push_back(32 + 8 * byte);
        radixPasses(packed, cornerCount, passShifts.size(),
                    [&](uint64_t element, size_t pass) { return unsigned((element >> passShifts[pass]) & 0xFF); });
        // Cuts one field out of the word. Going through int32_t gives an entry that used all 32
        // bits its sign back.
        auto decode = [&](uint64_t word, int source) -> int64_t {
            const uint64_t mask = (uint64_t(1) << bits[source]) - 1;
            return int64_t(int32_t(uint32_t((word >> shift[source]) & mask)));
        };
        // Equal words now lie side by side, and each new word opens a vertex. Sorted words 4, 4, 9
        // from corners 0, 3, 1 set index[0] and index[3] to 0 and index[1] to 1. Writing by corner
        // number keeps the triangles in face order.
        for (size_t i = 0; i < cornerCount; ++i) {
            const uint64_t word = packed[i] >> 32;
            if (i == 0 || word != (packed[i - 1] >> 32)) {
                CornerKey key;
                key.point = decode(word, kPoint);
                // Fields that were not packed are rebuilt by the rule forEachCorner used: a copy
                // of the point for a per-corner attribute, otherwise -1.
                key.normal = hasList[kNormal] ? decode(word, kNormal) : normalsPerCorner ? key.point : -1;
                key.texCoord = hasList[kTexCoord] ? decode(word, kTexCoord) : useTexCoords ? key.point : -1;
                key.color = hasList[kColor] ? decode(word, kColor) : colorsPerCorner ? key.point : -1;
                vertexKeys.push_back(key);
            }
            index[uint32_t(packed[i])] = int(vertexKeys.size() - 1);
        }
    } else {
        // The general way, for keys of more than 32 bits or a value that did not fit. It stores
        // whole keys and numbers the vertices by the same run rule.
        std::vector<CornerKey> keys(cornerCount);
        if (!forEachCorner([&](size_t corner, const CornerKey& key) { keys[corner] = key; }))
            return nullptr;
        std::vector<uint32_t> order;
        std::vector<bool> startsRun;
        sortCorners(keys, order, startsRun);
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t corner = order[i];
            if (startsRun[i])
                vertexKeys.push_back(keys[corner]);
            index[corner] = int(vertexKeys.size() - 1);
        }
    }

    oxAttributes layout;
    layout.SetPositionChannels(3);
    // Normals get their channels even when useNormals is false, because they are then computed at
    // the end.
    layout.SetNormalChannels(3);
    if (useColors)
        layout.SetColorChannels(0, 3);
    if (useTexCoords)
        layout.SetTCoordChannels(0, 2);
    const int vertexCount = int(vertexKeys.size());
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, vertexCount);
    if (!vertices->getDataByte())
        return nullptr;

    const int pointCount = coord->GetQuantity();
    const Wm4::Vector3<float>* points = coord->GetData();
    for (int v = 0; v < vertexCount; ++v) {
        const CornerKey& key = vertexKeys[size_t(v)];
        vertices->Position3(v) = key.point >= 0 && key.point < pointCount ? points[key.point] : Wm4::Vector3<float>();
    }

    // Per-face values: each face adds its value to its distinct vertices,
    // which end with the mean of the faces that share them.
    auto fillPerFace = [&](const oxTSharedArray<Wm4::Vector3<float>>& array, VrmlIntegerList list,
                           const Wm4::Vector3<float>& fallback, auto&& target) {
        std::vector<Wm4::Vector3<float>> sums(static_cast<size_t>(vertexCount));
        std::vector<int> counts(static_cast<size_t>(vertexCount), 0);
        for (size_t f = 0; f < faces.size(); ++f) {
            if (faceCorner[f] < 0)
                continue;
            // A per-face list has one entry per face and no -1 separators, so it is read at the
            // face number. A list that is too short gives -1 and so the fallback.
            int64_t at = int64_t(f);
            if (!empty(list))
                at = f < list.size() ? int32_t(list[f]) : -1;
            const Wm4::Vector3<float> value =
                at >= 0 && at < array.GetQuantity() ? array.GetData()[at] : fallback;
            // Offsets 0, 1, 2 and 5 of the quad pattern are its four corners; 3 and 4 repeat
            // corners 0 and 2 and would count twice. A quad starting at corner 6 reads index 6, 7,
            // 8 and 11.
            const int64_t first = faceCorner[f];
            const int distinct[4] = {index[first], index[first + 1], index[first + 2],
                                     faces[f].count == 4 ? index[first + 5] : -1};
            for (const int v : distinct) {
                if (v < 0)
                    continue;
                sums[size_t(v)] += value;
                ++counts[size_t(v)];
            }
        }
        for (int v = 0; v < vertexCount; ++v)
            if (counts[size_t(v)] > 0)
                target(v, sums[size_t(v)] / float(counts[size_t(v)]));
    };

    if (useNormals) {
        const Wm4::Vector3<float> fallback(1.0f, 0.0f, 0.0f);
        if (normalPerVertex) {
            for (int v = 0; v < vertexCount; ++v) {
                // The key holds the index into the normal array, already taken from the list or
                // the point, so the list is not needed again.
                const int64_t at = vertexKeys[size_t(v)].normal;
                vertices->Normal3(v) = at >= 0 && at < normal->GetQuantity() ? normal->GetData()[at] : fallback;
            }
        } else {
            fillPerFace(*normal, normalIndex, fallback,
                        [&](int v, const Wm4::Vector3<float>& n) { vertices->Normal3(v) = n; });
        }
    }
    if (useColors) {
        auto setColor = [&](int v, const Wm4::Vector3<float>& c) {
            vertices->Color3(0, v) = Wm4::ColorRGB(c[0], c[1], c[2]);
        };
        if (colorPerVertex) {
            for (int v = 0; v < vertexCount; ++v) {
                const int64_t at = vertexKeys[size_t(v)].color;
                setColor(v, at >= 0 && at < color->GetQuantity() ? color->GetData()[at] : Wm4::Vector3<float>());
            }
        } else {
            fillPerFace(*color, colorIndex, Wm4::Vector3<float>(), setColor);
        }
    }
    if (useTexCoords) {
        for (int v = 0; v < vertexCount; ++v) {
            const int64_t at = vertexKeys[size_t(v)].texCoord;
            vertices->TCoord2(0, v) =
                at >= 0 && at < texCoord->GetQuantity() ? texCoord->GetData()[at] : Wm4::Vector2<float>();
        }
    }

    auto* geometry = new oxGeometry(vertices.get(), indices.get(), false, -2);
    // Needs the finished geometry, as the normals are worked out from its positions and triangles.
    if (!useNormals)
        oxMeshUtils::RecomputeNormals(*geometry);
    // A Color node replaces the material's diffuse colour.
    if (useColors)
        geometry->setVertexColorBlend(1.0f);
    return geometry;
}

} // namespace ox::vrml
