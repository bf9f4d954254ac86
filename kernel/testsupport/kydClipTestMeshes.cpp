/*
 * Builds closed triangle meshes of known shape for the clip tests and measures their area. The
 * make functions add vertices and outward-facing triangles to a ClipTestMesh, mostly through
 * addQuad(), which can then be joined, turned inside out or converted to an engine geometry.
 * Points on shared edges are computed by the same expression on both sides, so that neighbouring
 * triangles meet without gaps. ClipTestMesh::area() and geometryArea() use the same formula, so a
 * mesh can be compared with a geometry made from it.
 */
#include "kernel/testsupport/kydClipTestMeshes.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace kyd::test {

using Vec = Wm4::Vector3<float>;

namespace {

// Quad a b c d counter-clockwise seen along -normal.
void addQuad(ClipTestMesh& mesh, const Vec& a, const Vec& b, const Vec& c, const Vec& d, const Vec& normal)
{
    // Taken before the four vertices are added, so it is the index of corner a. The quad is split
    // along a to c: with base 8 the triangles are 8 9 10 and 8 10 11.
    const uint32_t base = uint32_t(mesh.positions.size());
    for (const Vec& p : {a, b, c, d}) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(normal);
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
        mesh.indices.push_back(base + k);
}

} // namespace

// The other mesh's indices are moved up by the number of vertices already here: after 24 vertices,
// its index 0 becomes 24. It must be a different object, since a vector cannot insert its own
// range into itself.
void ClipTestMesh::append(const ClipTestMesh& other)
{
    const uint32_t base = uint32_t(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    for (uint32_t index : other.indices)
        indices.push_back(base + index);
}

ClipTestMesh ClipTestMesh::flipped() const
{
    ClipTestMesh mesh = *this;
    // Swapping two corners reverses the winding: 0 1 2 becomes 0 2 1. The test is t + 2 < size,
    // not t < size - 2, because the unsigned subtraction would wrap on an empty list.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    return mesh;
}

// Half the length of the cross product of two edges, summed over the triangles. The length has no
// sign, so a flipped mesh has the same area.
double ClipTestMesh::area() const
{
    double total = 0.0;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vec& a = positions[indices[t]];
        total += 0.5 * double((positions[indices[t + 1]] - a).Cross(positions[indices[t + 2]] - a).Length());
    }
    return total;
}

ox::oxPointer<ox::oxGeometry> ClipTestMesh::geometry(bool shortIndices) const
{
    ox::oxAttributes layout;
    // Three floats each for position and normal, to match the Position3() and Normal3() calls that
    // fill the buffer.
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, int(positions.size()));
    for (size_t k = 0; k < positions.size(); ++k) {
        vertices->Position3(int(k)) = positions[k];
        vertices->Normal3(int(k)) = normals[k];
    }
    ox::oxPointer<ox::oxIndexBuffer> list = new ox::oxIndexBuffer(
        int(indices.size()), shortIndices ? ox::oxIndexBuffer::IBT_16 : ox::oxIndexBuffer::IBT_32);
    for (size_t k = 0; k < indices.size(); ++k) {
        // The two widths are written through different accessors. 16-bit indices need a mesh of at
        // most 65536 vertices, as larger indices do not fit in uint16_t.
        if (shortIndices)
            list->GetShortData()[k] = uint16_t(indices[k]);
        else
            (*list)[int(k)] = int(indices[k]);
    }
    return new ox::oxGeometry(vertices.get(), list.get(), false, -2);
}

ClipTestMesh makeBox(const Vec& lo, const Vec& hi, bool faceVertices)
{
    ClipTestMesh mesh;
    // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order, so corner k +
    // 4 lies above corner k.
    const Vec c[8] = {Vec(lo[0], lo[1], lo[2]), Vec(hi[0], lo[1], lo[2]), Vec(hi[0], hi[1], lo[2]),
                      Vec(lo[0], hi[1], lo[2]), Vec(lo[0], lo[1], hi[2]), Vec(hi[0], lo[1], hi[2]),
                      Vec(hi[0], hi[1], hi[2]), Vec(lo[0], hi[1], hi[2])};
    // Row f must match normals[f], and its corners run counter-clockwise seen from outside;
    // changing one table means changing the other.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    const Vec normals[6] = {-Vec::UNIT_Z, Vec::UNIT_Z, -Vec::UNIT_Y, Vec::UNIT_Y, -Vec::UNIT_X, Vec::UNIT_X};
    for (int f = 0; f < 6; ++f)
        addQuad(mesh, c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]], normals[f]);
    if (faceVertices)
        return mesh;
    // Here the faces share their corners: 8 vertices instead of 24, but still 36 indices with the
    // same diagonals. A corner's normal points away from the centre, for example (0.577, 0.577,
    // 0.577) for the top corner of a unit cube.
    ClipTestMesh shared;
    const Vec centre = (lo + hi) * 0.5f;
    for (const Vec& p : c) {
        shared.positions.push_back(p);
        Vec n = p - centre;
        n.Normalize();
        shared.normals.push_back(n);
    }
    for (int f = 0; f < 6; ++f)
        for (int k : {0, 1, 2, 0, 2, 3})
            shared.indices.push_back(uint32_t(faces[f][k]));
    return shared;
}

ClipTestMesh makeTube(float outer, float inner, float z0, float z1, int slices, const Vec& centre)
{
    ClipTestMesh mesh;
    const float step = 2.0f * float(M_PI) / float(slices);
    auto ring = [&](float r, int k, float z) {
        // The modulo makes the last side end on exactly the first side's points: with 8 slices, k
        // + 1 = 8 gives angle 0. Without it, rounding in the sine and cosine of a full turn could
        // leave a slit at the seam.
        const float a = step * float(k % slices);
        return centre + Vec(r * std::cos(a), r * std::sin(a), z);
    };
    for (int k = 0; k < slices; ++k) {
        // The direction at the middle of the side, which is the normal of this flat wall; with 4
        // slices the first one points at 45 degrees.
        const Vec mid(std::cos(step * (float(k) + 0.5f)), std::sin(step * (float(k) + 0.5f)), 0.0f);
        addQuad(mesh, ring(outer, k, z0), ring(outer, k + 1, z0), ring(outer, k + 1, z1), ring(outer, k, z1), mid);
        if (inner > 0.0f) {
            // The inner wall runs from k + 1 to k, the reverse of the outer one, so that it faces
            // the axis, which is out of the solid.
            addQuad(mesh, ring(inner, k + 1, z0), ring(inner, k, z0), ring(inner, k, z1), ring(inner, k + 1, z1),
                    -mid);
            addQuad(mesh, ring(inner, k, z1), ring(outer, k, z1), ring(outer, k + 1, z1), ring(inner, k + 1, z1),
                    Vec::UNIT_Z);
            addQuad(mesh, ring(inner, k + 1, z0), ring(outer, k + 1, z0), ring(outer, k, z0), ring(inner, k, z0),
                    -Vec::UNIT_Z);
        } else {
            // A solid cylinder closes each end with one triangle per slice around the centre
            // point, since ring quads would collapse at radius 0. Each slice then gives 10
            // vertices and 4 triangles.
            const Vec top = centre + Vec(0, 0, z1), bottom = centre + Vec(0, 0, z0);
            const uint32_t base = uint32_t(mesh.positions.size());
            for (const Vec& p : {top, ring(outer, k, z1), ring(outer, k + 1, z1)}) {
                mesh.positions.push_back(p);
                mesh.normals.push_back(Vec::UNIT_Z);
            }
            for (const Vec& p : {bottom, ring(outer, k + 1, z0), ring(outer, k, z0)}) {
                mesh.positions.push_back(p);
                mesh.normals.push_back(-Vec::UNIT_Z);
            }
            for (uint32_t i = 0; i < 6; ++i)
                mesh.indices.push_back(base + i);
        }
    }
    return mesh;
}

ClipTestMesh makeEllipsoid(const Vec& centre, const Vec& radii, int stacks, int slices)
{
    ClipTestMesh mesh;
    for (int i = 0; i <= stacks; ++i) {
        const float theta = float(M_PI) * float(i) / float(stacks);
        for (int j = 0; j < slices; ++j) {
            const float phi = 2.0f * float(M_PI) * float(j) / float(slices);
            // The poles exactly: sin(pi) in floats is not zero, and the cap
            // triangles must meet in one point.
            const float ring = (i == 0 || i == stacks) ? 0.0f : std::sin(theta);
            const float height = i == 0 ? 1.0f : i == stacks ? -1.0f : std::cos(theta);
            const Vec unit(ring * std::cos(phi), ring * std::sin(phi), height);
            mesh.positions.push_back(centre + Vec(unit[0] * radii[0], unit[1] * radii[1], unit[2] * radii[2]));
            // This is the direction on the unit sphere, so its length is 1 whatever the radii; for
            // equal radii it is also the surface normal.
            mesh.normals.push_back(unit);
        }
    }
    // Rows hold no repeated closing column, so j wraps round: with 8 slices, at(1, 8) is at(1, 0),
    // index 8.
    auto at = [&](int i, int j) { return uint32_t(i * slices + (j % slices)); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // Pole rows collapse: skip the triangles without area there.
            if (i > 0)
                for (uint32_t k : {at(i, j), at(i + 1, j), at(i, j + 1)})
                    mesh.indices.push_back(k);
            // This triangle has its edge on the lower row, so it is the one that collapses at the
            // bottom pole. Together that gives 2 * slices * (stacks - 1) triangles: 48 for 4
            // stacks and 8 slices.
            if (i + 1 < stacks)
                for (uint32_t k : {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)})
                    mesh.indices.push_back(k);
        }
    return mesh;
}

ClipTestMesh makePlateWithHoles(float size, float thickness, int holesPerSide)
{
    // A grid of 3n x 3n squares; the middle square of every 3 x 3 cell is a
    // hole. Every coordinate comes from one grid function, so that shared
    // edges have bit-identical ends.
    ClipTestMesh mesh;
    // With size 6 and 2 holes per side there are 6 squares of side 1 each way and holes at (1,1),
    // (1,4), (4,1) and (4,4). At thickness 1 the total area is 64 for top and bottom, 24 for the
    // rim and 16 for the hole walls, 104 in all. Zero holes per side gives an empty mesh, not a
    // plain plate.
    const int lines = 3 * holesPerSide;
    auto g = [&](int k) { return size * float(k) / float(lines); };
    const float z0 = 0.0f, z1 = thickness;
    auto hole = [](int a, int b) { return a % 3 == 1 && b % 3 == 1; };
    for (int a = 0; a < lines; ++a)
        for (int b = 0; b < lines; ++b) {
            if (hole(a, b)) {
                // Walls facing into the hole: that is out of the solid.
                const float x0 = g(a), x1 = g(a + 1), y0 = g(b), y1 = g(b + 1);
                addQuad(mesh, Vec(x1, y0, z0), Vec(x0, y0, z0), Vec(x0, y0, z1), Vec(x1, y0, z1), Vec::UNIT_Y);
                addQuad(mesh, Vec(x0, y1, z0), Vec(x1, y1, z0), Vec(x1, y1, z1), Vec(x0, y1, z1), -Vec::UNIT_Y);
                addQuad(mesh, Vec(x0, y0, z0), Vec(x0, y1, z0), Vec(x0, y1, z1), Vec(x0, y0, z1), Vec::UNIT_X);
                addQuad(mesh, Vec(x1, y1, z0), Vec(x1, y0, z0), Vec(x1, y0, z1), Vec(x1, y1, z1), -Vec::UNIT_X);
                // A hole square gets walls but no top or bottom.
                continue;
            }
            addQuad(mesh, Vec(g(a), g(b), z1), Vec(g(a + 1), g(b), z1), Vec(g(a + 1), g(b + 1), z1),
                    Vec(g(a), g(b + 1), z1), Vec::UNIT_Z);
            addQuad(mesh, Vec(g(a), g(b), z0), Vec(g(a), g(b + 1), z0), Vec(g(a + 1), g(b + 1), z0),
                    Vec(g(a + 1), g(b), z0), -Vec::UNIT_Z);
        }
    // The rim is cut at the same grid steps as the top and bottom. One long quad per side would
    // leave their short edges without a matching edge, and the mesh would not be closed.
    for (int k = 0; k < lines; ++k) {
        const float a = g(k), b = g(k + 1), s = g(lines);
        addQuad(mesh, Vec(a, 0, z0), Vec(b, 0, z0), Vec(b, 0, z1), Vec(a, 0, z1), -Vec::UNIT_Y);
        addQuad(mesh, Vec(b, s, z0), Vec(a, s, z0), Vec(a, s, z1), Vec(b, s, z1), Vec::UNIT_Y);
        addQuad(mesh, Vec(0, b, z0), Vec(0, a, z0), Vec(0, a, z1), Vec(0, b, z1), -Vec::UNIT_X);
        addQuad(mesh, Vec(s, a, z0), Vec(s, b, z0), Vec(s, b, z1), Vec(s, a, z1), Vec::UNIT_X);
    }
    return mesh;
}

// The data is allocated for these exact counts first and then filled. The planes are stored flat,
// group after group: sizes {2, 1} with three planes put the first two in one group and the third
// in the next.
ClipTestSet::ClipTestSet(const std::vector<uint32_t>& sizes, const std::vector<clip::Plane>& planes)
    : data(clip::MakeClipData(uint32_t(planes.size()), uint32_t(sizes.size())))
{
    std::copy(planes.begin(), planes.end(), data->planes);
    std::copy(sizes.begin(), sizes.end(), data->groupSizes);
}

double geometryArea(const ox::oxGeometry& geometry)
{
    double total = 0.0;
    const ox::oxVertexBuffer* vertices = geometry.getVertexBuffer();
    for (int t = 0; t < geometry.GetTriangleQuantity(); ++t) {
        int a = 0, b = 0, c = 0;
        // GetTriangle() hands out the vertex numbers for either index width; a triangle it refuses
        // adds nothing to the total.
        if (!geometry.GetTriangle(t, a, b, c))
            continue;
        const Vec pa = vertices->Position3(a);
        total += 0.5 * double((vertices->Position3(b) - pa).Cross(vertices->Position3(c) - pa).Length());
    }
    return total;
}

} // namespace kyd::test
