/*
 * Fills the normals, tangents and bitangents of a vertex buffer from the triangles that use its
 * vertices, and hands out single triangles in model or world space. The Generate methods may first
 * swap in a wider buffer and then call the Update methods, which write only to channels the layout
 * already has. Vertex data is reached through a short-lived oxVertexView, triangles mostly through
 * forEachTriangle. Tangents are built against the stored normals, so those must be up to date
 * before UpdateModelTangentSpace runs.
 */
#include "scenegraph/geometry/oxTriangles.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/detail/oxVertexView.h"
#include "scenegraph/math/oxPCABuilder.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <cmath>
#include <vector>

namespace ox {

OX_IMPLEMENT_RTTI(oxTriangles, "oxCore.oxTriangles", oxBaseGeometry)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxTriangles)

using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;
using detail::normalisedOrZero;
using detail::oxVertexView;

namespace {

// One threshold serves edge lengths, texture-coordinate differences and determinants alike, so
// very small geometry is sooner treated as degenerate.
constexpr float kTolerance = Wm4::Math<float>::ZERO_TOLERANCE;

// A copy of the buffer in a layout with 3 components for every listed
// channel it lacks; null when nothing is missing.
oxVertexBuffer* widenedBuffer(const oxVertexBuffer& buffer, std::initializer_list<oxAttributes::Channel> channels)
{
    oxAttributes layout = buffer.GetAttributes();
    bool added = false;
    for (oxAttributes::Channel channel : channels) {
        // A channel that exists with fewer than 3 components counts as present and keeps its
        // width.
        if (layout.GetChannels(channel) < 1) {
            layout.SetChannels(channel, 0, 3);
            added = true;
        }
    }
    // Null tells the caller to go on with the buffer it has; otherwise it receives a new buffer
    // not yet attached to the geometry.
    if (!added)
        return nullptr;
    auto* widened = new oxVertexBuffer(layout, buffer.GetVertexQuantity());
    for (int i = 0; i < buffer.GetVertexQuantity(); ++i)
        widened->copyVertex(&buffer, i, i);
    return widened;
}

} // namespace

// Corners are written one by one, so after a failure on the third index the first two have already
// changed; use the triangle only when this returns true.
bool oxTriangles::GetModelTriangle(int index, Wm4::Triangle3<float>& triangle) const
{
    int v[3];
    if (!GetTriangle(index, v[0], v[1], v[2]))
        return false;
    const oxVertexView view(getVertexBuffer());
    if (!view.valid())
        return false;
    for (int k = 0; k < 3; ++k) {
        // The cast folds both bounds into one test: -1 becomes 4294967295 and fails like an index
        // past the end.
        if (unsigned(v[k]) >= unsigned(view.count()))
            return false;
        triangle.V[k] = view.position(v[k]);
    }
    return true;
}

bool oxTriangles::GetWorldTriangle(int index, Wm4::Triangle3<float>& triangle) const
{
    if (!GetModelTriangle(index, triangle))
        return false;
    for (Vec3& corner : triangle.V)
        corner = getWorldTransform().ApplyForward(corner, true);
    return true;
}

Wm4::Box3<float> oxTriangles::ComputePCA() const
{
    oxPCABuilder builder;
    oxGenericTransformation<float> identity;
    // With the identity the result stays in model space.
    identity.MakeIdentity();
    builder.addGeometry(this, identity);
    Vec3 centre, axes[3], values;
    builder.computePCA(centre, axes[0], axes[1], axes[2], values);
    // The box extents carry the eigenvalues, not half-lengths, so the box need not enclose the
    // triangles.
    const float extents[3] = {values.X(), values.Y(), values.Z()};
    return Wm4::Box3<float>(centre, axes, extents);
}

void oxTriangles::GenerateNormals()
{
    if (!getVertexBuffer())
        return;
    if (oxVertexBuffer* widened = widenedBuffer(*getVertexBuffer(), {oxAttributes::CH_NORMAL}))
        setVertexBuffer(widened);
    UpdateModelNormals();
}

bool oxTriangles::GenerateTangents(int set)
{
    const oxVertexBuffer* buffer = getVertexBuffer();
    if (!buffer || set < 0 || set >= buffer->GetAttributes().GetMaxTCoords() ||
        buffer->GetAttributes().GetTCoordChannels(set) < 1)
        return false;
    if (oxVertexBuffer* widened =
            widenedBuffer(*buffer, {oxAttributes::CH_NORMAL, oxAttributes::CH_TANGENT, oxAttributes::CH_BITANGENT}))
        setVertexBuffer(widened);
    // Normals come first because the tangent pass removes their component from the tangents. The
    // set was checked as non-negative, so it selects the texture-coordinate path as a mode.
    UpdateModelNormals();
    UpdateModelTangentSpace(set);
    return true;
}

// The buffer itself is the accumulator: normals are cleared, face normals are summed into them,
// and the sums are then normalised. A vertex that no valid triangle uses ends with a zero normal.
void oxTriangles::UpdateModelNormals()
{
    oxVertexView view(getVertexBuffer());
    if (!view.valid() || !view.hasNormal())
        return;
    const int count = view.count();
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
        view.setNormal(i, zero);
    forEachTriangle(count, [&view](int a, int b, int c) {
        const Vec3 p0 = view.position(a);
        // Left unscaled on purpose of the weighting: the length is twice the triangle's area, so
        // perpendicular edges of 2 and 3 add a vector of length 6.
        const Vec3 face = (view.position(b) - p0).Cross(view.position(c) - p0);
        view.setNormal(a, view.normal(a) + face);
        view.setNormal(b, view.normal(b) + face);
        view.setNormal(c, view.normal(c) + face);
    });
    for (int i = 0; i < count; ++i)
        view.setNormal(i, normalisedOrZero(view.normal(i)));
}

// Solves d1 = T * du1 + B * dv1 and d2 = T * du2 + B * dv2 for T. For d1 = (0,1,0) with (du1, dv1)
// = (0,1) and d2 = (1,0,0) with (du2, dv2) = (1,0), det is 1 and T is (1,0,0). The result is not
// normalised.
Vec3 oxTriangles::ComputeTangent(const Vec3& p0, const Vec2& uv0, const Vec3& p1, const Vec2& uv1, const Vec3& p2,
                                 const Vec2& uv2)
{
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    const Vec3 d1 = p1 - p0;
    const Vec3 d2 = p2 - p0;
    if (d1.Length() < kTolerance || d2.Length() < kTolerance)
        return zero;
    const float du1 = uv1.X() - uv0.X();
    const float dv1 = uv1.Y() - uv0.Y();
    // With dv1 near zero the first edge alone determines T, and the second edge's coordinates are
    // not read: d1 = (2,0,0) with du1 = 1 gives (2,0,0).
    if (std::fabs(dv1) < kTolerance)
        return std::fabs(du1) < kTolerance ? zero : d1 / du1;
    const float du2 = uv2.X() - uv0.X();
    const float dv2 = uv2.Y() - uv0.Y();
    const float det = dv1 * du2 - dv2 * du1;
    if (std::fabs(det) < kTolerance)
        return zero;
    return (d2 * dv1 - d1 * dv2) / det;
}

void oxTriangles::UpdateModelTangentSpace(int mode)
{
    if (mode < -1)
        return;
    if (mode == -1)
        computeTangentsFromGeometry();
    else
        computeTangentsFromCoordinates(mode);
}

void oxTriangles::computeTangentsFromCoordinates(int set)
{
    oxVertexView view(getVertexBuffer(), set);
    // A set the layout lacks gives no tangents (GenerateTangents refuses it).
    if (!view.valid() || !view.hasTangentFrame() || !view.hasTCoord())
        return;
    const int count = view.count();
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    // Zero also marks a vertex as still open, so tangents left from an earlier run must be cleared
    // first.
    for (int i = 0; i < count; ++i)
        view.setTangent(i, zero);
    // First visit wins; a visit that yields zero leaves the vertex open.
    forEachTriangle(count, [&view, &zero](int a, int b, int c) {
        const int q[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            if (view.tangent(q[i]) != zero)
                continue;
            // Next and previous corner in triangle order: corner 0 takes 1 and 2, corner 1 takes 2
            // and 0, corner 2 takes 0 and 1.
            const int n = q[(i + 1) % 3];
            const int p = q[i == 0 ? 2 : i - 1];
            view.setTangent(q[i], ComputeTangent(view.position(q[i]), view.tcoord(q[i]), view.position(n),
                                                 view.tcoord(n), view.position(p), view.tcoord(p)));
        }
    });
    for (int i = 0; i < count; ++i) {
        const Vec3 normal = view.normal(i);
        Vec3 tangent = view.tangent(i);
        // Removes the part along the normal: normal (0,0,1) and tangent (1,0,1) give (1,0,0), and
        // the bitangent becomes (0,1,0). A tangent parallel to the normal leaves both zero.
        tangent = normalisedOrZero(tangent - normal * normal.Dot(tangent));
        view.setTangent(i, tangent);
        view.setBitangent(i, normalisedOrZero(normal.Cross(tangent)));
    }
}

namespace {

// The matrix a * b^T: applied to a vector x it gives a scaled by b.Dot(x).
Wm4::Matrix3<float> outer(const Vec3& a, const Vec3& b)
{
    return Wm4::Matrix3<float>(a.X() * b.X(), a.X() * b.Y(), a.X() * b.Z(), a.Y() * b.X(), a.Y() * b.Y(), a.Y() * b.Z(),
                               a.Z() * b.X(), a.Z() * b.Y(), a.Z() * b.Z());
}

// Zero below the tolerance.
Wm4::Matrix3<float> cofactorInverse(const Wm4::Matrix3<float>& m)
{
    // The cofactors are stored already transposed, so the determinant below can reuse the first
    // column of the result.
    Wm4::Matrix3<float> inverse;
    inverse[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    inverse[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    inverse[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    inverse[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    inverse[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    inverse[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    inverse[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    inverse[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    inverse[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const float det = m[0][0] * inverse[0][0] + m[0][1] * inverse[1][0] + m[0][2] * inverse[2][0];
    if (det < kTolerance)
        return Wm4::Matrix3<float>(true);
    return inverse * (1.0f / det);
}

// Unit eigenvector of the 2x2 matrix s for eigenvalue k, expressed in the basis u, v. Either
// matrix row yields a candidate, and the longer one is the better conditioned. For s = diag(1,3)
// and k = 1, w0 is (0,0) and w1 is (-2,0), so the result is -u. Where both curvatures are equal,
// as on a plane, both candidates vanish and the result is zero.
Vec3 principalDirection(float s00, float s01, float s10, float s11, float k, const Vec3& u, const Vec3& v)
{
    Vec2 w0(s01, k - s00);
    Vec2 w1(k - s11, s10);
    Vec2 w = w0.SquaredLength() >= w1.SquaredLength() ? w0 : w1;
    const float length = w.Length();
    // Written as a negation so that a NaN length also returns zero.
    if (!(length > kTolerance))
        return Vec3(0.0f, 0.0f, 0.0f);
    w /= length;
    return u * w.X() + v * w.Y();
}

} // namespace

// Estimates at each vertex the matrix dn that best maps steps in the tangent plane to changes of
// the normal, in the least-squares sense. Its two principal directions become tangent and
// bitangent.
void oxTriangles::computeTangentsFromGeometry()
{
    oxVertexView view(getVertexBuffer());
    if (!view.valid() || !view.hasTangentFrame())
        return;
    const int count = view.count();
    std::vector<Wm4::Matrix3<float>> a(size_t(count), Wm4::Matrix3<float>(true));
    std::vector<Wm4::Matrix3<float>> b(size_t(count), Wm4::Matrix3<float>(true));
    forEachTriangle(count, [&](int i0, int i1, int i2) {
        const int q[3] = {i0, i1, i2};
        for (int corner = 0; corner < 3; ++corner) {
            const int at = q[corner];
            const Vec3 p = view.position(at);
            const Vec3 n = view.normal(at);
            for (int other : {q[(corner + 1) % 3], q[(corner + 2) % 3]}) {
                const Vec3 e = view.position(other) - p;
                const Vec3 w = e - n * e.Dot(n);
                const Vec3 d = view.normal(other) - n;
                a[size_t(at)] += outer(w, w);
                b[size_t(at)] += outer(d, w);
            }
        }
    });
    for (int i = 0; i < count; ++i) {
        const Vec3 n = view.normal(i);
        // The projected edges have no component along n, so outer(n, n) fills that direction and
        // makes the sum invertible. An edge shared by two triangles is added twice, hence the
        // halves.
        const Wm4::Matrix3<float> dn = (b[size_t(i)] * 0.5f) * cofactorInverse(a[size_t(i)] * 0.5f + outer(n, n));
        Vec3 u;
        // Choosing by the larger component keeps the divisor away from zero: for a unit normal the
        // value under the root is at least 0.5.
        if (std::fabs(n.X()) >= std::fabs(n.Y()))
            u = Vec3(-n.Z(), 0.0f, n.X()) / std::sqrt(n.X() * n.X() + n.Z() * n.Z());
        else
            u = Vec3(0.0f, n.Z(), -n.Y()) / std::sqrt(n.Y() * n.Y() + n.Z() * n.Z());
        const Vec3 v = n.Cross(u);
        const float s00 = u.Dot(dn * u);
        const float s11 = v.Dot(dn * v);
        // The estimate need not be symmetric; averaging the mixed terms makes it so, which gives
        // real eigenvalues.
        const float s01 = 0.5f * (u.Dot(dn * v) + v.Dot(dn * u));
        const float trace = s00 + s11;
        const float det = s00 * s11 - s01 * s01;
        // The absolute value only matters when rounding pushes the discriminant below zero. For
        // s00 = 1, s11 = 3 and s01 = 0, r is 2 and the eigenvalues are 1 for the tangent and 3 for
        // the bitangent.
        const float r = std::sqrt(std::fabs(trace * trace - 4.0f * det));
        view.setTangent(i, principalDirection(s00, s01, s01, s11, 0.5f * (trace - r), u, v));
        view.setBitangent(i, principalDirection(s00, s01, s01, s11, 0.5f * (trace + r), u, v));
    }
}

void oxTriangles::UpdateModelInvert(int)
{
    oxVertexView view(getVertexBuffer(), 0);
    if (!view.valid() || !view.hasTangentFrame() || !view.hasTCoord())
        return;
    const int count = view.count();
    // The first triangle of every vertex in one pass over the triangles; a
    // vertex no triangle uses keeps -1 and is left alone.
    std::vector<int> first(size_t(count) * 3, -1);
    forEachTriangle(count, [&first](int a, int b, int c) {
        for (int v : {a, b, c}) {
            int* slot = &first[size_t(v) * 3];
            // Visited indices are never negative, so slot[0] alone tells whether the vertex
            // already has its triangle.
            if (slot[0] < 0) {
                slot[0] = a;
                slot[1] = b;
                slot[2] = c;
            }
        }
    });
    for (int i = 0; i < count; ++i) {
        const int* triangle = &first[size_t(i) * 3];
        if (triangle[0] < 0)
            continue;
        // Only positions and texture coordinates are read in this loop, so frames written for
        // earlier vertices do not affect later ones.
        const Vec3 pa = view.position(triangle[0]), pb = view.position(triangle[1]), pc = view.position(triangle[2]);
        const Vec2 ta = view.tcoord(triangle[0]), tb = view.tcoord(triangle[1]), tc = view.tcoord(triangle[2]);
        const float a1 = ta.X() - tc.X(), b1 = ta.Y() - tc.Y();
        const float a2 = tb.X() - tc.X(), b2 = tb.Y() - tc.Y();
        const float d = a1 * b2 - a2 * b1;
        // d is twice the signed area in texture space: (1,0), (0,1), (0,0) give 1, and swapping
        // the first two gives -1. Near-zero and negative areas leave the vertex as it was.
        if (d <= 0.0001f)
            continue;
        const Vec3 ea = pa - pc, eb = pb - pc;
        const Vec3 t = (ea * b2 - eb * b1) / d;
        const Vec3 bt = (eb * a1 - ea * a2) / d;
        const Vec3 n = t.Cross(bt);
        view.setTangent(i,
                        normalisedOrZero(Vec3(n.Z() * bt.Y() - n.Y() * bt.Z(), n.Z() * t.Y() - n.Y() * t.Z(), n.X())));
        view.setBitangent(i, normalisedOrZero(Vec3(bt.X() * n.Z() - bt.Z() * n.X(), n.Z() * t.X() - n.X() * t.Z(),
                                                   t.X() * bt.Z() - t.Z() * bt.X())));
        view.setNormal(i,
                       normalisedOrZero(Vec3(n.Y() * bt.X() - n.X() * bt.Y(), n.Y() * t.X() - n.X() * t.Y(), n.Z())));
    }
}

// Streaming: no field of its own.

void oxTriangles::Save(oxBaseStream& stream) const
{
    oxBaseGeometry::Save(stream);
    oxTrianglesSave(stream);
}

// Must add up the same two parts that Save writes; an override of one hook needs a matching
// override of the other.
int64_t oxTriangles::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxBaseGeometry::GetDiskUsed(stream) + oxTrianglesGetDiskUsed(stream);
}

bool oxTriangles::Register(oxBaseStream& stream) const
{
    return oxBaseGeometry::Register(stream) && oxTrianglesRegister(stream);
}

bool oxTriangles::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxBaseGeometry::Equals(other);
}

// The class is abstract and cannot create a target, so a null target is refused; a concrete
// subclass has to supply the object first.
bool oxTriangles::Clone(oxRttiInterface*& target) const
{
    return target && target->IsDerived(TYPE) && oxBaseGeometry::Clone(target);
}

} // namespace ox
