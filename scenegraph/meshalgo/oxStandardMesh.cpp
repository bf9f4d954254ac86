/*
 * Builds standard shapes as indexed triangle geometries. Each builder allocates buffers from
 * closed formulas for its vertex and index counts, writes vertices and triangles, applies the
 * stored transformation and hands the buffers to a new geometry. Formulas and loops have to agree
 * exactly, since the writers do no bounds checks. The transformation comes before the geometry is
 * made, because the geometry takes its bound, and on request its normals, from the data it is
 * given. The regular solids share one routine fed with tables.
 */
#include "scenegraph/meshalgo/oxStandardMesh.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "platform/wm4/Wm4Math.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr float kPi = Wm4::Math<float>::PI;
constexpr float kTwoPi = Wm4::Math<float>::TWO_PI;

// Zero for a vector whose length is zero or so small that its reciprocal is
// not finite: a degenerate normal must not turn into NaNs downstream.
Vec3 normalisedOrZero(const Vec3& v)
{
    const float length = v.Length();
    if (!(length > 0.0f))
        return Vec3(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / length;
    if (!std::isfinite(inverse))
        return Vec3(0.0f, 0.0f, 0.0f);
    return v * inverse;
}

// Writes the channels a builder fills for one vertex.
class StandardVertexWriter {
public:
    // Keeps references to the buffer and its layout, so the buffer must outlive the writer.
    explicit StandardVertexWriter(oxVertexBuffer& buffer) : mBuffer(buffer), mLayout(buffer.GetAttributes()) {}

    void position(int i, const Vec3& p) { mBuffer.Position3(i) = p; }
    void normal(int i, const Vec3& n)
    {
        // Builders pass normals whatever the layout is; without room for three floats they are
        // dropped here instead of running into the next channel.
        if (mLayout.GetNormalChannels() >= 3)
            mBuffer.Normal3(i) = n;
    }
    // A set narrower than two floats takes what fits: writing both would
    // overwrite the next channel, or the next vertex.
    void uv(int i, float u, float v)
    {
        for (int set = 0; set < mLayout.GetMaxTCoords(); ++set) {
            const int channels = mLayout.GetTCoordChannels(set);
            if (channels <= 0)
                continue;
            float* t = mBuffer.TCoordTuple(set, i);
            t[0] = u;
            if (channels >= 2)
                t[1] = v;
        }
    }
    void vertex(int i, const Vec3& p, const Vec3& n, float u, float v)
    {
        position(i, p);
        normal(i, n);
        uv(i, u, v);
    }
    // Position, normal and UV of vertex source.
    void copy(int target, int source)
    {
        // Reads back from the buffer, so the source vertex has to be written before it is copied.
        position(target, mBuffer.Position3(source));
        if (mLayout.GetNormalChannels() >= 3)
            mBuffer.Normal3(target) = mBuffer.Normal3(source);
        copyUV(target, source);
    }
    void copyUV(int target, int source)
    {
        for (int set = 0; set < mLayout.GetMaxTCoords(); ++set) {
            const int channels = std::min(mLayout.GetTCoordChannels(set), 2);
            if (channels <= 0)
                continue;
            const float* s = mBuffer.TCoordTuple(set, source);
            float* t = mBuffer.TCoordTuple(set, target);
            for (int k = 0; k < channels; ++k)
                t[k] = s[k];
        }
    }

private:
    oxVertexBuffer& mBuffer;
    const oxAttributes& mLayout;
};

// Appends index triples without a bounds check: a builder must emit exactly as many triangles as
// it allocated for.
class TriangleWriter {
public:
    explicit TriangleWriter(int* indices) : mIndices(indices) {}
    void operator()(int a, int b, int c)
    {
        mIndices[mCount++] = a;
        mIndices[mCount++] = b;
        mIndices[mCount++] = c;
    }
    int count() const { return mCount; }

private:
    int* mIndices;
    int mCount = 0;
};

// Owns both buffers until makeGeometry, so an exception inside a builder frees them.
struct BuiltBuffers {
    std::unique_ptr<oxVertexBuffer> vertices;
    std::unique_ptr<oxIndexBuffer> indices;
};

BuiltBuffers allocate(const oxAttributes& layout, int vertexCount, int indexCount)
{
    BuiltBuffers built;
    built.vertices = std::make_unique<oxVertexBuffer>(layout, vertexCount);
    built.indices = std::make_unique<oxIndexBuffer>(indexCount, oxIndexBuffer::IBT_32);
    return built;
}

// The geometry takes the buffers' first references.
oxGeometry* makeGeometry(BuiltBuffers& built, bool faceNormals)
{
    // The pointers let go only after the constructor has returned; if they kept the buffers, they
    // would delete them under the geometry.
    auto* geometry = new oxGeometry(built.vertices.get(), built.indices.get(), faceNormals, -2);
    (void)built.vertices.release();
    (void)built.indices.release();
    return geometry;
}

// Replaces the computed bound by a cube of half side r around the origin. This fits only an
// untransformed shape, so the callers test for identity first.
void setCentredBound(oxGeometry* geometry, float r)
{
    oxBoundingVolume& bound = geometry->editModelBound();
    bound.setCenter(Vec3(0.0f, 0.0f, 0.0f));
    (void)bound.setBoxExtent(Vec3(r, r, r));
}

} // namespace

oxStandardMesh::oxStandardMesh(const oxAttributes& layout, bool inside,
                               const oxGenericTransformation<float>* transformation)
    : mLayout(layout), mInside(inside)
{
    // Copied, so the caller's object need not outlive the constructor call.
    if (transformation)
        mTransformation = *transformation;
}

void oxStandardMesh::TransformData(oxVertexBuffer* buffer) const
{
    if (mTransformation.IsIdentity())
        return;
    const int count = buffer->GetVertexQuantity();
    for (int i = 0; i < count; ++i)
        buffer->Position3(i) = mTransformation.ApplyForward(buffer->Position3(i), true);
    if (buffer->GetAttributes().GetNormalChannels() < 3)
        return;
    for (int i = 0; i < count; ++i)
        buffer->Normal3(i) = normalisedOrZero(mTransformation.ApplyForward(buffer->Normal3(i), false));
}

void oxStandardMesh::ReverseTriangleOrder(int triangleCount, int* indices)
{
    // Swapping the last two corners flips the side a triangle faces and keeps its first corner:
    // (0, 2, 1) becomes (0, 1, 2).
    for (int t = 0; t < triangleCount; ++t)
        std::swap(indices[3 * t + 1], indices[3 * t + 2]);
}

// The arguments are half sizes: the box spans -a to a. Each face has four vertices of its own, 24
// instead of 8, because faces that meet at a corner need different normals and texture coordinates
// there. No normals are written here; makeGeometry is told to have them derived.
oxGeometry* oxStandardMesh::Box(float a, float b, float c)
{
    static const float kSigns[24][3] = {
        {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1}, // z = -c
        {-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1},  // y = -b
        {-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1},  // x = -a
        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},  // z = +c
        {1, -1, -1},  {1, 1, -1},  {1, -1, 1},  {1, 1, 1},   // x = +a
        {1, 1, -1},   {-1, 1, -1}, {1, 1, 1},   {-1, 1, 1},  // y = +b
    };
    // The z = -c face takes the middle square from 0.25 to 0.75, the four sides take the
    // trapezoids from there to the border, and the z = +c face takes the whole square over them.
    static const float kUV[24][2] = {
        {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}, {0.25f, 0.25f}, //
        {0.25f, 0.75f}, {0.75f, 0.75f}, {0, 1},         {1, 1},         //
        {0.25f, 0.75f}, {0.25f, 0.25f}, {0, 1},         {0, 0},         //
        {0, 1},         {1, 1},         {1, 0},         {0, 0},         //
        {0.75f, 0.75f}, {0.75f, 0.25f}, {1, 1},         {1, 0},         //
        {0.75f, 0.25f}, {0.25f, 0.25f}, {1, 0},         {0, 0},         //
    };
    // The corners run counter-clockwise seen from outside: 0, 2, 1 on the z = -c face gives a
    // normal along -z.
    static const int kTriangles[12][3] = {{0, 2, 1},    {0, 3, 2},    {4, 5, 7},    {4, 7, 6},
                                          {8, 10, 11},  {8, 11, 9},   {14, 12, 13}, {14, 15, 12},
                                          {19, 18, 16}, {19, 16, 17}, {22, 20, 21}, {22, 21, 23}};
    BuiltBuffers built = allocate(mLayout, 24, 36);
    StandardVertexWriter writer(*built.vertices);
    for (int i = 0; i < 24; ++i) {
        writer.position(i, Vec3(kSigns[i][0] * a, kSigns[i][1] * b, kSigns[i][2] * c));
        writer.uv(i, kUV[i][0], kUV[i][1]);
    }
    int* indices = built.indices->getData();
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 3; ++k)
            indices[3 * t + k] = kTriangles[t][k];
    // Done before the geometry exists, so that normals derived from the triangles point inward
    // too.
    if (mInside)
        ReverseTriangleOrder(12, indices);
    TransformData(built.vertices.get());
    return makeGeometry(built, true);
}

// Stores Z - 1 rings from the north side to the south side, then one vertex for each pole. Z = 4
// and R = 8 give 3 * 8 + 2 = 26 vertices and 48 triangles: 32 in the two bands between the rings
// and 8 in each cap.
oxGeometry* oxStandardMesh::Sphere(int z, int radial, float r)
{
    const int Z = std::max(z, 2);
    const int R = std::max(radial, 3);
    const int southPole = R * (Z - 1);
    const int northPole = southPole + 1;
    BuiltBuffers built = allocate(mLayout, R * (Z - 1) + 2, 6 * R * (Z - 1));
    StandardVertexWriter writer(*built.vertices);
    for (int k = 1; k <= Z - 1; ++k) {
        const float phi = float(k) * kPi / float(Z);
        for (int j = 0; j < R; ++j) {
            const float theta = kTwoPi * float(j) / float(R);
            const Vec3 n(std::cos(theta) * std::sin(phi), std::sin(theta) * std::sin(phi), std::cos(phi));
            writer.vertex((k - 1) * R + j, n * r, n, float(k) / float(Z), float(j) / float(R));
        }
    }
    writer.vertex(southPole, Vec3(0.0f, 0.0f, -r), Vec3(0.0f, 0.0f, -1.0f), 0.0f, 0.0f);
    writer.vertex(northPole, Vec3(0.0f, 0.0f, r), Vec3(0.0f, 0.0f, 1.0f), 0.0f, 0.0f);

    TriangleWriter tri(built.indices->getData());
    for (int b = 0; b <= Z - 3; ++b) {
        for (int j = 0; j < R; ++j) {
            const int a = b * R + j;
            // The modulo closes the ring onto its first vertex. The seam has no second vertex, so
            // v falls from (R - 1) / R back to 0 across the last column.
            const int aNext = b * R + (j + 1) % R;
            tri(a, aNext + R, aNext);
            tri(a, a + R, aNext + R);
        }
    }
    const int lastRow = (Z - 2) * R;
    for (int j = 0; j < R; ++j)
        tri(southPole, lastRow + (j + 1) % R, lastRow + j);
    for (int j = 0; j < R; ++j)
        tri(northPole, j, (j + 1) % R);

    TransformData(built.vertices.get());
    oxGeometry* geometry = makeGeometry(built, false);
    // The vertices can fall short of r, as those of R = 3 do along y, so the bound of the ideal
    // sphere is set instead. A transformed sphere keeps the bound the geometry has.
    if (mTransformation.IsIdentity())
        setCentredBound(geometry, r);
    return geometry;
}

// Makes the half with y >= 0 and closes it with a flat side in the plane y = 0. The counts are
// used as given: z must be at least 3 and radial at least 1. The buffer holds R + 1 curved
// vertices for each row, then two flat-side copies for each row, then the poles S and N.
oxGeometry* oxStandardMesh::HalfSphere(int z, int radial, float r)
{
    const int Z = z;
    const int R = radial;
    const int rows = Z - 2;
    const int S = (R + 3) * rows;
    const int N = S + 1;
    const float sign = mInside ? -1.0f : 1.0f;
    BuiltBuffers built = allocate(mLayout, (R + 3) * rows + 2, 6 * (R + 1) * rows);
    StandardVertexWriter writer(*built.vertices);
    for (int q = 0; q < rows; ++q) {
        const int zi = q + 1;
        // The rows are evenly spaced in height, not in angle as in Sphere: Z = 5 gives the heights
        // -r/2, 0 and r/2.
        const float zc = (2.0f * float(zi) / float(Z - 1) - 1.0f) * r;
        // The absolute value keeps a rounding error near the poles from passing a negative number
        // to the root.
        const float rho = std::sqrt(std::fabs(r * r - zc * zc));
        for (int i = 0; i <= R; ++i) {
            const float alpha = kPi * float(i) / float(R);
            const Vec3 p(rho * std::cos(alpha), rho * std::sin(alpha), zc);
            writer.vertex(q * (R + 1) + i, p, normalisedOrZero(p) * sign, float(i) / float(R),
                          float(zi) / float(Z - 1));
        }
    }
    const int flatBase = (R + 1) * rows;
    // Both ends of each row are doubled so that the flat side does not share them, and with them
    // their normals, with the curved side. Only the two poles belong to both.
    for (int q = 0; q < rows; ++q) {
        writer.copy(flatBase + 2 * q, q * (R + 1));
        writer.copy(flatBase + 2 * q + 1, q * (R + 1) + R);
    }
    writer.vertex(S, Vec3(0.0f, 0.0f, -r), Vec3(0.0f, 0.0f, -sign), 0.5f, 0.5f);
    writer.vertex(N, Vec3(0.0f, 0.0f, r), Vec3(0.0f, 0.0f, sign), 0.5f, 1.0f);

    TriangleWriter tri(built.indices->getData());
    for (int q = 0; q + 1 < rows; ++q) {
        for (int i = 0; i < R; ++i) {
            const int a0 = q * (R + 1) + i;
            const int a1 = a0 + 1;
            const int b0 = a0 + R + 1;
            const int b1 = b0 + 1;
            if (mInside) {
                tri(a0, b0, a1);
                tri(a1, b0, b1);
            } else {
                tri(a0, a1, b0);
                tri(a1, b1, b0);
            }
        }
    }
    for (int i = 0; i < R; ++i) {
        if (mInside)
            tri(i, i + 1, S);
        else
            tri(i, S, i + 1);
    }
    const int top = (R + 1) * (rows - 1);
    for (int i = 0; i < R; ++i) {
        if (mInside)
            tri(top + i, N, top + i + 1);
        else
            tri(top + i, top + i + 1, N);
    }
    // The flat side is a fan around S, along the rim at angle 0 and the rim at angle pi. The two
    // triangles after the loop join the last row to N, which makes 2 * rows triangles in all.
    for (int q = 0; q + 1 < rows; ++q) {
        const int d0 = flatBase + 2 * q;
        const int d0Next = d0 + 2;
        tri(d0, d0Next, S);
        tri(d0Next + 1, d0 + 1, S);
    }
    const int d0Last = flatBase + 2 * (rows - 1);
    tri(d0Last, N, S);
    tri(N, d0Last + 1, S);

    TransformData(built.vertices.get());
    oxGeometry* geometry = makeGeometry(built, true);
    if (mTransformation.IsIdentity())
        setCentredBound(geometry, r);
    return geometry;
}

// Rings of R vertices from bottom to top make the side. A closed cylinder adds a copy of the rim
// and a centre for each end, since the caps need normals along z. A = 1 and R = 8 give 16 side
// vertices, the bottom rim from 16, its centre at 24, the top rim from 25 and its centre at 33.
oxGeometry* oxStandardMesh::Cylinder(int axis, int radial, float r, float h, bool open)
{
    const int A = std::max(axis, 1);
    const int R = std::max(radial, 3);
    const int sideVertices = R * (A + 1);
    const int vertexCount = open ? sideVertices : sideVertices + 2 * R + 2;
    const int indexCount = open ? 6 * R * A : 6 * R * A + 6 * R;
    BuiltBuffers built = allocate(mLayout, vertexCount, indexCount);
    StandardVertexWriter writer(*built.vertices);
    for (int k = 0; k <= A; ++k) {
        for (int j = 0; j < R; ++j) {
            const float theta = kTwoPi * float(j) / float(R);
            const float c = std::cos(theta);
            const float s = std::sin(theta);
            writer.vertex(k * R + j, Vec3(r * c, r * s, float(k) * h / float(A) - h / 2.0f), Vec3(c, s, 0.0f),
                          float(k) / float(A + 1), float(j) / float(R));
        }
    }
    const int bottomRim = R * (A + 1);
    const int bottomCentre = R * (A + 2);
    const int topRim = bottomCentre + 1;
    const int topCentre = R * (A + 3) + 1;
    if (!open) {
        for (int j = 0; j < R; ++j) {
            writer.position(bottomRim + j, built.vertices->Position3(j));
            writer.copyUV(bottomRim + j, j);
            writer.normal(bottomRim + j, Vec3(0.0f, 0.0f, -1.0f));
        }
        writer.position(bottomCentre, Vec3(0.0f, 0.0f, -h / 2.0f));
        writer.normal(bottomCentre, Vec3(0.0f, 0.0f, -1.0f));
        // Takes the coordinates of the last rim vertex, so the rim has to be filled first.
        writer.copyUV(bottomCentre, bottomCentre - 1);
        for (int j = 0; j < R; ++j) {
            writer.position(topRim + j, built.vertices->Position3(R * A + j));
            writer.copyUV(topRim + j, R * A + j);
            writer.normal(topRim + j, Vec3(0.0f, 0.0f, 1.0f));
        }
        writer.position(topCentre, Vec3(0.0f, 0.0f, h / 2.0f));
        writer.normal(topCentre, Vec3(0.0f, 0.0f, 1.0f));
        writer.copyUV(topCentre, topCentre - 1);
    }

    TriangleWriter tri(built.indices->getData());
    for (int k = 0; k < A; ++k) {
        for (int j = 0; j < R; ++j) {
            const int i0 = k * R + j;
            const int i1 = k * R + (j + 1) % R;
            tri(i0, i1, i1 + R);
            tri(i0, i1 + R, i0 + R);
        }
    }
    if (!open) {
        for (int j = 0; j < R; ++j)
            tri(bottomCentre, bottomRim + (j + 1) % R, bottomRim + j);
        for (int j = 0; j < R; ++j)
            tri(topCentre, topRim + j, topRim + (j + 1) % R);
    }

    TransformData(built.vertices.get());
    return makeGeometry(built, false);
}

// The apex is stored R times, in vertices R to 2R - 1, because each side column has its own normal
// and v there. The base repeats the lower ring for its downward normals.
oxGeometry* oxStandardMesh::Cone(int radial, float r, float h)
{
    const int R = std::max(radial, 3);
    const int baseRim = 2 * R;
    const int baseCentre = 3 * R;
    // 3R + 1 vertices carry the cone; the buffer keeps one more, zero vertex
    // for layout compatibility. The index buffer holds exactly the side and
    // the base: a top fan would name vertices the cone does not have.
    BuiltBuffers built = allocate(mLayout, 3 * R + 2, 9 * R);
    StandardVertexWriter writer(*built.vertices);
    for (int j = 0; j < R; ++j) {
        const float theta = kTwoPi * float(j) / float(R);
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        writer.vertex(j, Vec3(r * c, r * s, -h / 2.0f), Vec3(c, s, 0.0f), 0.0f, float(j) / float(R));
        writer.vertex(R + j, Vec3(0.0f, 0.0f, h / 2.0f), Vec3(c, s, 0.0f), 0.5f, float(j) / float(R));
    }
    for (int j = 0; j < R; ++j) {
        writer.position(baseRim + j, built.vertices->Position3(j));
        writer.copyUV(baseRim + j, j);
        writer.normal(baseRim + j, Vec3(0.0f, 0.0f, -1.0f));
    }
    writer.position(baseCentre, Vec3(0.0f, 0.0f, -h / 2.0f));
    writer.normal(baseCentre, Vec3(0.0f, 0.0f, -1.0f));
    writer.copyUV(baseCentre, baseCentre - 1);

    TriangleWriter tri(built.indices->getData());
    for (int j = 0; j < R; ++j) {
        const int jn = (j + 1) % R;
        tri(j, jn, R + jn);
        // R + jn and R + j both lie at the apex, so this triangle has no area. It still counts
        // among the 9R indices allocated: 6R for the side and 3R for the base.
        tri(j, R + jn, R + j);
    }
    for (int j = 0; j < R; ++j)
        tri(baseCentre, baseRim + (j + 1) % R, baseRim + j);

    TransformData(built.vertices.get());
    return makeGeometry(built, false);
}

// Stores the centre and then R spokes of S - 1 vertices. S = 3 and R = 6 give 13 vertices and 54
// indices: 6 triangles round the centre and 12 in the ring outside them. The counts are used as
// given, and S must be at least 2.
oxGeometry* oxStandardMesh::Disk(int shells, int radial, float r)
{
    const int S = shells;
    const int R = radial;
    BuiltBuffers built = allocate(mLayout, R * (S - 1) + 1, R * (6 * S - 9));
    StandardVertexWriter writer(*built.vertices);
    const Vec3 up(0.0f, 0.0f, 1.0f);
    writer.vertex(0, Vec3(0.0f, 0.0f, 0.0f), up, 0.5f, 0.5f);
    // The spokes follow one another from index 1: with S = 3, at(0, 1) is 1, at(0, 2) is 2 and
    // at(1, 1) is 3.
    auto at = [S](int m, int s) { return 1 + m * (S - 1) + (s - 1); };
    for (int m = 0; m < R; ++m) {
        const float angle = kTwoPi * float(m) / float(R);
        const float c = std::cos(angle);
        const float sn = std::sin(angle);
        for (int s = 1; s <= S - 1; ++s) {
            const float t = float(s) / float(S - 1);
            writer.vertex(at(m, s), Vec3(r * t * c, r * t * sn, 0.0f), up, (t * c + 1.0f) / 2.0f,
                          (t * sn + 1.0f) / 2.0f);
        }
    }
    TriangleWriter tri(built.indices->getData());
    for (int m = 0; m < R; ++m) {
        // R is added before the modulo because m - 1 is negative for the first spoke and C++ would
        // keep the sign.
        const int p = (m + R - 1) % R;
        tri(0, at(p, 1), at(m, 1));
        for (int s = 1; s <= S - 2; ++s) {
            tri(at(p, s), at(p, s + 1), at(m, s + 1));
            tri(at(p, s), at(m, s + 1), at(m, s));
        }
    }
    TransformData(built.vertices.get());
    return makeGeometry(built, true);
}

// x and y are half sizes: three samples along x sit at -x, 0 and x. Both counts must be at least
// 2, as a single sample would divide zero by zero.
oxGeometry* oxStandardMesh::Rectangle(int xSamples, int ySamples, float x, float y)
{
    BuiltBuffers built = allocate(mLayout, xSamples * ySamples, 6 * (xSamples - 1) * (ySamples - 1));
    StandardVertexWriter writer(*built.vertices);
    for (int j = 0; j < ySamples; ++j) {
        for (int i = 0; i < xSamples; ++i) {
            const float u = float(i) / float(xSamples - 1);
            const float v = float(j) / float(ySamples - 1);
            writer.vertex(i + xSamples * j, Vec3((2.0f * u - 1.0f) * x, (2.0f * v - 1.0f) * y, 0.0f),
                          Vec3(0.0f, 0.0f, 1.0f), u, v);
        }
    }
    TriangleWriter tri(built.indices->getData());
    for (int j = 0; j + 1 < ySamples; ++j) {
        for (int i = 0; i + 1 < xSamples; ++i) {
            const int i0 = i + xSamples * j;
            const int i1 = i0 + xSamples;
            tri(i0, i0 + 1, i1 + 1);
            tri(i0, i1 + 1, i1);
        }
    }
    TransformData(built.vertices.get());
    return makeGeometry(built, true);
}

// Stores M + 1 rows of R + 1 vertices. The last row and the last column repeat the first, so that
// a texture coordinate can reach 1 on one side of a seam and start from 0 on the other. M = 4 and
// R = 3 give 20 vertices.
oxGeometry* oxStandardMesh::Torus(int circle, int radial, float ringRadius, float tubeRadius)
{
    const int M = circle;
    const int R = radial;
    const float sign = mInside ? -1.0f : 1.0f;
    BuiltBuffers built = allocate(mLayout, (M + 1) * (R + 1), 6 * M * R);
    oxVertexBuffer& vb = *built.vertices;
    StandardVertexWriter writer(vb);
    const oxAttributes& layout = vb.GetAttributes();
    for (int c = 0; c < M; ++c) {
        const float t = float(c) / float(M);
        const Vec3 d(std::cos(kTwoPi * t), std::sin(kTwoPi * t), 0.0f);
        for (int k = 0; k < R; ++k) {
            const float s = float(k) / float(R);
            const Vec3 n = d * std::cos(kTwoPi * s) + Vec3(0.0f, 0.0f, 1.0f) * std::sin(kTwoPi * s);
            writer.vertex(c * (R + 1) + k, d * ringRadius + n * tubeRadius, n * sign, s, t);
        }
        // Copied, not computed: the sine of 2 pi in floats is not exactly zero, and the seam would
        // open by that error.
        writer.copy(c * (R + 1) + R, c * (R + 1));
        writer.uv(c * (R + 1) + R, 1.0f, t);
    }
    // The repeated row takes its first coordinate from the vertices of row 0, read from the first
    // set that has any floats. Without such a set the value does not matter, as uv then writes
    // nothing.
    int firstSet = -1;
    for (int set = 0; set < layout.GetMaxTCoords() && firstSet < 0; ++set)
        if (layout.GetTCoordChannels(set) > 0)
            firstSet = set;
    for (int k = 0; k <= R; ++k) {
        const int target = M * (R + 1) + k;
        writer.copy(target, k);
        writer.uv(target, firstSet >= 0 ? vb.TCoordTuple(firstSet, k)[0] : 0.0f, 1.0f);
    }
    TriangleWriter tri(built.indices->getData());
    for (int c = 0; c < M; ++c) {
        for (int k = 0; k < R; ++k) {
            const int a0 = c * (R + 1) + k;
            const int a1 = a0 + 1;
            const int b0 = a0 + R + 1;
            const int b1 = b0 + 1;
            if (mInside) {
                tri(a0, a1, b0);
                tri(a1, b1, b0);
            } else {
                tri(a0, b0, a1);
                tri(a1, b0, b1);
            }
        }
    }
    TransformData(built.vertices.get());
    // The torus keeps the bound of its vertex data, as the geometry computed it.
    return makeGeometry(built, true);
}

// On the unit sphere around the origin a position is also its own unit normal. This holds only
// before TransformData moves the vertices.
void oxStandardMesh::CreatePlatonicNormals(oxVertexBuffer* buffer) const
{
    if (buffer->GetAttributes().GetNormalChannels() < 3)
        return;
    for (int i = 0; i < buffer->GetVertexQuantity(); ++i)
        buffer->Normal3(i) = buffer->Position3(i);
}

void oxStandardMesh::CreatePlatonicUVs(oxVertexBuffer* buffer) const
{
    StandardVertexWriter writer(*buffer);
    for (int i = 0; i < buffer->GetVertexQuantity(); ++i) {
        const Vec3 p = buffer->Position3(i);
        // The angle round z as a fraction of a turn: +x gives 0.5 and +y gives 0.75. At a pole
        // there is no angle to measure, so the middle is used.
        const float u = std::fabs(p.Z()) < 1.0f ? (std::atan2(p.Y(), p.X()) / kPi + 1.0f) / 2.0f : 0.5f;
        // v runs from 0 at z = 1 through 0.5 at z = 0 to 1 at z = -1. The clamp keeps acos inside
        // its domain, and the poles are set exactly below.
        float v = std::acos(std::clamp(p.Z(), -1.0f, 1.0f)) / kPi;
        if (p.Z() <= -1.0f)
            v = 1.0f;
        else if (p.Z() >= 1.0f)
            v = 0.0f;
        writer.uv(i, u, v);
    }
}

// Expects vertices on the unit sphere, since normals and texture coordinates are both read off the
// positions, and triangles counter-clockwise from outside, which mInside then reverses.
oxGeometry* oxStandardMesh::Platonic(const float (*positions)[3], int vertexCount, const int (*triangles)[3],
                                     int triangleCount)
{
    BuiltBuffers built = allocate(mLayout, vertexCount, 3 * triangleCount);
    for (int i = 0; i < vertexCount; ++i)
        built.vertices->Position3(i) = Vec3(positions[i][0], positions[i][1], positions[i][2]);
    CreatePlatonicNormals(built.vertices.get());
    CreatePlatonicUVs(built.vertices.get());
    int* indices = built.indices->getData();
    for (int t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            indices[3 * t + k] = triangles[t][k];
    if (mInside)
        ReverseTriangleOrder(triangleCount, indices);
    TransformData(built.vertices.get());
    return makeGeometry(built, true);
}

oxGeometry* oxStandardMesh::Tetrahedron()
{
    // The three lower corners lie 2 * sqrt(2) / 3 from the z axis at height -1/3, and 8/9 + 1/9 =
    // 1 puts them on the unit sphere.
    const float s2 = std::sqrt(2.0f);
    const float s6 = std::sqrt(6.0f);
    const float positions[4][3] = {{0.0f, 0.0f, 1.0f},
                                   {2.0f * s2 / 3.0f, 0.0f, -1.0f / 3.0f},
                                   {-s2 / 3.0f, s6 / 3.0f, -1.0f / 3.0f},
                                   {-s2 / 3.0f, -s6 / 3.0f, -1.0f / 3.0f}};
    static const int kTriangles[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    return Platonic(positions, 4, kTriangles, 4);
}

oxGeometry* oxStandardMesh::Hexahedron()
{
    // 3 * s * s = 1 puts the corners on the unit sphere, so half a side is about 0.577. Unlike in
    // Box, the faces share eight vertices.
    const float s = std::sqrt(1.0f / 3.0f);
    const float positions[8][3] = {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},
                                   {-s, -s, s},  {s, -s, s},  {s, s, s},  {-s, s, s}};
    static const int kTriangles[12][3] = {{0, 3, 2}, {0, 2, 1}, {0, 1, 5}, {0, 5, 4}, {0, 4, 7}, {0, 7, 3},
                                          {6, 5, 1}, {6, 1, 2}, {6, 2, 3}, {6, 3, 7}, {6, 7, 4}, {6, 4, 5}};
    return Platonic(positions, 8, kTriangles, 12);
}

oxGeometry* oxStandardMesh::Octahedron()
{
    static const float kPositions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const int kTriangles[8][3] = {{4, 0, 2}, {4, 2, 1}, {4, 1, 3}, {4, 3, 0},
                                         {5, 2, 0}, {5, 1, 2}, {5, 3, 1}, {5, 0, 3}};
    return Platonic(kPositions, 6, kTriangles, 8);
}

oxGeometry* oxStandardMesh::Dodecahedron()
{
    // Eight vertices are cube corners made of a, the other twelve use b and c. As 3 * a * a = 1
    // and b * b + c * c = 1, all twenty lie on the unit sphere.
    const float a = 1.0f / std::sqrt(3.0f);
    const float b = std::sqrt((3.0f - std::sqrt(5.0f)) / 6.0f);
    const float c = std::sqrt((3.0f + std::sqrt(5.0f)) / 6.0f);
    const float positions[20][3] = {{a, a, a},   {a, a, -a},  {a, -a, a},  {a, -a, -a},  {-a, a, a},
                                    {-a, a, -a}, {-a, -a, a}, {-a, -a, -a}, {b, c, 0},   {-b, c, 0},
                                    {b, -c, 0},  {-b, -c, 0}, {c, 0, b},   {c, 0, -b},   {-c, 0, b},
                                    {-c, 0, -b}, {0, b, c},   {0, -b, c},  {0, b, -c},   {0, -b, -c}};
    // Twelve pentagons cut into fans of three triangles: the first three start at vertex 0 and
    // cover the pentagon 0, 8, 9, 4, 16.
    static const int kTriangles[36][3] = {
        {0, 8, 9},    {0, 9, 4},    {0, 4, 16},   {0, 12, 13},  {0, 13, 1},   {0, 1, 8},   {0, 16, 17},
        {0, 17, 2},   {0, 2, 12},   {8, 1, 18},   {8, 18, 5},   {8, 5, 9},    {12, 2, 10}, {12, 10, 3},
        {12, 3, 13},  {16, 4, 14},  {16, 14, 6},  {16, 6, 17},  {9, 5, 15},   {9, 15, 14}, {9, 14, 4},
        {6, 11, 10},  {6, 10, 2},   {6, 2, 17},   {3, 19, 18},  {3, 18, 1},   {3, 1, 13},  {7, 15, 5},
        {7, 5, 18},   {7, 18, 19},  {7, 11, 6},   {7, 6, 14},   {7, 14, 15},  {7, 19, 3},  {7, 3, 10},
        {7, 10, 11}};
    return Platonic(positions, 20, kTriangles, 36);
}

} // namespace ox
