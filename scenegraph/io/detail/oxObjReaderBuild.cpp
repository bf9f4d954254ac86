/*
 * Turns one parsed group into a geometry that can be drawn. The group's face words are decoded
 * into corners, a hash table gives equal corners one vertex number, and faces are written as
 * triangle fans into the index buffer. The vertex buffer is then filled from the paged stores, and
 * polygons of more than three corners are triangulated again, which needs those positions. The
 * working vectors belong to the reader, so one reader builds one group at a time. Material states
 * and textures are looked up during the build, so they must be in place before it.
 */
#include "scenegraph/io/detail/oxObjReader.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <algorithm>
#include <limits>

namespace ox::detail {

namespace {

// A piece that is not given is -1 and hashes as the largest unsigned value, so corners of any form
// can share this function.
uint64_t hashCorner(const oxObjFaceOffset& corner)
{
    uint64_t h = uint64_t(corner.position) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(corner.normal) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= uint64_t(corner.tcoord) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    // The table masks off all but the low bits, so the upper bits are folded down into them.
    return h ^ (h >> 29);
}

// Gives every distinct corner one vertex number, in order of first use, in
// storage kept from one group to the next.
class oxObjCornerTable {
public:
    // Marks a free slot; vertex numbers count up from 0, so the largest value is left over for it.
    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

    // expected: about how many distinct corners will come, to size the table once.
    oxObjCornerTable(uint64_t expected, std::vector<uint32_t>& slots, std::vector<oxObjFaceOffset>& corners)
        : mSlots(slots), mCorners(corners)
    {
        // The size stays a power of two because slots are picked with a mask. With 100 corners
        // expected it goes from 16 up to 256, the first power that holds twice as many.
        size_t size = 16;
        while (size < 2 * expected)
            size *= 2;
        mSlots.assign(size, kEmpty);
        mCorners.clear();
        mCorners.reserve(size_t(expected));
    }

    // Returns the number of an equal corner already seen, or stores this one under the next
    // number. Growing first keeps at least half the slots free, so the linear probe always ends at
    // a match or a free slot. With 16 slots and 8 corners stored, the next call grows the table to
    // 32, even if its corner turns out to be known.
    uint32_t insert(const oxObjFaceOffset& corner)
    {
        if ((mCorners.size() + 1) * 2 > mSlots.size())
            grow();
        const size_t mask = mSlots.size() - 1;
        for (size_t slot = hashCorner(corner) & mask;; slot = (slot + 1) & mask) {
            const uint32_t id = mSlots[slot];
            if (id == kEmpty) {
                mSlots[slot] = uint32_t(mCorners.size());
                mCorners.push_back(corner);
                return mSlots[slot];
            }
            if (mCorners[id] == corner)
                return id;
        }
    }

    const std::vector<oxObjFaceOffset>& corners() const { return mCorners; }

private:
    // Only the slots are rebuilt, from the corner list. Numbers do not change, so indices already
    // written stay valid, and the stored corners are distinct, so no comparison is needed.
    void grow()
    {
        mSlots.assign(mSlots.size() * 2, kEmpty);
        const size_t mask = mSlots.size() - 1;
        for (uint32_t id = 0; id < mCorners.size(); ++id) {
            size_t slot = hashCorner(mCorners[id]) & mask;
            while (mSlots[slot] != kEmpty)
                slot = (slot + 1) & mask;
            mSlots[slot] = id;
        }
    }

    // Both vectors are borrowed from the reader; a second table over them would wipe the first.
    std::vector<uint32_t>& mSlots;
    std::vector<oxObjFaceOffset>& mCorners;
};

} // namespace

// Returns null for a group without triangles, with too many of them, or whose pages cannot be read
// or disagree with its counts. The faces are used up on the way, so a group can be built only
// once.
oxPointer<oxGeometry> oxObjReader::buildGeometry(const GroupKey& key, Group& group)
{
    oxPointer<oxMaterialState> material = mDefaultMaterial;
    oxPointer<oxTextureState> textures;
    const auto found = mMaterials.find(key.second);
    if (found != mMaterials.end()) {
        // A material of the library that sets no colour (a texture map alone)
        // still is that material: it keeps its name over the default colours,
        // shared by every group that uses it.
        if (!found->second.state && !key.second.empty()) {
            oxRttiInterface* copy = nullptr;
            if (mDefaultMaterial->Clone(copy)) {
                found->second.state = static_cast<oxMaterialState*>(copy);
                found->second.state->SetName(key.second);
            } else {
                // The state stays null here, so the group falls back to the default material.
                delete copy;
            }
        }
        if (found->second.state)
            material = found->second.state;
        textures = found->second.textures;
    }
    int tangentMode = -2;
    if (textures)
        for (unsigned i = 0; i < textures->getNbTexture(); ++i)
            if (const oxTexture* texture = textures->getTexture(i);
                texture && texture->getBaseTexType() == oxTexture::BUMP)
                tangentMode = -1;

    const oxObjFaceType type = group.faceType;
    if (type == OBJ_FACE_NONE)
        return nullptr;
    const bool withTCoords = type == OBJ_FACE_V_VT || type == OBJ_FACE_V_VT_VN;
    const bool withNormals = type == OBJ_FACE_V_VN || type == OBJ_FACE_V_VT_VN;
    // Indices per corner, 1 to 3. A wide index takes two words but still counts as one.
    const uint64_t stride = 1 + uint64_t(withTCoords) + uint64_t(withNormals);

    const uint64_t triangles = group.triangles;
    const uint64_t indexCount = 3 * triangles;
    // Buffer sizes and indices are ints, which allows at most 715827882 triangles.
    if (triangles == 0 || indexCount > uint64_t(std::numeric_limits<int32_t>::max()))
        return nullptr;

    // One vertex per distinct (position, normal, texture coordinate), read in
    // file order so that an out-of-core store visits each page once. Each
    // face is cut into a fan on the way; the fans of polygons are marked on
    // their first and last triangle, one bit per triangle.
    std::vector<uint64_t>& marks = mPolygonMarks;
    marks.clear();
    // One word covers 64 triangles, so 65 need two. Left empty, the vector turns off both the
    // marking and the second triangulation.
    if (group.polygons > 0)
        marks.assign((triangles + 63) / 64, 0);
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(indexCount), oxIndexBuffer::IBT_32);
    int* index = indices->getData();
    if (!index)
        return nullptr;
    const uint64_t coordinates = std::max({mPositions.size(), mNormals.size(), mTCoords.size()});
    // The expected count is only an estimate: wide indices raise the first figure, and mixed
    // combinations can exceed the second. The table grows if it is too low.
    oxObjCornerTable table(std::min(group.faces.size() / stride, coordinates), mCornerSlots, mUniqueCorners);
    std::vector<uint32_t>& face = mFaceVertices;
    face.clear();
    uint64_t written = 0;
    bool fits = true;
    // Closes the face collected so far. Five corners become (0,1,2), (0,2,3), (0,3,4). An empty
    // face is normal, as the first face start has nothing before it; one or two corners, or more
    // triangles than were counted, fail the build without writing past the index buffer.
    auto endFace = [&] {
        const size_t n = face.size();
        if (n < 3 || written + 3 * (n - 2) > indexCount) {
            fits = fits && n == 0;
            face.clear();
            return;
        }
        const uint64_t first = written / 3;
        for (size_t k = 0; k + 2 < n; ++k) {
            index[written++] = int(face[0]);
            index[written++] = int(face[k + 1]);
            index[written++] = int(face[k + 2]);
        }
        // Above three corners the first and last triangle differ, so marks come in pairs; the
        // later pass relies on that.
        if (n > 3 && !marks.empty()) {
            const uint64_t last = first + n - 3;
            marks[first >> 6] |= uint64_t(1) << (first & 63);
            marks[last >> 6] |= uint64_t(1) << (last & 63);
        }
        face.clear();
    };
    oxObjFaceOffset current{};
    uint64_t piece = 0;
    oxObjFaceWordDecoder decoder;
    bool faceStart = false;
    const bool read = group.faces.forEach([&](uint32_t word) {
        int64_t value = 0;
        bool start = false;
        if (!decoder.take(word, value, start))
            return;
        if (piece == 0) {
            faceStart = start;
            current.position = value;
            // Pieces the form lacks must stay -1, or leftovers of the previous corner would make
            // equal corners differ.
            current.normal = current.tcoord = -1;
        } else if (piece == 1 && withTCoords) {
            current.tcoord = value;
        } else {
            current.normal = value;
        }
        if (++piece < stride)
            return;
        piece = 0;
        // The flag sits on the first corner of a face, so the previous face is closed before this
        // corner is added.
        if (faceStart)
            endFace();
        face.push_back(table.insert(current));
    });
    // No face start follows the last face, so it is closed here.
    endFace();
    // The counts kept while parsing must match what the pages hold.
    if (!read || !fits || piece != 0 || decoder.inIndex() || written != indexCount)
        return nullptr;
    // The corners are in the table now: the pages can go.
    group.faces.clear();

    const auto& unique = table.corners();
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(mLayouts[type], int(unique.size()));
    if (!vertices->getDataByte())
        return nullptr;
    for (size_t v = 0; v < unique.size(); ++v) {
        const oxObjFaceOffset& corner = unique[v];
        bool ok = true;
        float* position = vertices->PositionTuple(int(v));
        // As an unsigned value -1 is huge, so this one test catches both a missing index and one
        // past the end.
        if (uint64_t(corner.position) < mPositions.size()) {
            const oxObjVertex& p = mPositions.get(uint64_t(corner.position), ok);
            position[0] = p.x, position[1] = p.y, position[2] = p.z;
        } else {
            position[0] = position[1] = position[2] = 0.0f;
        }
        if (!ok)
            return nullptr;
        if (withTCoords) {
            float* tcoord = vertices->TCoordTuple(0, int(v));
            if (uint64_t(corner.tcoord) < mTCoords.size()) {
                const oxObjTCoord& t = mTCoords.get(uint64_t(corner.tcoord), ok);
                tcoord[0] = t.u, tcoord[1] = t.v;
            } else {
                tcoord[0] = tcoord[1] = 0.0f;
            }
            if (!ok)
                return nullptr;
        }
        if (withNormals) {
            float* normal = vertices->NormalTuple(int(v));
            if (uint64_t(corner.normal) < mNormals.size()) {
                const oxObjVertex& n = mNormals.get(uint64_t(corner.normal), ok);
                normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
            } else {
                normal[0] = 1.0f, normal[1] = normal[2] = 0.0f;
            }
            if (!ok)
                return nullptr;
        }
    }

    // Polygons run from one marked triangle to the next; their fans are cut
    // again over the finished positions.
    std::vector<int> polygon;
    // First triangle of the polygon being gathered, or -1 between polygons.
    int64_t open = -1;
    for (uint64_t k = 0; k < triangles && !marks.empty(); ++k) {
        if (!(marks[k >> 6] & (uint64_t(1) << (k & 63))))
            continue;
        if (open < 0) {
            open = int64_t(k);
            continue;
        }
        const uint64_t first = uint64_t(open), last = k;
        open = -1;
        polygon.clear();
        // The fan gives the corners back: two from its first triangle, then the third index of
        // each triangle. A quad in triangles 4 and 5 reads indices 12, 13, 14 and 17. They are
        // copied out because the call below is handed the same stretch of the index buffer.
        polygon.push_back(index[3 * first]);
        polygon.push_back(index[3 * first + 1]);
        for (uint64_t t = first; t <= last; ++t)
            polygon.push_back(index[3 * t + 2]);
        (void)oxMeshUtils::TriangulatePolygon(vertices.get(), polygon.data(), index + 3 * first,
                                              unsigned(polygon.size()));
    }

    const bool computeNormals = type == OBJ_FACE_V || type == OBJ_FACE_V_VT;
    oxPointer<oxGeometry> geometry = new oxGeometry(vertices.get(), indices.get(), computeNormals, tangentMode);
    geometry->setMaterialState(material.get(), true);
    geometry->setTextureState(textures.get(), true);
    // A group using several materials yields several geometries, all with this name.
    geometry->SetName(key.first);
    return geometry;
}

} // namespace ox::detail
