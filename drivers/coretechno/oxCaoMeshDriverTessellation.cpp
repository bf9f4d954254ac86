/*
 * Turns the kernel's face tessellations into oxGeometry objects. buildGeometries sorts the faces
 * of a body into groups of equal material and has buildGroupGeometry build them, while
 * buildGeometry handles one face on its own. Both builders work in an order that must be kept: the
 * session queries the kernel and keeps the answers in mRecords, buildFace copies the records into
 * buffers sized from them, and releaseTesselations gives the kernel's data back. Single faces
 * already met are found in session.mFaces and repeated through MakeInstanceCopy.
 */
#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "drivers/coretechno/detail/oxCaoSession.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxTextureState.h"

#include <cstring>
#include <iostream>
#include <map>

namespace ox {

namespace {

using CT = oxCoreTechnoInterface;

void say(const char* text)
{
    std::cout << text << std::endl;
}

// Groups faces by material values, not by object: two materials that look
// the same share one buffer. Colours compare as their bytes, in this order.
struct MaterialValuesLess {
    static int compareColor(const Wm4::ColorRGB& a, const Wm4::ColorRGB& b)
    {
        // Byte order is not numeric order, and 0.0 and -0.0 count as different; grouping only
        // needs the order to be consistent.
        return std::memcmp(static_cast<const float*>(a), static_cast<const float*>(b), 3 * sizeof(float));
    }
    // Both pointers are dereferenced, so a null key is not allowed; buildGeometries puts in a
    // fallback material before it uses the map.
    bool operator()(const oxMaterialState* a, const oxMaterialState* b) const
    {
        if (int c = compareColor(a->getDiffuse(), b->getDiffuse()))
            return c < 0;
        if (int c = compareColor(a->getSpecular(), b->getSpecular()))
            return c < 0;
        if (a->getShininess() != b->getShininess())
            return a->getShininess() < b->getShininess();
        if (a->getAlpha() != b->getAlpha())
            return a->getAlpha() < b->getAlpha();
        if (a->getSpecularLevel() != b->getSpecularLevel())
            return a->getSpecularLevel() < b->getSpecularLevel();
        return compareColor(a->getAmbient(), b->getAmbient()) < 0;
    }
};

template <class T>
void readTriple(const void* data, uint32_t i, float out[3])
{
    // Triple i starts at element 3 * i, so i = 2 reads elements 6, 7 and 8.
    const T* values = static_cast<const T*>(data) + 3 * std::size_t(i);
    out[0] = float(values[0]), out[1] = float(values[1]), out[2] = float(values[2]);
}

template <class T>
uint32_t readIndex(const void* data, uint32_t i)
{
    return uint32_t(static_cast<const T*>(data)[i]);
}

} // namespace

// Both channels are required: buildFace writes three floats at the position offset and three at
// the normal offset of every vertex.
oxVertexBuffer* oxCaoMeshDriver::Session::NewVertexBuffer(uint32_t count)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    return new oxVertexBuffer(layout, int(count));
}

// faceId must be set beforehand; the other fields are filled by the kernel. The data pointers
// refer to the kernel's tessellation, so they are good only until releaseTesselations.
bool oxCaoMeshDriver::Session::queryTessellation(oxCaoTessellationRecord& record)
{
    void* vertices = nullptr;
    void* normals = nullptr;
    void* indices = nullptr;
    const bool ok = mInterface->getFaceTessellation(
        record.faceId, record.vertexCount, record.normalCount, record.indexCount, record.vertexType,
        record.secondType, record.normalType, record.flag, record.value16, record.indexType, vertices,
        record.buffer2, normals, record.buffer4, record.buffer5, indices);
    record.vertices = vertices, record.normals = normals, record.indices = indices;
    return ok;
}

// True with both buffers still null means the face has no vertices or no indices, which is not a
// failure. The record stays in mRecords either way, so releaseTesselations has to follow even
// after false.
bool oxCaoMeshDriver::Session::buildFaceBuffers(Id faceId, oxPointer<oxVertexBuffer>& vertices,
                                                oxPointer<oxIndexBuffer>& indices)
{
    mRecords.assign(1, oxCaoTessellationRecord());
    mRecords[0].faceId = faceId;
    if (!queryTessellation(mRecords[0]))
        return false;
    if (mRecords[0].vertexCount && mRecords[0].indexCount) {
        vertices = NewVertexBuffer(mRecords[0].vertexCount);
        indices = new oxIndexBuffer(int(mRecords[0].indexCount), oxIndexBuffer::IBT_32);
    }
    return true;
}

// Queries every face before allocating, because one buffer pair has to hold them all. Faces with 4
// and 3 vertices and 6 and 3 indices give buffers of 7 vertices and 9 indices. Record i belongs to
// faces[i], an order buildGroupGeometry relies on. If either sum is 0 the buffers stay null and
// the result is still true.
bool oxCaoMeshDriver::Session::buildBuffersAndInitializeTesselation(const std::vector<Id>& faces,
                                                                    oxPointer<oxVertexBuffer>& vertices,
                                                                    oxPointer<oxIndexBuffer>& indices)
{
    if (faces.empty()) {
        say("oxCaoMeshDriver::Session::buildBuffersAndInitializeTesselation, trying to build geometry with no face");
        return false;
    }
    mRecords.assign(faces.size(), oxCaoTessellationRecord());
    // Summed in 64 bits, so the total cannot wrap before it is compared with INT32_MAX.
    uint64_t vertexSum = 0, indexSum = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        mRecords[i].faceId = faces[i];
        if (!queryTessellation(mRecords[i])) {
            say("oxCaoMeshDriver::Session::buildBuffersAndInitializeTesselation, error with CT_FACE_IO::AskTesselation ");
            return false;
        }
        // The group shares one buffer, so a face whose flag differs from the first one's fails the
        // whole group.
        if (mRecords[i].flag != mRecords[0].flag) {
            say("oxCaoMeshDriver::Session::buildBuffersAndInitializeTesselation, inconsistent VBuffer format ");
            return false;
        }
        vertexSum += mRecords[i].vertexCount;
        indexSum += mRecords[i].indexCount;
    }
    // The buffers count in int: a sum beyond it is no model we can hold.
    if (vertexSum > uint64_t(INT32_MAX) || indexSum > uint64_t(INT32_MAX))
        return false;
    if (vertexSum && indexSum) {
        vertices = NewVertexBuffer(uint32_t(vertexSum));
        indices = new oxIndexBuffer(int(indexSum), oxIndexBuffer::IBT_32);
    }
    return true;
}

// Both builders call this after success and failure alike. Clearing mRecords means no buildFace
// call can follow until the next query.
void oxCaoMeshDriver::Session::releaseTesselations()
{
    for (const oxCaoTessellationRecord& record : mRecords)
        (void)mInterface->cleanFaceTessellation(record.faceId);
    mRecords.clear();
}

// Copies record recordIndex into the buffers at the given offsets, then moves the offsets past it
// so that the next face lands behind it. A false result ends the group, and that includes
// reportProgress returning false.
bool oxCaoMeshDriver::buildFace(Id, oxPointer<oxGeometry>& geometry, uint32_t& vertexOffset, uint32_t& indexOffset,
                                int recordIndex)
{
    Session& session = *mSession;
    const oxCaoTessellationRecord& record = session.mRecords[std::size_t(recordIndex)];
    if (!record.vertices || record.normalType == CT::kTypeNone || record.vertexCount == 0) {
        say("oxCaoMeshDriver::addFace : Ignoring face, no valid information");
        // A face the kernel could not mesh (a sliver, a degenerate patch)
        // has nothing to copy and took no room in the buffers: the other
        // faces of its body are still the model.
        if (record.vertexCount != 0)
            return false;
        ++session.mFacesUncovered;
        ++session.mFacesDone;
        return session.reportProgress();
    }
    // Either one normal per vertex, or a single normal for the whole face, which the loop below
    // repeats by reading index 0 each time.
    if (record.normalCount != record.vertexCount && record.normalCount != 1) {
        say("oxCaoMeshDriver::addFace : Ignoring face, normal number mismatch");
        return false;
    }
    oxVertexBuffer* vertices = geometry->getVertexBuffer();
    oxIndexBuffer* indices = geometry->getIndexBuffer();
    // Buffers are sized from the same records: a face beyond them is a kernel
    // that changed its answer, and nothing is written out of bounds.
    if (uint64_t(vertexOffset) + record.vertexCount > uint64_t(vertices->GetVertexQuantity()) ||
        (record.indices && uint64_t(indexOffset) + record.indexCount > uint64_t(indices->GetIndexQuantity())))
        return false;
    const oxAttributes& layout = vertices->GetAttributes();
    const int stride = vertices->GetVertexSizeByte();
    char* data = vertices->getDataByte();
    const int normalOffset = layout.GetNormalOffsetByte();
    const int positionOffset = layout.GetPositionOffsetByte();

    void (*readNormal)(const void*, uint32_t, float*) = nullptr;
    if (record.normalType == CT::kTypeInt8) {
        say("Tesselation normal byte called (not supported)");
        return false;
    }
    if (record.normalType == CT::kTypeInt16)
        readNormal = &readTriple<int16_t>;
    else if (record.normalType == CT::kTypeFloat32)
        readNormal = &readTriple<float>;
    else {
        say("Tesselation normal error (unknown format)");
        return false;
    }
    for (uint32_t i = 0; i < record.vertexCount; ++i) {
        float* normal = reinterpret_cast<float*>(data + std::size_t(stride) * (vertexOffset + i) + normalOffset);
        readNormal(record.normals, record.normalCount == 1 ? 0 : i, normal);
    }

    void (*readPosition)(const void*, uint32_t, float*) = nullptr;
    // Positions may arrive as doubles; they are narrowed because the vertex buffer holds floats.
    if (record.vertexType == CT::kTypeFloat32)
        readPosition = &readTriple<float>;
    else if (record.vertexType == CT::kTypeFloat64)
        readPosition = &readTriple<double>;
    else {
        say("Tesselation vertex error (unknown format)");
        return false;
    }
    for (uint32_t i = 0; i < record.vertexCount; ++i)
        readPosition(record.vertices, i,
                     reinterpret_cast<float*>(data + std::size_t(stride) * (vertexOffset + i) + positionOffset));

    // A record without indices still adds its vertices and leaves indexOffset where it was.
    if (record.indices) {
        uint32_t (*readOne)(const void*, uint32_t) = nullptr;
        if (record.indexType == CT::kTypeUInt8)
            readOne = &readIndex<uint8_t>;
        else if (record.indexType == CT::kTypeUInt16)
            readOne = &readIndex<uint16_t>;
        else if (record.indexType == CT::kTypeUInt32)
            readOne = &readIndex<uint32_t>;
        else {
            say("Tesselation index error (unknown format)");
            return false;
        }
        // Indices count from 0 within each face, but the buffer holds several faces. After a first
        // face with 4 vertices, index 0 of the second face is stored as 4.
        int* out = indices->getData();
        for (uint32_t i = 0; i < record.indexCount; ++i)
            out[indexOffset + i] = int(readOne(record.indices, i) + vertexOffset);
        indexOffset += record.indexCount;
    }
    vertexOffset += record.vertexCount;
    ++session.mFacesDone;
    return session.reportProgress();
}

// The mFaces entry is made before the face is built. A failed build leaves it empty, and a later
// call for that face then returns true with a null geometry; after a good build later calls get an
// instance copy that shares its buffers and material.
bool oxCaoMeshDriver::buildGeometry(oxPointer<oxGeometry>& geometry, Id faceId, const std::string& name, int)
{
    Session& session = *mSession;
    auto [known, inserted] = session.mFaces.emplace(faceId, oxPointer<oxGeometry>());
    if (!inserted) {
        geometry = instanciateGeometry(known->second.get());
        return true;
    }
    if (mLoadGeometry) {
        oxPointer<oxVertexBuffer> vertices;
        oxPointer<oxIndexBuffer> indices;
        bool ok = session.buildFaceBuffers(faceId, vertices, indices);
        if (ok && vertices && indices) {
            // The kernel gives every vertex its normal: none is computed from
            // the buffers, which hold nothing yet.
            geometry = new oxGeometry(vertices, indices, false, -2);
            uint32_t vertexOffset = 0, indexOffset = 0;
            ok = buildFace(faceId, geometry, vertexOffset, indexOffset, 0);
        } else {
            geometry = new oxGeometry(nullptr, nullptr, false, -2);
        }
        // Comes before the test of ok, so the kernel's data is given back on failure too.
        session.releaseTesselations();
        if (!ok)
            return false;
        // Has to wait until buildFace has filled the buffers.
        geometry->UpdateMS(false, -2);
    } else {
        geometry = new oxGeometry(nullptr, nullptr, false, -2);
    }
    session.mFaces[faceId] = geometry;
    oxPointer<oxMaterialState> material;
    if (!getMaterial(faceId, material) || !material)
        material = mDefaultMaterial;
    geometry->setMaterialState(material, true);
    geometry->SetName(name);
    return true;
}

// When the faces have no vertices or no indices, the result is true and geometry stays as it was
// passed in, which is null in buildGeometries. With mLoadGeometry off the geometry exists but has
// null buffers. Material and name are left to the caller.
bool oxCaoMeshDriver::buildGroupGeometry(const std::vector<Id>& faces, oxPointer<oxGeometry>& geometry)
{
    if (!mLoadGeometry) {
        geometry = new oxGeometry(nullptr, nullptr, false, -2);
        return true;
    }
    Session& session = *mSession;
    oxPointer<oxVertexBuffer> vertices;
    oxPointer<oxIndexBuffer> indices;
    bool ok = session.buildBuffersAndInitializeTesselation(faces, vertices, indices);
    if (ok && vertices && indices) {
        geometry = new oxGeometry(vertices, indices, false, -2);
        uint32_t vertexOffset = 0, indexOffset = 0;
        for (std::size_t k = 0; ok && k < faces.size(); ++k)
            ok = buildFace(faces[k], geometry, vertexOffset, indexOffset, int(k));
    }
    session.releaseTesselations();
    return ok;
}

// Faces 11, 12 and 13 in red, blue and red give two geometries, one from 11 and 13 and one from
// 12, ordered by MaterialValuesLess and not by the face list. The result can be true with no
// geometries at all, when no group had anything to build.
bool oxCaoMeshDriver::buildGeometries(std::vector<oxPointer<oxGeometry>>& geometries, Id bodyId,
                                      const std::string& name, int bodyIndex,
                                      oxPointer<oxMaterialState>& inheritedMaterial)
{
    Session& session = *mSession;
    const uint32_t list = mInterface->getBodyFaces(bodyId);
    if (list == 0)
        return false;
    oxPointer<oxMaterialState> bodyMaterial;
    // Faces without a material of their own take the body's, then the inherited one, then the
    // default.
    if (!getMaterial(bodyId, bodyMaterial) || !bodyMaterial)
        bodyMaterial = inheritedMaterial ? inheritedMaterial : mDefaultMaterial;

    // Keyed by the first material of equal values; faces keep list order.
    std::map<oxMaterialState*, std::vector<Id>, MaterialValuesLess> groups;
    // groups holds raw pointers, so the materials need an owner until the build loop is done.
    std::vector<oxPointer<oxMaterialState>> keepAlive;
    // The list works as a cursor: each call hands out the next face, and 0 marks the end.
    for (Id face = mInterface->nextListItem(list); face != 0; face = mInterface->nextListItem(list)) {
        oxPointer<oxMaterialState> material;
        if (!getMaterial(face, material) || !material)
            material = bodyMaterial;
        keepAlive.push_back(material);
        groups[material.get()].push_back(face);
    }
    // Released before anything is built, so the early return below cannot leave the list open.
    mInterface->releaseList(list);

    geometries.clear();
    for (auto& [material, faces] : groups) {
        oxPointer<oxGeometry> geometry;
        // A face met again is shared; groups of several faces are not remembered.
        oxPointer<oxGeometry>* remembered = nullptr;
        if (faces.size() == 1) {
            auto [known, inserted] = session.mFaces.emplace(faces[0], oxPointer<oxGeometry>());
            // An entry left empty by an earlier attempt gives null here, and the group is then
            // skipped.
            if (!inserted)
                geometry = instanciateGeometry(known->second.get());
            else
                remembered = &known->second;
        }
        if (faces.size() > 1 || remembered) {
            if (!buildGroupGeometry(faces, geometry))
                return false;
            // The cache gets the same object and not a copy, so the material set below also
            // reaches later instance copies.
            if (remembered)
                *remembered = geometry;
        }
        if (!geometry)
            continue;
        geometry->setMaterialState(material, true);
        geometry->UpdateMS(false, -2);
        geometries.push_back(geometry);
    }

    // A body named Case gives "Case" for one geometry and "Case-0", "Case-1" for two. Without a
    // name, body 3 gives "BODY-3", or "FACEGROUP-0" and "FACEGROUP-1".
    if (geometries.size() == 1) {
        geometries[0]->SetName(name.empty() ? "BODY-" + std::to_string(bodyIndex) : name);
    } else {
        for (std::size_t i = 0; i < geometries.size(); ++i)
            geometries[i]->SetName(name.empty() ? "FACEGROUP-" + std::to_string(i) : name + "-" + std::to_string(i));
    }
    return true;
}

// Null in gives null out, so callers can pass a cache entry that was never filled.
oxGeometry* oxCaoMeshDriver::instanciateGeometry(oxGeometry* geometry)
{
    if (!geometry)
        return nullptr;
    oxSpatial* copy = MakeInstanceCopy(geometry);
    return copy && copy->IsDerived(oxGeometry::TYPE) ? static_cast<oxGeometry*>(copy) : nullptr;
}

// Creates new scene objects around shared data: a copied geometry points at the same vertex and
// index buffers, material and texture state as its source, so changing one of those shows in every
// copy. Returns null when there is no source or it cannot be cloned.
oxSpatial* oxCaoMeshDriver::MakeInstanceCopy(const oxSpatial* source)
{
    oxRttiInterface* target = nullptr;
    if (!source || !source->Clone(target) || !target) {
        delete target;
        return nullptr;
    }
    auto* copy = static_cast<oxSpatial*>(target);
    // Only the definition id is carried over, not the instance's values. With equal ids
    // buildCtSaveModelRecurse writes source and copy as instances of one component.
    if (auto* instance =
            static_cast<const oxInstanceMetaData*>(source->findMetadata(oxInstanceMetaData::MetadataTypeId)))
        copy->setMetadata(new oxInstanceMetaData(instance->getInstanceDefId()));
    if (copy->IsDerived(oxGeometry::TYPE)) {
        auto* geometry = static_cast<oxGeometry*>(copy);
        const auto* original = static_cast<const oxGeometry*>(source);
        geometry->setVertexBuffer(original->getVertexBuffer());
        geometry->setIndexBuffer(original->getIndexBuffer());
        geometry->setMaterialState(const_cast<oxMaterialState*>(original->getMaterialState()), false);
        geometry->setTextureState(const_cast<oxTextureState*>(original->getTextureState()), false);
        geometry->editModelBound().copyFrom(original->getModelBound());
        geometry->setDirty(0x1000, true, false);
    } else if (copy->IsDerived(oxNode::TYPE)) {
        auto* node = static_cast<oxNode*>(copy);
        const auto* original = static_cast<const oxNode*>(source);
        // Each child is copied recursively into the slot it has in the source; empty slots are
        // passed over.
        for (int i = 0; i < original->getNbChildren(); ++i)
            if (oxSpatial* child = original->getChild(i))
                node->replaceChildAt(i, MakeInstanceCopy(child));
    }
    return copy;
}

} // namespace ox
