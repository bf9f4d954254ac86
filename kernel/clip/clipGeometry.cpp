/*
 * Decides how much of an object or mesh a plane set keeps, and builds the kept part as a new
 * geometry. CheckSpatial is the cheap test on the world box; CheckTriangles and ClipGeometryLocal
 * run the triangles through detail::ClipTriangle, the first stopping at the first kept part.
 * ClipGeometryLocal works in two passes: one classifies the triangles and collects the cut pieces,
 * the other fills buffers of exactly the counted size. ClipGeometry only moves the planes into the
 * local frame before handing over.
 */
#include "kernel/clip/clipGeometry.h"

#include "kernel/clip/detail/clipMeshAccess.h"
#include "kernel/clip/detail/clipTriangle.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace clip {

namespace {

using detail::PieceList;

// The normal at X of the triangle's linear normal field. A triangle without
// area has none: X takes the normal of the nearest corner, so that no NaN
// reaches the drawing.
struct NormalField {
    Point p[3];
    Point n[3];
    // Dual vectors of the edges e0 and e1 from corner 2: a0 has dot product 1 with e0 and 0 with
    // e1, a1 the reverse. Dotting them with x - p[2] gives the weights of corners 0 and 1.
    Point a0, a1;
    bool degenerate = false;

    void set(const Point (&positions)[3], const Point (&normals)[3])
    {
        for (int k = 0; k < 3; ++k) {
            p[k] = positions[k];
            n[k] = normals[k];
        }
        // With p[2] at the origin, p[0] = (2, 0, 0) and p[1] = (0, 4, 0), det is 4 * 16 = 64, a0
        // is (0.5, 0, 0) and a1 is (0, 0.25, 0). The point (1, 1, 0) then gets weights 0.5 and
        // 0.25, leaving 0.25 for corner 2.
        const Point e0 = p[0] - p[2], e1 = p[1] - p[2];
        const double l0 = double(e0.Dot(e0)), l1 = double(e1.Dot(e1)), d01 = double(e0.Dot(e1));
        const double det = l0 * l1 - d01 * d01;
        const double d = 1.0 / det;
        // Written as !(det > 0) so that a NaN counts as degenerate too. The second test catches a
        // det so small that its reciprocal overflows.
        degenerate = !(det > 0.0) || !std::isfinite(d);
        if (degenerate)
            return;
        for (int k = 0; k < 3; ++k) {
            a0[k] = float(d * (l1 * double(e0[k]) - d01 * double(e1[k])));
            a1[k] = float(d * (l0 * double(e1[k]) - d01 * double(e0[k])));
        }
    }

    Point at(const Point& x) const
    {
        if (!degenerate) {
            const Point q = x - p[2];
            const float alpha = q.Dot(a0), beta = q.Dot(a1);
            Point v = n[2] + (n[0] - n[2]) * alpha + (n[1] - n[2]) * beta;
            const float length = v.Length();
            // Opposed corner normals can cancel to zero length, which must not be divided by; such
            // a point also falls through to the nearest corner.
            if (length > 0.0f && std::isfinite(length))
                return v / length;
        }
        int nearest = 0;
        float best = (x - p[0]).SquaredLength();
        for (int k = 1; k < 3; ++k) {
            const float d = (x - p[k]).SquaredLength();
            if (d < best) {
                best = d;
                nearest = k;
            }
        }
        // Returned as stored, without normalising. On equal distances the lower corner index wins.
        return n[nearest];
    }
};

} // namespace

int CheckSpatial(const ox::oxSpatial* object, const PEqCNF& planes)
{
    if (!object)
        return -1;
    if (planes.groupCount == 0)
        return 1;
    const ox::oxBoundingVolume& bound = object->getWorldBound();
    // An empty or damaged box decides nothing: the triangles must tell.
    if (!bound.isValid())
        return 0;
    const Point c = bound.getCenter();
    const Point e = bound.getExtent();
    bool allWhole = true;
    const Plane* plane = planes.planes;
    for (uint32_t g = 0; g < planes.groupCount; ++g) {
        const uint32_t size = planes.groupSizes[g];
        bool reaches = false, whole = false;
        for (uint32_t k = 0; k < size; ++k) {
            const Plane& p = plane[k];
            // s is the plane's value at the box centre and r the most it can change within the
            // box, so the values span s - r to s + r. Centre 0, extent (1, 1, 1) and plane (1, 0,
            // 0, 0.5) give -0.5 to 1.5: reached, but not whole.
            const float s = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3];
            const float r = std::fabs(e[0] * p[0]) + std::fabs(e[1] * p[1]) + std::fabs(e[2] * p[2]);
            if (s + r > 0.0f) {
                reaches = true;
                // Nested in the test above so that a flat box lying in the plane, where s and r
                // are both 0, is not taken as whole.
                if (s - r >= 0.0f) {
                    whole = true;
                    break;
                }
            }
        }
        // One group that no plane can satisfy anywhere in the box removes the object, whatever the
        // other groups say.
        if (!reaches)
            return -1;
        // Whole needs a single plane that keeps the entire box. Two planes that cover it only
        // together leave the answer at 0, which is the cautious side.
        if (!whole)
            allWhole = false;
        // Advanced by the group size rather than inside the loop, because the break may leave
        // planes of this group unread.
        plane += size;
    }
    return allWhole ? 1 : 0;
}

bool CheckTriangles(const ox::oxGeometry* geometry, const PEqCNF& planes, EditablePEqCNF* localPlanes,
                    PolygonBuffer* buffer)
{
    detail::MeshAccess mesh(geometry);
    if (!mesh.valid())
        return false;
    // Declared out here because local may refer to the set it owns; it has to live as long as
    // local is used. The same holds for temporaryBuffer and work.
    EditableClipDataPtr temporaryPlanes;
    const PEqCNF& local = detail::LocalPlanes(*geometry, planes, localPlanes, temporaryPlanes);
    PolygonBufferPtr temporaryBuffer;
    PolygonBuffer& work = detail::WorkBuffer(local, buffer, temporaryBuffer);
    Point p[3];
    for (int t = 0; t < mesh.triangleCount(); ++t) {
        if (!mesh.triangle(t, p))
            continue;
        // With no groups everything is kept, but only a triangle that could be read proves there
        // is something to keep.
        if (local.groupCount == 0)
            return true;
        if (detail::ClipTriangle(p[0], p[1], p[2], local, work, nullptr, true) >= 0)
            return true;
    }
    return false;
}

ox::oxGeometry* ClipGeometryLocal(const ox::oxGeometry* geometry, const PEqCNF& planes, PolygonBuffer* buffer)
{
    detail::MeshAccess mesh(geometry);
    if (!mesh.valid())
        return nullptr;
    PolygonBufferPtr temporaryBuffer;
    PolygonBuffer& work = detail::WorkBuffer(planes, buffer, temporaryBuffer);

    const ox::oxVertexBuffer* source = geometry->getVertexBuffer();
    const int vertexCount = source->GetVertexQuantity();
    const int triangleCount = mesh.triangleCount();
    constexpr int kUnused = -1;
    // Holds kUnused or, during the first pass, 0 as a mark. The marks are later replaced by the
    // vertex's index in the new buffer.
    std::vector<int> used(size_t(vertexCount), kUnused);
    std::vector<uint32_t> keptBits((size_t(triangleCount) + 31) / 32, 0);
    std::vector<int> cutTriangles;
    PieceList pieces;
    int keptCount = 0;
    uint64_t newTriangles = 0;
    bool allKept = true;
    Point p[3];
    int v[3];
    for (int t = 0; t < triangleCount; ++t) {
        if (!mesh.triangle(t, p, v)) {
            // A triangle that cannot be read is left out of the result, so the source buffers can
            // no longer be shared as they are.
            allKept = false;
            continue;
        }
        const size_t piecesBefore = pieces.sizes.size();
        const int result = detail::ClipTriangle(p[0], p[1], p[2], planes, work, &pieces);
        if (result == 1) {
            // One bit per triangle: triangle 37 is bit 5 of word 1.
            keptBits[size_t(t) / 32] |= 1u << (t % 32);
            for (int k = 0; k < 3; ++k)
                used[size_t(v[k])] = 0;
            ++keptCount;
            ++newTriangles;
            continue;
        }
        allKept = false;
        if (result == 0) {
            for (size_t k = piecesBefore; k < pieces.sizes.size(); ++k) {
                // A piece of n points makes n - 2 triangles. The triangle number is stored once
                // per piece, since the second pass looks up cutTriangles[k] for piece k.
                newTriangles += pieces.sizes[k] - 2;
                cutTriangles.push_back(t);
            }
        }
    }
    // Has to come before the allKept test: a mesh without triangles leaves allKept true, yet must
    // give null.
    if (newTriangles == 0)
        return nullptr;
    if (allKept)
        return new ox::oxGeometry(geometry->getVertexBuffer(), geometry->getIndexBuffer(), false, -2);

    int usedCount = 0;
    // Numbers the marked vertices in source order: {0, -1, 0} becomes {0, -1, 1}. Vertices of the
    // cut pieces follow after usedCount.
    for (int& slot : used)
        if (slot != kUnused)
            slot = usedCount++;
    const uint64_t totalVertices = uint64_t(usedCount) + pieces.points.size();
    if (totalVertices > uint64_t(std::numeric_limits<int>::max()) ||
        3 * newTriangles > uint64_t(std::numeric_limits<int>::max()))
        return nullptr;
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(source->GetAttributes(), int(totalVertices));
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(int(3 * newTriangles), ox::oxIndexBuffer::IBT_32);
    if (!vertices->rawData() || !indices->rawData())
        return nullptr;

    // One layout on both sides: a used vertex is its bytes.
    const size_t stride = size_t(source->GetVertexSizeByte());
    const char* from = source->rawData();
    char* to = vertices->rawData();
    for (int k = 0; k < vertexCount; ++k)
        if (used[size_t(k)] != kUnused)
            std::memcpy(to + size_t(used[size_t(k)]) * stride, from + size_t(k) * stride, stride);

    uint32_t* out = reinterpret_cast<uint32_t*>(indices->getData());
    for (int t = 0; t < triangleCount; ++t) {
        if (!(keptBits[size_t(t) / 32] & (1u << (t % 32))))
            continue;
        // The result needs no check, as a kept bit is set only for a triangle that was read in the
        // first pass.
        mesh.triangle(t, p, v);
        for (int k = 0; k < 3; ++k)
            *out++ = uint32_t(used[size_t(v[k])]);
    }

    const bool hasNormals = mesh.hasNormals();
    NormalField field;
    uint32_t nextVertex = uint32_t(usedCount);
    size_t firstPoint = 0;
    int fieldTriangle = -1;
    for (size_t k = 0; k < pieces.sizes.size(); ++k) {
        const uint32_t size = pieces.sizes[k];
        const Point* points = pieces.points.data() + firstPoint;
        // Pieces of one triangle lie next to each other, so the field is set up once per cut
        // triangle. It uses the source corners, not the piece's own points, so that all pieces
        // share one shading.
        if (hasNormals && cutTriangles[k] != fieldTriangle) {
            fieldTriangle = cutTriangles[k];
            Point normals[3];
            mesh.triangle(fieldTriangle, p, v);
            for (int c = 0; c < 3; ++c)
                normals[c] = source->Normal3(v[c]);
            field.set(p, normals);
        }
        for (uint32_t m = 0; m < size; ++m) {
            vertices->Position3(int(nextVertex + m)) = points[m];
            if (hasNormals)
                vertices->Normal3(int(nextVertex + m)) = field.at(points[m]);
        }
        detail::TriangulatePiece(points, size, nextVertex, out);
        out += 3 * (size - 2);
        nextVertex += size;
        firstPoint += size;
    }
    return new ox::oxGeometry(vertices.get(), indices.get(), false, -2);
}

ox::oxGeometry* ClipGeometry(const ox::oxGeometry* geometry, const PEqCNF& planes, EditablePEqCNF* localPlanes,
                             PolygonBuffer* buffer)
{
    if (!detail::MeshAccess(geometry).valid())
        return nullptr;
    EditableClipDataPtr temporaryPlanes;
    return ClipGeometryLocal(geometry, detail::LocalPlanes(*geometry, planes, localPlanes, temporaryPlanes), buffer);
}

} // namespace clip
