/*
 * Edits a mesh's 32-bit index list and its vertex positions. Faces are matched by corners and
 * winding whatever rotation they are stored in, and the lookup, the removal and the diagonal flip
 * all rest on that matching. Adding or removing a face builds a complete new list and installs it,
 * while flips, winding reversals and vertex moves write into the current buffers. A pointer into
 * the index list must therefore be fetched again after a call that can install.
 */
#include "scenegraph/meshalgo/oxMeshRepair.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/detail/oxRepairAccess.h"
#include "scenegraph/meshalgo/detail/oxRepairGeometry.h"

#include <iostream>
#include <utility>
#include <vector>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

oxMeshRepair::~oxMeshRepair() = default;

namespace {

// Rotation keeps the winding, so each starting corner is tried. Stored (4, 7, 9) against face (9,
// 4, 7) fails at r = 0 and matches at r = 1.
bool sameWinding(const int* stored, const int* face)
{
    for (int r = 0; r < 3; ++r) {
        if (stored[0] == face[r] && stored[1] == face[(r + 1) % 3] && stored[2] == face[(r + 2) % 3])
            return true;
    }
    return false;
}

bool oppositeWinding(const int* stored, const int* face)
{
    const int reversed[3] = {face[0], face[2], face[1]};
    return sameWinding(stored, reversed);
}

// Whenever the indices cannot be read count is 0, so loops bounded by it never touch the null
// pointer.
const int* readableIndices(const oxIndexBuffer* indices, int& count)
{
    count = 0;
    if (!indices || indices->GetIndexType() != oxIndexBuffer::IBT_32 || !indices->getData())
        return nullptr;
    // Rounded down to whole faces: 11 indices give 9, and steps of three stay inside the data.
    count = indices->GetIndexQuantity() / 3 * 3;
    return indices->getData();
}

} // namespace

// Returns the position of the foot along a to b, not clamped to the segment. With a = (0, 0, 0), b
// = (4, 0, 0) and p = (1, 3, 0) the dot products are 4 and 16, so t = 0.25 and the foot is (1, 0,
// 0).
float detail::projectPointOnLine(const Vec3& a, const Vec3& b, const Vec3& p, Vec3& foot)
{
    // Coinciding ends would divide 0 by 0. foot is not written on this path, so callers give it a
    // fallback value first.
    if (a.X() == b.X() && a.Y() == b.Y() && a.Z() == b.Z())
        return detail::kUnmeasured;
    const Vec3 d = b - a;
    const float t = (p - a).Dot(d) / d.Dot(d);
    foot = a + d * t;
    return t;
}

bool oxMeshRepair::GetRightOrder(int face[3], const oxIndexBuffer* indices)
{
    int count = 0;
    const int* entries = readableIndices(indices, count);
    for (int i = 0; i < count; i += 3) {
        if (sameWinding(entries + i, face))
            return true;
        if (oppositeWinding(entries + i, face)) {
            // With (4, 7, 9) stored, a face (4, 9, 7) becomes (9, 4, 7), a rotation of the stored
            // one.
            std::swap(face[0], face[1]);
            return true;
        }
    }
    return false;
}

Vec3 oxMeshRepair::ComputeNormal(const int face[3], const oxTriMesh* mesh)
{
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    if (!mesh)
        return zero;
    const detail::oxVertexView view(mesh->getVertexBuffer());
    if (!view.valid())
        return zero;
    for (int k = 0; k < 3; ++k) {
        if (face[k] < 0 || face[k] >= view.count())
            return zero;
    }
    return detail::faceNormal(view.position(face[0]), view.position(face[1]), view.position(face[2]));
}

// The edge matches in either direction and the lowest-numbered face wins; a second face on the
// edge is not reported.
int oxMeshRepair::FindOppositFaceVertex(int a, int b, const oxTriMesh* mesh)
{
    int count = 0;
    const int* f = readableIndices(mesh ? mesh->getIndexBuffer() : nullptr, count);
    auto isEdge = [a, b](int x, int y) { return (x == a && y == b) || (x == b && y == a); };
    for (int i = 0; i < count; i += 3, f += 3) {
        if (isEdge(f[0], f[1]))
            return f[2];
        if (isEdge(f[1], f[2]))
            return f[0];
        if (isEdge(f[0], f[2]))
            return f[1];
    }
    // Not 0: vertex 0 is a real vertex, and a caller taking it for the
    // opposite corner would build faces on it.
    return -1;
}

void oxMeshRepair::AddFace(const int face[3], oxTriMesh* mesh)
{
    if (face[0] == face[1] || face[1] == face[2] || face[0] == face[2])
        return;
    detail::oxRepairAccess access(mesh, "AddFace");
    if (!access.usable())
        return;
    for (int k = 0; k < 3; ++k) {
        if (face[k] < 0 || face[k] >= access.vertexCount())
            return;
    }
    // The indices are copied out first because the install replaces the buffer they are read from.
    std::vector<int> entries(access.indices(), access.indices() + access.indexCount());
    entries.insert(entries.end(), face, face + 3);
    access.installIndices(entries);
}

void oxMeshRepair::RemoveFace(int face[3], oxTriMesh* mesh)
{
    if (!mesh)
        return;
    detail::oxRepairAccess access(mesh, "RemoveFace");
    if (!access.usable())
        return;
    // Turns the caller's triple to the stored winding, so that the loop below needs only
    // sameWinding.
    GetRightOrder(face, access.indexBuffer());
    if (access.indexCount() == 3) {
        std::cout << "Empty trimesh '" << mesh->GetName() << "'\n";
        return;
    }
    // The first face stored with these corners and this winding goes, in
    // whichever rotation it is stored; a twin stays, and a face not stored
    // leaves the list as it is.
    std::vector<int> entries;
    entries.reserve(size_t(access.indexCount()));
    bool removed = false;
    const int* f = access.indices();
    for (int i = 0; i < access.faceCount(); ++i, f += 3) {
        if (!removed && sameWinding(f, face)) {
            removed = true;
            continue;
        }
        entries.insert(entries.end(), f, f + 3);
    }
    if (removed)
        access.installIndices(entries);
}

void oxMeshRepair::MoveVertex(int vertex, Vec3 position, oxTriMesh* mesh)
{
    if (!mesh)
        return;
    const detail::oxRepairAccess access(static_cast<const oxTriMesh*>(mesh));
    if (access.usable() && vertex >= 0 && vertex < access.vertexCount())
        access.vertices()->Position3(vertex) = position;
}

void oxMeshRepair::MergeVertex(int a, int b, oxTriMesh* mesh)
{
    if (a == b || !mesh)
        return;
    const detail::oxRepairAccess access(static_cast<const oxTriMesh*>(mesh));
    const int n = access.vertexCount();
    if (!access.usable() || a < 0 || b < 0 || a >= n || b >= n)
        return;
    // The indices are not changed, so the two stay separate vertices at one place.
    const Vec3 mid = (access.position(a) + access.position(b)) * 0.5f;
    access.vertices()->Position3(a) = mid;
    access.vertices()->Position3(b) = mid;
}

// With quad (0, 1, 2, 3), faces (0, 1, 2) and (0, 2, 3) become (0, 1, 3) and (1, 2, 3). If only
// (0, 2, 3) is stored, it becomes (1, 2, 3) and (0, 3, 1) is appended, which splits that face at
// vertex 1.
void oxMeshRepair::InvertEdgeOnFace(const int quad[4], oxTriMesh* mesh)
{
    detail::oxRepairAccess access(mesh, "InvertEdgeOnFace");
    if (!access.usable())
        return;
    for (int k = 0; k < 4; ++k) {
        if (quad[k] < 0 || quad[k] >= access.vertexCount())
            return;
    }
    const int q0 = quad[0], q1 = quad[1], q2 = quad[2], q3 = quad[3];
    int t1[3] = {q0, q1, q2};
    int t2[3] = {q0, q2, q3};
    // Both lookups run before any index changes, and they turn t1 and t2 to the stored windings
    // that the loop matches.
    const bool found1 = GetRightOrder(t1, access.indexBuffer());
    const bool found2 = GetRightOrder(t2, access.indexBuffer());
    if (!found1 && !found2)
        return;
    // The found half's normal is taken before the flip rewrites its corners.
    const Vec3 foundNormal = found1 ? ComputeNormal(t1, mesh) : ComputeNormal(t2, mesh);

    int* f = access.indices();
    for (int i = 0; i < access.faceCount(); ++i, f += 3) {
        if (found1 && sameWinding(f, t1)) {
            for (int k = 0; k < 3; ++k)
                f[k] = f[k] == q2 ? q3 : f[k];
        }
        if (found2 && sameWinding(f, t2)) {
            for (int k = 0; k < 3; ++k)
                f[k] = f[k] == q0 ? q1 : f[k];
        }
    }
    if (found1 && found2)
        return;
    int added[3] = {q0, q3, q1};
    if (!found2) {
        added[0] = q2;
        added[1] = q1;
        added[2] = q3;
    }
    // The order chosen above is provisional: a normal pointing against the found face's turns it
    // round.
    if (foundNormal.Dot(ComputeNormal(added, mesh)) < 0.0f)
        std::swap(added[1], added[2]);
    // Copied after the flip above, so that the installed list contains the rewritten face.
    std::vector<int> entries(access.indices(), access.indices() + access.indexCount());
    entries.insert(entries.end(), added, added + 3);
    access.installIndices(entries);
}

void oxMeshRepair::InvertNormal(oxTriMesh* mesh)
{
    int count = 0;
    int* f = const_cast<int*>(readableIndices(mesh ? mesh->getIndexBuffer() : nullptr, count));
    for (int i = 0; i < count; i += 3)
        std::swap(f[i], f[i + 1]);
}

void oxMeshRepair::InvertFaceNormal(oxTriMesh* mesh)
{
    InvertNormal(mesh);
}

// Each entry swaps once, so a face listed twice ends with the winding it had.
void oxMeshRepair::InvertNormal(oxTriMesh* mesh, const std::vector<_FaceStruct>& faces)
{
    int count = 0;
    int* f = const_cast<int*>(readableIndices(mesh ? mesh->getIndexBuffer() : nullptr, count));
    for (const _FaceStruct& face : faces) {
        if (face.faceIndex >= 0 && face.faceIndex < count / 3)
            std::swap(f[face.faceIndex * 3], f[face.faceIndex * 3 + 1]);
    }
}

} // namespace ox
