/*
 * Provides an indexed triangle mesh on top of oxTriangles: triangle lookup, baking of the local
 * transform, and streaming across format versions. GetTriangle takes its bounds from
 * GetTriangleQuantity and reads either index width. Save, Load and GetDiskUsed each call the
 * parent first and then a helper for the mesh's own block. The three helpers test the same two
 * version limits and must change together.
 */
#include "scenegraph/geometry/oxTriMesh.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/detail/oxVertexView.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxTriMesh, "oxCore.oxTriMesh", oxTriangles)
OX_IMPLEMENT_FACTORY(oxTriMesh)

namespace {

constexpr uint32_t kVersion408 = 0x40008;
constexpr uint32_t kVersion606 = 0x60006;

} // namespace

// The type is an inherited member, so it is assigned in the body rather than in an initialiser
// list.
oxTriMesh::oxTriMesh()
{
    mGeometryType = GT_MESH;
}

oxTriMesh::oxTriMesh(oxVertexBuffer* vertices, oxIndexBuffer* indices, bool normals, int tangentMode)
    : oxTriangles(vertices, indices)
{
    mGeometryType = GT_MESH;
    // Direct calls: a subclass under construction has no table of its own yet.
    if (normals)
        oxTriangles::UpdateModelNormals();
    // A tangentMode below -1 skips this step, as does a vertex layout without a tangent frame. It
    // follows the normals so that it works on the updated ones.
    if (tangentMode >= -1 && detail::oxVertexView(vertices).hasTangentFrame())
        oxTriangles::UpdateModelTangentSpace(tangentMode);
}

// Integer division drops an incomplete last triangle: 8 indices count as 2 triangles.
int oxTriMesh::GetTriangleQuantity() const
{
    const oxIndexBuffer* indices = getIndexBuffer();
    return indices ? indices->GetIndexQuantity() / 3 : 0;
}

bool oxTriMesh::GetTriangle(int index, int& v0, int& v1, int& v2) const
{
    const oxIndexBuffer* indices = getIndexBuffer();
    // With no index buffer the quantity is 0, so the range test returns before the null pointer is
    // used. On failure v0, v1 and v2 keep their old values.
    if (index < 0 || index >= GetTriangleQuantity() || !indices->rawData())
        return false;
    if (indices->GetIndexType() == oxIndexBuffer::IBT_32) {
        v0 = (*indices)[3 * index];
        v1 = (*indices)[3 * index + 1];
        v2 = (*indices)[3 * index + 2];
    } else {
        // Both widths use the same layout, three indices in a row: triangle 2 reads entries 6, 7
        // and 8.
        const uint16_t* shorts = indices->GetShortData();
        v0 = shorts[3 * index];
        v1 = shorts[3 * index + 1];
        v2 = shorts[3 * index + 2];
    }
    return true;
}

uint32_t oxTriMesh::setDirtyDown(bool all)
{
    orFlags(all ? SF_WORLD_BOUND : (SF_WORLD_DATA | SF_GEOMETRY));
    return getDirtinessFlags();
}

void oxTriMesh::BakeFromLocal()
{
    if (oxVertexBuffer* vertices = getVertexBuffer()) {
        vertices->BakeFromTransformation(getLocalTransform());
        vertices->release();
    }
    // The vertices now contain the local transform, so leaving it in place would apply it twice.
    // It is reset even when there is no vertex buffer.
    editLocalTransform(false).MakeIdentity();
}

void oxTriMesh::Save(oxBaseStream& stream) const
{
    oxTriangles::Save(stream);
    oxTriMeshSave(stream);
}

// Streams from kVersion606 on have no block here. Older ones get a zero integer, followed by the
// two shadow flags from kVersion408 on.
void oxTriMesh::oxTriMeshSave(oxBaseStream& stream) const
{
    if (stream.IsVersionAtLeast(kVersion606))
        return;
    stream.Write(int32_t(0));
    if (stream.IsVersionAtLeast(kVersion408)) {
        stream.Write(GetCastShadow());
        stream.Write(GetReceiveShadow());
    }
}

int64_t oxTriMesh::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxTriangles::GetDiskUsed(stream) + oxTriMeshGetDiskUsed(stream);
}

int64_t oxTriMesh::oxTriMeshGetDiskUsed(const oxBaseStream& stream) const
{
    if (stream.IsVersionAtLeast(kVersion606))
        return 0;
    // Four bytes for the integer, plus one for each of the two flags where they are written.
    return stream.IsVersionAtLeast(kVersion408) ? 6 : 4;
}

void oxTriMesh::Load(oxBaseStream& stream, oxLink* link)
{
    oxTriangles::Load(stream, link);
    oxTriMeshLoad(stream);
}

void oxTriMesh::oxTriMeshLoad(oxBaseStream& stream)
{
    if (stream.IsVersionAtLeast(kVersion606))
        return;
    // The value is unused, but it must be read to move the stream on to the flags or the next
    // data.
    int32_t ignored = 0;
    stream.Read(ignored);
    if (stream.IsVersionAtLeast(kVersion408)) {
        bool cast = false, receive = false;
        stream.Read(cast);
        stream.Read(receive);
        SetCastShadow(cast);
        SetReceiveShadow(receive);
    }
}

// The mesh's own step runs only if the parent's registration succeeds.
bool oxTriMesh::Register(oxBaseStream& stream) const
{
    return oxTriangles::Register(stream) && oxTriMeshRegister(stream);
}

bool oxTriMesh::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxBaseGeometry::Equals(other);
}

// A null target receives a new mesh that the caller gets back through the reference; an existing
// one must already be an oxTriMesh.
bool oxTriMesh::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxTriMesh;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxBaseGeometry::Clone(target);
}

} // namespace ox
