/*
 * Turns points, graphs, cross fields, voxel trees and curvature tables into coloured or shaded
 * geometry for viewing. The drawing methods count their primitives, allocate vertex and index
 * buffers of exactly that size, then fill them with small shapes at a running or computed offset,
 * so the counting and the filling must agree on what they skip. Small helpers choose directions,
 * colours and sizes, and no state is kept between calls. Refused input yields an empty geometry,
 * not a null pointer.
 */
#include "meshlib/debug/oxDataToGeometry.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/polygonize/oxHierarchicalVoxelizer.h"
#include "meshlib/quadremesh/oxCrossField.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "system/oxLog.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Rgb = Wm4::ColorRGB;

const Rgb kWhite(1.0f, 1.0f, 1.0f);

// Red, yellow, green, blue: low values hot, high values cold.
constexpr std::array<Rgb, 4> kRampStops = {Rgb(1.0f, 0.0f, 0.0f), Rgb(1.0f, 1.0f, 0.0f), Rgb(0.0f, 1.0f, 0.0f),
                                           Rgb(0.0f, 0.0f, 1.0f)};

// A vector too short to invert becomes zero rather than infinite.
Vec3 normalised(const Vec3& v)
{
    // Summed in double, because the square of a component such as 1e-30 would vanish in float and
    // make a usable vector look like zero.
    const double length = std::sqrt(double(v.X()) * v.X() + double(v.Y()) * v.Y() + double(v.Z()) * v.Z());
    const double inverse = 1.0 / length;
    // The negated comparison is also true for NaN, so a vector with a NaN component becomes zero
    // as well.
    if (length == 0.0 || !(inverse <= std::numeric_limits<double>::max()))
        return Vec3(0.0f, 0.0f, 0.0f);
    return v * float(inverse);
}

// A side vector across n, away from whichever axis n is closest to.
Vec3 sideOf(const Vec3& n)
{
    // For a unit n the chosen axis is at least about 45 degrees away, so the cross product is
    // never shorter than about 0.7 before it is normalised. A zero n gives a zero side vector.
    const Vec3 axis = std::fabs(n.X()) > 0.707f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
    return normalised(n.Cross(axis));
}

// Gives opposite directions complementary hues: +X is red and -X green plus blue, +Y green and -Y
// red plus blue, +Z blue and -Z red plus green. For (0, 0, -1) the sums are (1, 1, 0), normalised
// to about (0.71, 0.71, 0). A zero normal gives black.
Rgb normalColour(const Vec3& n)
{
    const float r = std::max(0.0f, n.X()) + std::max(0.0f, -n.Y()) + std::max(0.0f, -n.Z());
    const float g = std::max(0.0f, -n.X()) + std::max(0.0f, n.Y()) + std::max(0.0f, -n.Z());
    const float b = std::max(0.0f, -n.X()) + std::max(0.0f, -n.Y()) + std::max(0.0f, n.Z());
    const Vec3 unit = normalised(Vec3(r, g, b));
    return Rgb(unit.X(), unit.Y(), unit.Z());
}

Rgb rampColour(float value, float lo, float hi)
{
    // The upper limit of 0.999 keeps i at 2 or below, so that stop i + 1 exists. A value halfway
    // between lo and hi gives 3t = 1.5, hence i = 1 and f = 0.5: the even mix of yellow and green.
    // hi must differ from lo.
    const float t = std::clamp((value - lo) / (hi - lo), 0.0f, 0.999f);
    const int i = int(3.0f * t);
    const float f = 3.0f * t - float(i);
    return kRampStops[size_t(i)] * (1.0f - f) + kRampStops[size_t(i) + 1] * f;
}

oxBBox boxOf(const oxVertexBuffer& points)
{
    oxBBox box;
    for (int i = 0; i < points.GetVertexQuantity(); ++i)
        box.selfExpand(points.Position3(i));
    return box;
}

// The spacing of N points spread evenly over the box's surface.
float typicalSpacing(const oxVertexBuffer& points)
{
    const float n = float(points.GetVertexQuantity());
    // With halfArea 3 and 6 points this is sqrt(6 / 6 / pi), about 0.56: the radius of a disc as
    // large as one point's share of the surface. The point count must not be zero, which the
    // callers test first.
    return std::sqrt(2.0f * boxOf(points).halfArea() / n / 3.14159265f);
}

// The layout carries either colours or normals beside the positions, never both, so a method must
// write the attribute it asked for here.
oxVertexBuffer* newBuffer(bool colours, int count)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (colours)
        layout.SetColorChannels(0, 3);
    else
        layout.SetNormalChannels(3);
    return new oxVertexBuffer(layout, count);
}

// Writes the corners, counted from vertex base, into consecutive index slots starting at first.
// The two offsets advance at different rates, and the buffer must already have room.
void setIndices(oxIndexBuffer& indices, int base, int first, std::initializer_list<int> corners)
{
    int k = first;
    for (int corner : corners)
        indices[k++] = base + corner;
}

// Normals and point sizes are read only where the points carry them.
Vec3 normalOf(const oxVertexBuffer& points, int i)
{
    const float* n = points.NormalTuple(i);
    return n ? Vec3(n[0], n[1], n[2]) : Vec3(0.0f, 0.0f, 0.0f);
}

// What a refused input is drawn as.
oxGenericGeometry* nothingDrawn()
{
    return oxGenericGeometry::NewTriangles(newBuffer(true, 0), new oxIndexBuffer(0, oxIndexBuffer::IBT_32), false, -2);
}

// Whether points cannot be drawn: none given, or no positions to read.
bool refusesPoints(const oxVertexBuffer* points, const char* operation)
{
    return !points || detail::refusesPointsInput(*points, operation);
}

} // namespace

oxGenericGeometry* oxDataToGeometry::GraphToGeometry(const oxVertexBuffer* points,
                                                     const std::vector<std::set<size_t>>& adjacency)
{
    if (refusesPoints(points, "Graph drawing"))
        return nothingDrawn();
    // An edge to a point the buffer does not hold would be read past it.
    const size_t count = size_t(points->GetVertexQuantity());
    // A set is ordered, so its last element is the largest neighbour and one comparison covers the
    // whole set. Empty sets past the buffer's end are harmless and pass.
    for (size_t i = 0; i < adjacency.size(); ++i)
        if (!adjacency[i].empty() && (i >= count || *adjacency[i].rbegin() >= count)) {
            oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
                << "Graph drawing: an edge names a vertex past the buffer's " << count
                << " vertices; the graph is refused";
            return nothingDrawn();
        }
    // An edge is taken from the list of its lower endpoint: 2-5 is drawn if adjacency[2] holds 5,
    // whether or not adjacency[5] holds 2. This draws a symmetric graph's edges once and leaves
    // out loops from a point to itself.
    size_t edges = 0;
    double lengths = 0.0;
    for (size_t i = 0; i < adjacency.size(); ++i)
        for (size_t j : adjacency[i])
            if (i < j) {
                ++edges;
                lengths += (points->Position3(int(j)) - points->Position3(int(i))).Length();
            }
    // The strips reach 1% of the mean edge length to either side of the edge, so a mean of 2 gives
    // 0.02. Without edges the division is skipped.
    const float w = edges ? float(lengths / double(edges) * 0.01) : 0.0f;
    const bool coloured = points->GetAttributes().HasColor(0);

    auto* vertices = newBuffer(true, int(8 * edges));
    auto* quads = new oxIndexBuffer(int(16 * edges), oxIndexBuffer::IBT_32);
    int b = 0;
    for (size_t i = 0; i < adjacency.size(); ++i)
        for (size_t j : adjacency[i]) {
            // Must be the exact opposite of the counting condition above, or the buffers sized by
            // edges would not fit what is written.
            if (i >= j)
                continue;
            const Vec3 pi = points->Position3(int(i)), pj = points->Position3(int(j));
            const Vec3 d = normalised(pj - pi);
            // u and v span the plane across the edge. If both endpoints coincide, d, u and v are
            // zero and the eight corners fall on the point itself.
            const Vec3 u = normalised(std::fabs(d.X()) > 0.707f ? d.Cross(Vec3(0.0f, 1.0f, 0.0f))
                                                                : d.Cross(Vec3(1.0f, 0.0f, 0.0f)));
            const Vec3 v = u.Cross(d);
            const Rgb ci = coloured ? points->Color3(0, int(i)) : kWhite;
            const Rgb cj = coloured ? points->Color3(0, int(j)) : kWhite;
            // Corners 0 to 3 surround pi and 4 to 7 surround pj, which lets the colour blend along
            // the edge from one endpoint's to the other's.
            const Vec3 corners[8] = {pi + u * w, pi - u * w, pi + v * w, pi - v * w,
                                     pj + u * w, pj - u * w, pj + v * w, pj - v * w};
            for (int k = 0; k < 8; ++k) {
                vertices->Position3(b + k) = corners[k];
                vertices->Color3(0, b + k) = k < 4 ? ci : cj;
            }
            // An edge takes 8 vertices and 16 indices, so its first index slot is twice its first
            // vertex.
            const int q = 2 * b;
            // Two strips crossing at right angles, each listed a second time with reversed winding
            // so that it shows from both sides.
            setIndices(*quads, b, q, {0, 1, 5, 4, 1, 0, 4, 5, 2, 3, 7, 6, 3, 2, 6, 7});
            b += 8;
        }
    return oxGenericGeometry::NewQuads(vertices, quads, false, -2);
}

oxGenericGeometry* oxDataToGeometry::CutGraphToGeometry(const oxCrossField& field)
{
    const oxTriMesh* mesh = field.getMesh();
    if (!mesh)
        return oxGenericGeometry::NewTriangles(newBuffer(true, 0), new oxIndexBuffer(0, oxIndexBuffer::IBT_32), false,
                                               -2);
    // The edge table is built afresh from the mesh, and cut[e] is read as the flag of edges[e].
    // The field's flags must therefore follow the same numbering: first appearance in triangle
    // order.
    oxMeshProperties properties(mesh);
    const std::vector<tEdge>& edges = properties.edges().edges;
    const std::vector<bool>& cut = field.getCutGraph();
    // A cut graph of another mesh is only read as far as both reach.
    const size_t reach = std::min(edges.size(), cut.size());
    int flagged = 0;
    for (size_t e = 0; e < reach; ++e)
        flagged += cut[e] ? 1 : 0;

    auto* vertices = newBuffer(true, 4 * flagged);
    auto* indices = new oxIndexBuffer(12 * flagged, oxIndexBuffer::IBT_32);
    // Vertex normals are computed on request, so an empty cut graph avoids that work.
    if (flagged > 0) {
        const std::vector<Vec3>& normals = properties.vertexNormals().values;
        const Rgb colour(0.3f, 1.0f, 0.4f);
        int b = 0;
        for (size_t e = 0; e < reach; ++e) {
            if (!cut[e])
                continue;
            const tEdge& edge = edges[e];
            const Vec3 a = detail::position(*mesh, edge.v0), c = detail::position(*mesh, edge.v1);
            // An absolute offset in mesh units, scaled neither by the edge length nor by the mesh
            // size.
            const Vec3 na = normals[edge.v0] * 0.01f, nc = normals[edge.v1] * 0.01f;
            // The ribbon stands upright on the surface, half above and half below it, and so stays
            // visible from either side of the mesh.
            const Vec3 corners[4] = {a + na, a - na, c + nc, c - nc};
            for (int k = 0; k < 4; ++k) {
                vertices->Position3(b + k) = corners[k];
                vertices->Color3(0, b + k) = colour;
            }
            // Two triangles, each in both windings. Four vertices go with twelve indices, hence
            // the slot 3 * b.
            setIndices(*indices, b, 3 * b, {0, 1, 2, 1, 0, 2, 1, 2, 3, 2, 1, 3});
            b += 4;
        }
    }
    return oxGenericGeometry::NewTriangles(vertices, indices, false, -2);
}

oxGenericGeometry* oxDataToGeometry::CrossFieldToGeometry(const oxCrossField& field)
{
    const oxTriMesh* fieldMesh = field.getMesh();
    // A mesh with a corner past its vertices is drawn as nothing.
    const oxTriMesh* mesh =
        fieldMesh && !detail::refusesMeshInput(*fieldMesh, "Cross-field drawing") ? fieldMesh : nullptr;
    // Without a usable mesh both counts are zero, so neither loop below runs and the null pointer
    // is never followed.
    const int nT = mesh ? detail::triangleCount(*mesh) : 0;
    const std::vector<uint32_t>& singular = field.getSingularVertices();
    const int nS = mesh ? int(singular.size()) : 0;
    auto* vertices = newBuffer(true, 8 * nT + 6 * nS);
    auto* indices = new oxIndexBuffer(12 * (nT + 2 * nS), oxIndexBuffer::IBT_32);
    const Rgb branchTip(0.7f, 0.5f, 0.2f);
    double sizeSum = 0.0;
    for (int t = 0; t < nT; ++t) {
        const auto c = detail::corners(*mesh, t);
        const Vec3 p[3] = {detail::position(*mesh, c[0]), detail::position(*mesh, c[1]), detail::position(*mesh, c[2])};
        // Finds the smallest squared altitude: for each corner, the part of toCorner perpendicular
        // to the opposite side. A side of zero length has no direction, so the distance to its end
        // is taken instead.
        float smallest = std::numeric_limits<float>::infinity();
        for (int k = 0; k < 3; ++k) {
            const Vec3 base = p[(k + 2) % 3] - p[(k + 1) % 3];
            const Vec3 toCorner = p[k] - p[(k + 1) % 3];
            const float baseSquared = base.SquaredLength();
            const float along = baseSquared > 0.0f ? toCorner.Dot(base) / baseSquared : 0.0f;
            smallest = std::min(smallest, (toCorner - base * along).SquaredLength());
        }
        // The centroid lies a third of an altitude from the matching side, so s is its distance to
        // the nearest side and a cross with arms of length s fits inside the triangle. Legs 3 and
        // 4 have altitudes 3, 4 and 2.4, giving s = 0.8.
        const float s = std::sqrt(smallest) / 3.0f;
        sizeSum += s;
        const Vec3 n = normalised((p[1] - p[0]).Cross(p[2] - p[0]));
        // The centroid, lifted slightly along the normal so that the glyph does not lie in the
        // same plane as the triangle and flicker against it.
        const Vec3 m = (p[0] + p[1] + p[2]) / 3.0f + n * (s * 0.001f);
        const Vec3 d0 = normalised(field.getTriangleBasis(unsigned(t)));
        const Vec3 b1 = n.Cross(d0);
        float alpha = field.getTriangleAngle(unsigned(t));
        Rgb colour = kWhite;
        // Infinity has no sine or cosine, so such a triangle shows its basis direction unrotated,
        // in red.
        if (alpha == std::numeric_limits<float>::infinity()) {
            colour = Rgb(1.0f, 0.0f, 0.0f);
            alpha = 0.0f;
        }
        const Vec3 dir1 = d0 * std::cos(alpha) + b1 * std::sin(alpha);
        // This is dir1 turned by a quarter turn in the triangle's plane: at alpha 0, dir1 is d0
        // and dir2 is -b1.
        const Vec3 dir2 = d0 * std::sin(alpha) - b1 * std::cos(alpha);
        // Two thin rhombi, each with half-length s and half-width s / 6: corners 0 to 3 lie along
        // dir1, 4 to 7 along dir2. Corner 0 alone gets the branchTip colour, which tells +dir1
        // from the other three arms.
        const Vec3 glyph[8] = {m + dir1 * s, m - dir1 * s, m + dir2 * (s / 6.0f), m - dir2 * (s / 6.0f),
                               m + dir2 * s, m - dir2 * s, m + dir1 * (s / 6.0f), m - dir1 * (s / 6.0f)};
        const int b = 8 * t;
        for (int k = 0; k < 8; ++k) {
            vertices->Position3(b + k) = glyph[k];
            vertices->Color3(0, b + k) = k == 0 ? branchTip : colour;
        }
        // Wound counter-clockwise as seen from the side n points to, and in one winding only.
        setIndices(*indices, b, 12 * t, {0, 3, 2, 3, 1, 2, 4, 6, 7, 6, 5, 7});
    }
    // The mean glyph size, so that the singularity markers match a typical triangle instead of
    // their own neighbourhood.
    const float f = nT > 0 ? float(sizeSum / double(nT)) : 0.0f;
    const Rgb marker(0.9f, 0.5f, 0.2f);
    for (int i = 0; i < nS; ++i) {
        const Vec3 p = detail::position(*mesh, singular[size_t(i)]);
        const Vec3 tips[6] = {p + Vec3(f, 0, 0), p - Vec3(f, 0, 0), p + Vec3(0, f, 0),
                              p - Vec3(0, f, 0), p + Vec3(0, 0, f), p - Vec3(0, 0, f)};
        // Markers follow the glyphs in both buffers: vertices after the first 8 * nT, indices
        // after the first 12 * nT, with 6 vertices and 24 indices for each octahedron.
        const int b = 8 * nT + 6 * i;
        for (int k = 0; k < 6; ++k) {
            vertices->Position3(b + k) = tips[k];
            vertices->Color3(0, b + k) = marker;
        }
        // +x 0, -x 1, +y 2, -y 3, +z 4, -z 5.
        setIndices(*indices, b, 12 * nT + 24 * i,
                   {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5});
    }
    return oxGenericGeometry::NewTriangles(vertices, indices, false, -2);
}

oxGenericGeometry* oxDataToGeometry::HierarchicalVoxelizerToGeometry(const oxHierarchicalVoxelizer& voxelizer)
{
    const int count = int(voxelizer.getNoVertices());
    int leaves = 0;
    // Leaves are counted first because the index buffer is allocated at its final size, 24 indices
    // for the six quads of a cell.
    for (unsigned n = 0; n < voxelizer.getNoNodes(); ++n)
        leaves += voxelizer.getNode(n).isLeaf() ? 1 : 0;
    auto* vertices = newBuffer(true, count);
    for (int i = 0; i < count; ++i) {
        const auto& v = voxelizer.getVertex(unsigned(i));
        vertices->Position3(i) = Vec3(v.position[0], v.position[1], v.position[2]);
        vertices->Color3(0, i) = kWhite;
    }
    auto* quads = new oxIndexBuffer(24 * leaves, oxIndexBuffer::IBT_32);
    int q = 0;
    for (unsigned n = 0; n < voxelizer.getNoNodes(); ++n) {
        const auto& node = voxelizer.getNode(n);
        if (!node.isLeaf())
            continue;
        // The faces fit a corner numbering in which each of the three bits picks a side along one
        // axis: 0, 1, 3, 2 share a clear bit 2, and 1, 5, 7, 3 a set bit 0. Reordering the corners
        // of a cell means rewriting this table.
        static constexpr int kFaces[24] = {0, 1, 3, 2, 4, 0, 2, 6, 5, 4, 6, 7, 1, 5, 7, 3, 6, 2, 3, 7, 5, 1, 0, 4};
        // A leaf's entries serve directly as vertex indices, so cells that name the same vertex
        // share it. That requires the vertices above to keep the voxelizer's order.
        for (int k = 0; k < 24; ++k)
            (*quads)[q + k] = node.entries[kFaces[k]];
        q += 24;
    }
    return oxGenericGeometry::NewQuads(vertices, quads, false, -2);
}

oxGenericGeometry* oxDataToGeometry::CurvatureToGeometry(const oxMeshProperties& properties)
{
    const oxTriMesh* mesh = properties.getMesh();
    const oxVertexBuffer* source = mesh->getVertexBuffer();
    const oxIndexBuffer* sourceIndices = mesh->getIndexBuffer();
    const int count = source->GetVertexQuantity();
    // Reads the table without computing it, so curvature must have been requested from properties
    // beforehand for the colours to appear.
    const tGenericProperty<tCurvature>* curvature = properties.pCurvature();
    // A table of another mesh (or none yet) says nothing about these
    // vertices: they stay white rather than being read past its end.
    const bool matches = curvature && curvature->computed && curvature->values.size() == size_t(count);
    oxBBox::tAxis axis;
    const float extent = boxOf(*source).getMaxExtent(axis);

    auto* vertices = newBuffer(true, count);
    for (int i = 0; i < count; ++i) {
        vertices->Position3(i) = source->Position3(i);
        Rgb colour = kWhite;
        if (matches) {
            const tCurvature& k = curvature->values[size_t(i)];
            // Multiplying by the extent cancels the unit of length, so scaling a mesh leaves its
            // colours alone. Curvature 5 at extent 2 gives about 0.32, close to yellow.
            const float value = std::max(std::fabs(k.curvature1), std::fabs(k.curvature2)) * extent / 31.415928f;
            // Flat vertices stay white instead of taking the red start of the ramp; a NaN also
            // fails this test and never reaches the ramp.
            if (value > 0.0f)
                colour = rampColour(value, 0.0f, 1.0f);
        }
        vertices->Color3(0, i) = colour;
    }
    const int indexCount = sourceIndices ? sourceIndices->GetIndexQuantity() : 0;
    auto* indices = new oxIndexBuffer(indexCount, oxIndexBuffer::IBT_32);
    // The result uses 32-bit indices whatever the source has: 32-bit ones are copied as a block,
    // 16-bit ones widened one by one. Vertices keep their order, so the values need no change. A
    // mesh without indices yields vertices and no triangles.
    if (indexCount > 0 && sourceIndices->GetIndexType() == oxIndexBuffer::IBT_32) {
        std::copy_n(sourceIndices->getData(), indexCount, indices->getData());
    } else if (indexCount > 0) {
        const uint16_t* shorts = sourceIndices->GetShortData();
        for (int k = 0; k < indexCount; ++k)
            (*indices)[k] = shorts[k];
    }
    return oxGenericGeometry::NewTriangles(vertices, indices, false, -2);
}

oxGenericGeometry* oxDataToGeometry::VertexBufferToSplatGeometry(const oxVertexBuffer* points, float scale,
                                                                 unsigned segments)
{
    if (refusesPoints(points, "Splat drawing"))
        return nothingDrawn();
    const int count = points->GetVertexQuantity();
    const int s = int(segments);
    auto* vertices = newBuffer(true, count * (s + 1));
    auto* indices = new oxIndexBuffer(3 * s * count, oxIndexBuffer::IBT_32);
    for (int i = 0; i < count; ++i) {
        // A splat owns s + 1 consecutive vertices: the rim first, then its centre at b + s.
        const int b = i * (s + 1);
        const Vec3 p = points->Position3(i);
        const Vec3 n = normalised(normalOf(*points, i));
        const float* size = points->PSizeTuple(i);
        const float r = (size ? *size : 1.0f) * scale;
        const Rgb colour = normalColour(n);
        const Vec3 t1 = sideOf(n);
        const Vec3 t2 = t1.Cross(n);
        for (int j = 0; j < s; ++j) {
            const float theta = float(j) * 6.2831855f / float(s);
            // As t2 is t1 x n, subtracting its sine term runs the rim counter-clockwise around n.
            // A zero normal makes both vectors zero, and the disc shrinks to its point.
            vertices->Position3(b + j) = p + (t1 * std::cos(theta) - t2 * std::sin(theta)) * r;
            vertices->Color3(0, b + j) = colour;
        }
        vertices->Position3(b + s) = p;
        // A fan around the centre, in which the modulo closes the ring: with s = 8 the last
        // triangle is 7, 0, 8.
        for (int k = 1; k <= s; ++k)
            setIndices(*indices, b, 3 * (i * s + k - 1), {k - 1, k % s, s});
    }
    return oxGenericGeometry::NewTriangles(vertices, indices, false, -2);
}

oxGenericGeometry* oxDataToGeometry::VertexBufferToGeometry(const oxVertexBuffer* points, bool needles)
{
    if (refusesPoints(points, "Point drawing"))
        return nothingDrawn();
    const int count = points->GetVertexQuantity();
    const float a = count > 0 ? typicalSpacing(*points) : 0.0f;
    // Points without normals have no direction for a needle and fall through to the octahedra
    // below.
    if (needles && points->GetAttributes().HasNormal()) {
        auto* vertices = newBuffer(false, 8 * count);
        auto* indices = new oxIndexBuffer(36 * count, oxIndexBuffer::IBT_32);
        const float w = 0.1f * a;
        for (int i = 0; i < count; ++i) {
            const Vec3 p = points->Position3(i);
            // Scaled by the spacing, so a unit normal gives a needle as long as the typical
            // distance between points.
            const Vec3 n = points->Normal3(i) * a;
            const Vec3 t1 = sideOf(n);
            const Vec3 t2 = t1.Cross(n) * w;
            // Corners 0 to 3 form the base around the point and 4 to 7 the tip, offset by n and
            // narrowed to 0.3 of the base.
            const Vec3 corners[8] = {p - t1 * w,
                                     p - t2,
                                     p + t1 * w,
                                     p + t2,
                                     p - t1 * (0.3f * w) + n,
                                     p - t2 * 0.3f + n,
                                     p + t1 * (0.3f * w) + n,
                                     p + t2 * 0.3f + n};
            for (int k = 0; k < 8; ++k) {
                vertices->Position3(8 * i + k) = corners[k];
                // The corners share the point's normal instead of their own faces' normals, so the
                // needle is shaded like the surface at that point.
                vertices->Normal3(8 * i + k) = n;
            }
            setIndices(*indices, 8 * i, 36 * i, {0, 1, 2, 0, 2, 3, 4, 7, 6, 4, 6, 5, 1, 5, 6, 1, 6, 2,
                                                 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0, 0, 4, 5, 0, 5, 1});
        }
        return oxGenericGeometry::NewTriangles(vertices, indices, false, -2);
    }

    auto* vertices = newBuffer(false, 6 * count);
    auto* indices = new oxIndexBuffer(24 * count, oxIndexBuffer::IBT_32);
    // An octahedron spans two thirds of the spacing, which leaves a gap between neighbours that
    // are a apart.
    const float e = 0.3333f * a;
    for (int i = 0; i < count; ++i) {
        const Vec3 p = points->Position3(i);
        const Vec3 corners[6] = {p - Vec3(e, 0.0f, 0.0f), p + Vec3(e, 0.0f, 0.0f), p - Vec3(0.0f, e, 0.0f),
                                 p + Vec3(0.0f, e, 0.0f), p - Vec3(0.0f, 0.0f, e), p + Vec3(0.0f, 0.0f, e)};
        for (int k = 0; k < 6; ++k) {
            vertices->Position3(6 * i + k) = corners[k];
            vertices->Normal3(6 * i + k) = Vec3(0.0f, 0.0f, 1.0f);
        }
        setIndices(*indices, 6 * i, 24 * i, {0, 4, 2, 2, 4, 1, 1, 4, 3, 3, 4, 0, 2, 5, 0, 1, 5, 2, 3, 5, 1, 0, 5, 3});
    }
    return oxGenericGeometry::NewTriangles(vertices, indices, false, -2);
}

oxGenericGeometry* oxDataToGeometry::VertexBufferToGeometry2(const oxVertexBuffer* points)
{
    if (refusesPoints(points, "Point drawing"))
        return nothingDrawn();
    const int count = points->GetVertexQuantity();
    const float a = count > 0 ? typicalSpacing(*points) : 0.0f;
    auto* vertices = newBuffer(false, 3 * count);
    auto* indices = new oxIndexBuffer(3 * count, oxIndexBuffer::IBT_32);
    const float root3 = std::sqrt(3.0f);
    for (int i = 0; i < count; ++i) {
        const Vec3 p = points->Position3(i);
        const Vec3 n = normalOf(*points, i);
        const Vec3 t1 = sideOf(n);
        const Vec3 t2 = t1.Cross(n) * a;
        // For a unit normal this is an equilateral triangle of side a centred on p: at a = 1 the
        // apex lies 0.577 from p, the base 0.289 on the other side, and its ends 0.5 to left and
        // right. A zero normal puts the three corners on p.
        vertices->Position3(3 * i) = p + t2 * (root3 / 3.0f);
        vertices->Position3(3 * i + 1) = p - t2 * (root3 / 6.0f) - t1 * (a / 2.0f);
        vertices->Position3(3 * i + 2) = p - t2 * (root3 / 6.0f) + t1 * (a / 2.0f);
        for (int k = 0; k < 3; ++k)
            vertices->Normal3(3 * i + k) = n;
        setIndices(*indices, 3 * i, 3 * i, {0, 1, 2});
    }
    return oxGenericGeometry::NewTriangles(vertices, indices, false, -2);
}

} // namespace ox
