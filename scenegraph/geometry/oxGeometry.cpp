/*
 * Keeps the flags of a triangle mesh in step with its dirty state, its stream format and its
 * clones. The bone, discard and occluder flags are streamed after the mesh data, each from the
 * version that introduced it. Saving, loading and the size computation repeat the same version
 * tests, so a new field has to be added to all three in the same position.
 */
#include "scenegraph/geometry/oxGeometry.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxGeometry, "oxCore.oxGeometry", oxTriMesh)
OX_IMPLEMENT_FACTORY(oxGeometry)

namespace {

// The major version sits above the low 16 bits and the minor version within them: 5.23 is 0x50017,
// as 0x17 is 23.
constexpr uint32_t kVersion506 = 0x50006;
constexpr uint32_t kVersion510 = 0x5000A;
constexpr uint32_t kVersion519 = 0x50013;
constexpr uint32_t kVersion523 = 0x50017;
constexpr uint32_t kVersion606 = 0x60006;

} // namespace

oxGeometry::oxGeometry() = default;

oxGeometry::oxGeometry(oxVertexBuffer* vertices, oxIndexBuffer* indices, bool normals, int tangentMode)
    : oxTriMesh(vertices, indices, normals, tangentMode)
{}

void oxGeometry::setPicked(bool picked)
{
    // The picked state is part of the object description, so changing it makes the current
    // description stale.
    setFlag(kPicked, picked);
    setDirty(SF_MATERIAL, false, false);
    setResourcesUpToDate(false);
}

void oxGeometry::UpdateMS(bool normals, int tangentMode)
{
    // Normals are refreshed before the tangent space. A tangent mode of -2 or less skips the
    // tangent step. The calls are virtual, so a derived mesh runs its own versions.
    UpdateModelBound();
    if (normals)
        UpdateModelNormals();
    if (tangentMode >= -1)
        UpdateModelTangentSpace(tangentMode);
}

uint32_t oxGeometry::setDirtyDown(bool all)
{
    orFlags(all ? (SF_WORLD_BOUND | SF_ALL) : (SF_WORLD_DATA | SF_GEOMETRY));
    return getDirtinessFlags();
}

bool oxGeometry::PostLink()
{
    setDirty(SF_MATERIAL, false, false);
    oxSpatial::PostLink();
    return true;
}

void oxGeometry::Save(oxBaseStream& stream) const
{
    oxTriMesh::Save(stream);
    oxGeometrySave(stream);
}

void oxGeometry::oxGeometrySave(oxBaseStream& stream) const
{
    if (stream.IsVersionAtLeast(kVersion506) && !stream.IsVersionAtLeast(kVersion606))
        stream.Write(int32_t(1));
    if (stream.IsVersionAtLeast(kVersion510))
        stream.Write(isBone());
    if (stream.IsVersionAtLeast(kVersion519))
        stream.Write(isDiscard());
    if (stream.IsVersionAtLeast(kVersion523))
        stream.Write(isOccluder());
}

int64_t oxGeometry::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxTriMesh::GetDiskUsed(stream) + oxGeometryGetDiskUsed(stream);
}

int64_t oxGeometry::oxGeometryGetDiskUsed(const oxBaseStream& stream) const
{
    // Version 5.19 gives 4 + 1 + 1 = 6 bytes and 5.23 gives 7, while 6.6 drops the integer and
    // gives 3.
    int64_t size = 0;
    if (stream.IsVersionAtLeast(kVersion506) && !stream.IsVersionAtLeast(kVersion606))
        size += 4;
    if (stream.IsVersionAtLeast(kVersion510))
        size += 1;
    if (stream.IsVersionAtLeast(kVersion519))
        size += 1;
    if (stream.IsVersionAtLeast(kVersion523))
        size += 1;
    return size;
}

void oxGeometry::Load(oxBaseStream& stream, oxLink* link)
{
    oxTriMesh::Load(stream, link);
    oxGeometryLoad(stream);
}

void oxGeometry::oxGeometryLoad(oxBaseStream& stream)
{
    if (stream.IsVersionAtLeast(kVersion506) && !stream.IsVersionAtLeast(kVersion606)) {
        int32_t ignored = 0;
        // The integer has no use here but must be read to reach the flags behind it.
        stream.Read(ignored);
    }
    bool value = false;
    if (stream.IsVersionAtLeast(kVersion510)) {
        stream.Read(value);
        setBone(value);
    }
    if (stream.IsVersionAtLeast(kVersion519)) {
        stream.Read(value);
        // Writers before 5.23 stored a value that meant nothing.
        setDiscard(stream.IsVersionAtLeast(kVersion523) ? value : true);
    }
    if (stream.IsVersionAtLeast(kVersion523)) {
        stream.Read(value);
        setOccluder(value);
    }
}

bool oxGeometry::Register(oxBaseStream& stream) const
{
    return oxTriMesh::Register(stream) && oxGeometryRegister(stream);
}

bool oxGeometry::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxTriMesh::Equals(other);
}

bool oxGeometry::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxGeometry;
    else if (!target->IsDerived(TYPE))
        return false;
    const bool cloned = oxTriMesh::Clone(target);
    auto* geometry = static_cast<oxGeometry*>(target);
    // Each setter changes only its own bit, so the target's picked state and cut-plane mask
    // survive. The flags are copied even when the mesh copy reports failure, and that result is
    // what the caller gets.
    geometry->setBone(isBone());
    geometry->setDiscard(isDiscard());
    geometry->setOccluder(isOccluder());
    return cloned;
}

} // namespace ox
