/*
 * Computes derived tables of one mesh on demand and keeps them: edges with their neighbours,
 * valencies, triangle and vertex normals, and principal curvatures. Each accessor tests its
 * table's flag and runs the matching compute method on the first request; later requests return
 * the stored table, which still describes the mesh as it was then. Valencies are read off the edge
 * table and curvatures start from the vertex normals, so one request can fill two tables. The
 * object holds a counted reference on the mesh for as long as it points to it.
 */
#include "meshlib/core/oxMeshProperties.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshRandom.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

// Every table is sized by the vertex count and filled through the corners:
// a mesh with a corner past its vertices gets empty tables.
constexpr const char* kOperation = "Mesh properties";

} // namespace

// A null mesh can be held, copied and released, but every compute method dereferences the pointer,
// so asking for a table needs a real mesh.
oxMeshProperties::oxMeshProperties(const oxTriMesh* mesh) : mMesh(mesh)
{
    if (mMesh)
        mMesh->IncrementReferences();
}

// The tables come across together with their flags, so whatever was already computed is not
// computed again. The copy takes its own reference because its destructor gives one back.
oxMeshProperties::oxMeshProperties(const oxMeshProperties& other)
    : mMesh(other.mMesh), mEdgeProperty(other.mEdgeProperty),
      mVertexNormalsProperty(other.mVertexNormalsProperty), mVertexValencyProperty(other.mVertexValencyProperty),
      mTriangleNormalsProperty(other.mTriangleNormalsProperty), mCurvatureProperty(other.mCurvatureProperty)
{
    if (mMesh)
        mMesh->IncrementReferences();
}

oxMeshProperties& oxMeshProperties::operator=(const oxMeshProperties& other)
{
    if (this == &other)
        return *this;
    // Taking the new reference before dropping the old one keeps the count from dipping when both
    // objects hold the same mesh.
    if (other.mMesh)
        other.mMesh->IncrementReferences();
    if (mMesh)
        mMesh->DecrementReferences();
    mMesh = other.mMesh;
    mEdgeProperty = other.mEdgeProperty;
    mVertexNormalsProperty = other.mVertexNormalsProperty;
    mVertexValencyProperty = other.mVertexValencyProperty;
    mTriangleNormalsProperty = other.mTriangleNormalsProperty;
    mCurvatureProperty = other.mCurvatureProperty;
    return *this;
}

oxMeshProperties::~oxMeshProperties()
{
    if (mMesh)
        mMesh->DecrementReferences();
}

// Hands out the member itself: the reference is good only while this object lives, and a write
// through it changes what later callers see.
tEdgeProperty& oxMeshProperties::edgesImplemented()
{
    if (!mEdgeProperty.built)
        computeEdgesImplemented();
    return mEdgeProperty;
}

tGenericProperty<Vec3>& oxMeshProperties::vertexNormalsImplemented()
{
    if (!mVertexNormalsProperty.computed)
        computeVertexNormalsImplemented();
    return mVertexNormalsProperty;
}

tGenericProperty<unsigned int>& oxMeshProperties::vertexValencyImplemented()
{
    if (!mVertexValencyProperty.computed)
        computeVertexValencyImplemented();
    return mVertexValencyProperty;
}

tGenericProperty<Vec3>& oxMeshProperties::triangleNormalsImplemented()
{
    if (!mTriangleNormalsProperty.computed)
        computeTriangleNormalsImplemented();
    return mTriangleNormalsProperty;
}

tGenericProperty<tCurvature>& oxMeshProperties::curvatureImplemented()
{
    if (!mCurvatureProperty.computed)
        computeCurvatureImplemented();
    return mCurvatureProperty;
}

// Works in three passes: number the distinct edges and count them per vertex, size and fill the
// lists, then link triangles and edges. Triangles (0,1,2) and (2,1,3) give edges 0-1, 1-2, 0-2,
// 1-3, 2-3 numbered 0 to 4; edge 1 ends with t0 = 0 and t1 = 1, the others keep kNoTriangle in t1.
void oxMeshProperties::computeEdgesImplemented()
{
    if (detail::refusesMeshInput(*mMesh, kOperation)) {
        // A refused mesh still counts as built, so callers get empty tables and the check is not
        // repeated on every request.
        mEdgeProperty = tEdgeProperty{};
        mEdgeProperty.built = true;
        return;
    }
    const int triangles = detail::triangleCount(*mMesh);
    const int vertices = detail::vertexCount(*mMesh);
    tEdgeProperty& table = mEdgeProperty;
    table.triangleEdges.assign(size_t(triangles), {0u, 0u, 0u});
    table.vertexEdges.assign(static_cast<size_t>(vertices), {});

    std::map<std::pair<uint32_t, uint32_t>, uint32_t> indexOf;
    std::vector<uint32_t> count(static_cast<size_t>(vertices), 0u);
    // The smaller index goes first, so both directions of an edge, as two neighbouring triangles
    // walk it, find the same key.
    auto pairOf = [](uint32_t a, uint32_t b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); };
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mMesh, t);
        for (int side = 0; side < 3; ++side) {
            const uint32_t a = c[side];
            const uint32_t b = c[(side + 1) % 3];
            // The map's size before the insertion is the next free number, so edges are numbered
            // densely in the order they are first met. A known pair keeps its number and is not
            // counted again.
            if (indexOf.emplace(pairOf(a, b), uint32_t(indexOf.size())).second) {
                // A loop edge counts twice for its one vertex.
                ++count[a];
                ++count[b];
            }
        }
    }
    for (int v = 0; v < vertices; ++v)
        table.vertexEdges[size_t(v)].resize(count[size_t(v)]);
    table.edges.assign(indexOf.size(), tEdge{});
    // Filled from the end in increasing pair order: each vertex's list is
    // ordered by the other vertex's index, largest first.
    for (const auto& [pair, e] : indexOf) {
        table.edges[e] = tEdge{pair.first, pair.second, tEdge::kNoTriangle, tEdge::kNoTriangle};
        // The counters now serve as write positions and all end at zero, which leaves no slot
        // unfilled. A vertex with neighbours 1, 4 and 9 gets the edge to 9 in slot 0 and the edge
        // to 1 in slot 2.
        table.vertexEdges[pair.first][--count[pair.first]] = e;
        table.vertexEdges[pair.second][--count[pair.second]] = e;
    }
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mMesh, t);
        for (int side = 0; side < 3; ++side) {
            // The first pass entered every pair, so this lookup never inserts. Side k runs from
            // corner k to corner k + 1, wrapping round, and triangleEdges keeps that order.
            const uint32_t e = indexOf[pairOf(c[side], c[(side + 1) % 3])];
            table.triangleEdges[size_t(t)][size_t(side)] = e;
            // The test needs kNoTriangle to be above every triangle index, or the first triangle
            // would not land in t0. With triangles 3, 5 and 8 on one edge, t0 ends as 3 and t1 as
            // 8; 5 is then found only through triangleEdges.
            tEdge& edge = table.edges[e];
            // The first triangle stays in t0, the last one ends in t1.
            if (uint32_t(t) < edge.t0) {
                edge.t1 = edge.t0;
                edge.t0 = uint32_t(t);
            } else {
                edge.t1 = uint32_t(t);
            }
        }
    }
    table.built = true;
}

void oxMeshProperties::computeTriangleNormalsImplemented()
{
    if (detail::refusesMeshInput(*mMesh, kOperation)) {
        mTriangleNormalsProperty.values.clear();
        mTriangleNormalsProperty.computed = true;
        return;
    }
    const int triangles = detail::triangleCount(*mMesh);
    auto& normals = mTriangleNormalsProperty.values;
    normals.assign(size_t(triangles), Vec3(0.0f, 0.0f, 0.0f));
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mMesh, t);
        const Vec3 p0 = detail::position(*mMesh, c[0]);
        const Vec3 p1 = detail::position(*mMesh, c[1]);
        const Vec3 p2 = detail::position(*mMesh, c[2]);
        // The corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and
        // swapping two corners turns it round.
        normals[size_t(t)] = detail::unitOrZero((p1 - p0).Cross(p2 - p0));
    }
    mTriangleNormalsProperty.computed = true;
}

// Counts the distinct edges at a vertex, not its triangles: a vertex on an open border has one
// more edge than triangles in its fan, and one that no triangle uses gets 0. A refused mesh has an
// empty edge table and so gives an empty result.
void oxMeshProperties::computeVertexValencyImplemented()
{
    const tEdgeProperty& table = edgesImplemented();
    auto& valency = mVertexValencyProperty.values;
    valency.resize(table.vertexEdges.size());
    for (size_t v = 0; v < table.vertexEdges.size(); ++v)
        valency[v] = unsigned(table.vertexEdges[v].size());
    mVertexValencyProperty.computed = true;
}

namespace detail {

// Angle-weighted vertex normals added into `normals` (one per vertex), then
// normalised. The acos arguments are clamped: rounding carries the dot
// products of nearly straight corners past 1, and a NaN would poison the
// vertex's normal.
void addAngleWeightedNormals(const oxTriMesh& mesh, Vec3* normals, int vertices)
{
    // Corners index the array directly, so callers must first have turned away meshes with corners
    // past the vertex count.
    const int triangles = triangleCount(mesh);
    for (int t = 0; t < triangles; ++t) {
        const auto c = corners(mesh, t);
        const Vec3 p0 = position(mesh, c[0]);
        const Vec3 p1 = position(mesh, c[1]);
        const Vec3 p2 = position(mesh, c[2]);
        const Vec3 e01 = unitOrZero(p1 - p0);
        const Vec3 e12 = unitOrZero(p2 - p1);
        const Vec3 e20 = unitOrZero(p0 - p2);
        const Vec3 n = unitOrZero(e01.Cross(e12));
        // The edges run round the triangle, so at each corner one of them points inwards and the
        // minus turns it outwards. A right angle at corner 0 with equal legs gives weights of
        // pi/2, pi/4 and pi/4. Weighting by angle makes the sum independent of how a flat face is
        // cut into triangles.
        normals[c[0]] += n * clampedAcos(-e20.Dot(e01));
        normals[c[1]] += n * clampedAcos(-e12.Dot(e01));
        normals[c[2]] += n * clampedAcos(-e12.Dot(e20));
    }
    for (int v = 0; v < vertices; ++v)
        normals[v] = unitOrZero(normals[v]);
}

} // namespace detail

void oxMeshProperties::computeVertexNormalsImplemented()
{
    if (detail::refusesMeshInput(*mMesh, kOperation)) {
        mVertexNormalsProperty.values.clear();
        mVertexNormalsProperty.computed = true;
        return;
    }
    const int vertices = detail::vertexCount(*mMesh);
    auto& normals = mVertexNormalsProperty.values;
    normals.assign(static_cast<size_t>(vertices), Vec3(0.0f, 0.0f, 0.0f));
    detail::addAngleWeightedNormals(*mMesh, normals.data(), vertices);
    mVertexNormalsProperty.computed = true;
}

// Fits a symmetric 2x2 matrix K at each vertex so that K times a tangent-plane offset predicts the
// slope of the surrounding triangles, then takes its eigenvalues and eigenvectors. The slopes are
// sampled at random points, so the result depends on the numbers oxMeshRandom hands out. With
// outward normals, a convex spot comes out negative.
void oxMeshProperties::computeCurvatureImplemented()
{
    if (detail::refusesMeshInput(*mMesh, kOperation)) {
        mCurvatureProperty.values.clear();
        mCurvatureProperty.computed = true;
        return;
    }
    const int vertices = detail::vertexCount(*mMesh);
    const int triangles = detail::triangleCount(*mMesh);
    const auto& normals = vertexNormalsImplemented().values;
    // A set takes a triangle once even if it names the vertex twice, and its rising order fixes
    // which random numbers go to which triangle.
    std::vector<std::set<uint32_t>> around(static_cast<size_t>(vertices));
    std::vector<float> shortest(static_cast<size_t>(vertices), std::numeric_limits<float>::infinity());
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mMesh, t);
        for (int k = 0; k < 3; ++k) {
            around[c[k]].insert(uint32_t(t));
            const Vec3 p = detail::position(*mMesh, c[k]);
            const float a = (detail::position(*mMesh, c[(k + 1) % 3]) - p).Length();
            const float b = (detail::position(*mMesh, c[(k + 2) % 3]) - p).Length();
            shortest[c[k]] = std::min(shortest[c[k]], std::min(a, b));
        }
    }
    auto& result = mCurvatureProperty.values;
    result.assign(static_cast<size_t>(vertices), tCurvature{});
    for (int i = 0; i < vertices; ++i) {
        // A vertex no triangle uses has no surface to fit: zero curvatures
        // and directions.
        if (around[size_t(i)].empty())
            continue;
        const Vec3 p = detail::position(*mMesh, uint32_t(i));
        const Vec3 n = normals[size_t(i)];
        // The helper axis must not be parallel to the normal, whichever way
        // the normal points along X.
        const Vec3 a = std::fabs(n.X()) > 0.5f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
        // u and v span the tangent plane at right angles to n. For n = (0,0,1) the helper axis is
        // X, which gives u = (0,1,0) and v = (1,0,0).
        const Vec3 u = detail::unitOrZero(n.Cross(a));
        const Vec3 v = u.Cross(n);
        const float r = shortest[size_t(i)];
        float sxx = 0, sxy = 0, syy = 0, sr = 0, ba = 0, bb = 0, bc = 0;
        for (const uint32_t t : around[size_t(i)]) {
            const auto c = detail::corners(*mMesh, int(t));
            // The other two corners in index-buffer order.
            Vec3 q[2];
            int found = 0;
            for (int k = 0; k < 3 && found < 2; ++k)
                if (c[k] != uint32_t(i))
                    q[found++] = detail::position(*mMesh, c[k]);
            // A triangle that names this vertex twice has only one other corner and spans no area.
            if (found < 2)
                continue;
            // When the vertex is the middle corner, index-buffer order reverses the cross product,
            // so the sign is set from the vertex normal instead.
            Vec3 m = detail::unitOrZero((q[0] - p).Cross(q[1] - p));
            if (n.Dot(m) < 0.0f)
                m = -m;
            // Drops the part along n and stretches the rest to length r, so a long edge pulls the
            // sampled directions no harder than a short one. A flattened edge of (3,4) with r = 2
            // becomes (1.2,1.6).
            auto tangent = [&](const Vec3& d) {
                const Vec3 flat = d - n * d.Dot(n);
                float x = flat.Dot(u), y = flat.Dot(v);
                const float length = std::sqrt(x * x + y * y);
                if (length > 0.0f) {
                    x *= r / length;
                    y *= r / length;
                }
                return std::make_pair(x, y);
            };
            const auto d1 = tangent(q[0] - p);
            const auto d2 = tangent(q[1] - p);
            // In the frame of u, v and n the triangle's plane has the height gx * x + gy * y, so
            // its slope is the same at every sample.
            const float gx = -m.Dot(u) / m.Dot(n);
            const float gy = -m.Dot(v) / m.Dot(n);
            // This is the cosine of the triangle's tilt against n: 1 when level, about 0.71 at a
            // slope of 1, so steep triangles count less.
            const float w = 1.0f / std::sqrt(gx * gx + gy * gy + 1.0f);
            for (int sample = 0; sample < 64; ++sample) {
                const float rho1 = oxMeshRandom::unit();
                const float rho2 = oxMeshRandom::unit();
                // The square root spreads the radii evenly by area: rho1 = 0.25 gives half of r,
                // and the half-size disc holds a quarter of the area.
                const float s = std::sqrt(rho1) * r;
                float x = rho2 * d1.first + (1.0f - rho2) * d2.first;
                float y = rho2 * d1.second + (1.0f - rho2) * d2.second;
                const float length = std::sqrt(x * x + y * y);
                if (length > 0.0f) {
                    x *= s / length;
                    y *= s / length;
                }
                sxx += w * x * x;
                sxy += w * x * y;
                syy += w * y * y;
                sr += w * (x * x + y * y);
                ba += w * x * gx;
                bb += w * (y * gx + x * gy);
                bc += w * y * gy;
            }
        }
        // The normal equations of the fit, with the unknowns in the order c, b, a; the right-hand
        // side and the reading of the solution below must keep that order.
        Wm4::Matrix3<float> matrix(syy, sxy, 0.0f, sxy, sr, sxy, 0.0f, sxy, sxx);
        // The cube root keeps its sign: a determinant that rounding makes
        // slightly negative must not turn the whole vertex into NaN.
        const float k = 1.0f / std::cbrt(matrix.Determinant());
        // The entries grow with r squared and the determinant with its sixth power, so k first
        // brings the determinant to 1, whatever the mesh's scale: 8 gives k = 0.5, and 0.5 cubed
        // times 8 is 1. The second factor k undoes the scaling in the inverse.
        const Wm4::Matrix3<float> inverse = (matrix * k).Inverse();
        const Vec3 solution = (inverse * Vec3(bc, bb, ba)) * k;
        // The fit's gradient model is g = K x with K = [[a, b], [b, c]]: K
        // itself is the shape operator, whose eigenvalues are the principal
        // curvatures (halving its entries would halve every curvature).
        const float alpha = solution.Z(), beta = solution.Y(), gamma = solution.X();
        const float h = std::sqrt(4.0f * beta * beta + (gamma - alpha) * (gamma - alpha));
        float kmin = (alpha + gamma - h) / 2.0f;
        float kmax = (alpha + gamma + h) / 2.0f;
        float ex, ey;
        // Both branches give an eigenvector for kmin; the choice avoids subtracting nearly equal
        // numbers. With alpha = 3, gamma = 1 and beta = 0, kmin is 1 and this branch gives (0,-2),
        // where the other would give (0,0).
        if (gamma - alpha < 0.0f) {
            ex = beta;
            ey = kmin - alpha;
        } else {
            ex = kmin - gamma;
            ey = beta;
        }
        const double inverseLength = 1.0 / std::sqrt(double(ex) * ex + double(ey) * ey);
        ex = float(ex * inverseLength);
        ey = float(ey * inverseLength);
        const Vec3 dmin = u * ex + v * ey;
        // Eigenvectors of a symmetric matrix are perpendicular, so a quarter turn within the
        // tangent plane gives the second direction.
        const Vec3 dmax = u * ey - v * ex;
        // A fit that broke down, such as 0/0 from a zero normal, reports zero; this must come
        // before the comparison below, which is false for NaN.
        if (std::isnan(kmin))
            kmin = 0.0f;
        if (std::isnan(kmax))
            kmax = 0.0f;
        // The curvature of smaller magnitude goes first, whatever its sign: kmin = -5 and kmax = 2
        // are stored as 2, then -5, each with its own direction.
        tCurvature& out = result[size_t(i)];
        if (std::fabs(kmin) <= std::fabs(kmax))
            out = tCurvature{dmin, kmin, dmax, kmax};
        else
            out = tCurvature{dmax, kmax, dmin, kmin};
    }
    mCurvatureProperty.computed = true;
}

} // namespace ox
