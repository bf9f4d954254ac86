/*
 * Computes a cross field on a triangle mesh: one angle per triangle, measured from its first edge,
 * and one count of quarter turns per interior edge. compute() runs the steps in a fixed order:
 * init() builds the working data, computeConstraints() pins angles along strongly curved edges,
 * and createAndSolveSystem() smooths the rest by least squares. Singular vertices, the cut graph
 * and a consistent orientation follow from that result. The steps share mComputeData, which lives
 * from init() to the final clean(), and an infinite angle marks a triangle without a constraint
 * until the system is solved.
 */
#include "meshlib/quadremesh/oxCrossField.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/quadremesh/detail/oxCrossFieldData.h"
#include "meshlib/solvers/oxLinearSystem.h"
#include "meshlib/solvers/oxMatrixStatic.h"

#include "meshlib/debug/oxDataToGeometry.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "system/oxLog.h"

#include <cmath>
#include <limits>
#include <list>
#include <utility>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Signed angle from basis to direction, counter-clockwise about the normal. With basis in the
// triangle's plane, the two dot products drop the part of direction along the normal, so it need
// not be tangent. Normal (0,0,1), basis (1,0,0) and direction (0,1,0) give atan2(1, 0), a quarter
// turn.
float angleOf(const Vec3& normal, const Vec3& basis, const Vec3& direction)
{
    return std::atan2(normal.Cross(basis).Dot(direction), basis.Dot(direction));
}

} // namespace

// Without a mesh no array is sized, and compute() returns at once.
oxCrossField::oxCrossField(const oxTriMesh* mesh) : mMesh(mesh)
{
    if (!mesh)
        return;
    mNoVertices = uint32_t(detail::vertexCount(*mesh));
    mNoTriangles = uint32_t(detail::triangleCount(*mesh));
    mTriangleBases.assign(mNoTriangles, Vec3(0.0f, 0.0f, 0.0f));
    mTriangleAngles.assign(mNoTriangles, 0.0f);
}

// mComputeData is left out on purpose: clean() deletes it, so two fields holding the same pointer
// would free it twice. The mesh pointer is shared, not owned.
oxCrossField::oxCrossField(const oxCrossField& other)
    : oxProgressMonitorable(other),
      mNoVertices(other.mNoVertices),
      mNoTriangles(other.mNoTriangles),
      mCurvatureThreshold(other.mCurvatureThreshold),
      mAnisotropyThreshold(other.mAnisotropyThreshold),
      mMesh(other.mMesh),
      mTriangleBases(other.mTriangleBases),
      mTriangleAngles(other.mTriangleAngles),
      mSingularVertices(other.mSingularVertices),
      mEdgePeriods(other.mEdgePeriods),
      mCutGraph(other.mCutGraph),
      mFailed(other.mFailed)
{}

// The working data stay with the source, which also keeps its mesh pointer and counts. Its arrays
// end up empty, so they must not be indexed by those counts until compute() has sized them again.
oxCrossField::oxCrossField(oxCrossField&& other) noexcept
    : oxProgressMonitorable(other),
      mNoVertices(other.mNoVertices),
      mNoTriangles(other.mNoTriangles),
      mCurvatureThreshold(other.mCurvatureThreshold),
      mAnisotropyThreshold(other.mAnisotropyThreshold),
      mMesh(other.mMesh),
      mTriangleBases(std::move(other.mTriangleBases)),
      mTriangleAngles(std::move(other.mTriangleAngles)),
      mSingularVertices(std::move(other.mSingularVertices)),
      mEdgePeriods(std::move(other.mEdgePeriods)),
      mCutGraph(std::move(other.mCutGraph)),
      mFailed(other.mFailed)
{
    other.mTriangleBases.clear();
    other.mTriangleAngles.clear();
    other.mSingularVertices.clear();
    other.mEdgePeriods.clear();
    other.mCutGraph.clear();
}

oxCrossField& oxCrossField::operator=(const oxCrossField& other)
{
    if (this == &other)
        return *this;
    // Copying into a temporary first means that a failed allocation leaves this field as it was.
    oxCrossField copy(other);
    return *this = std::move(copy);
}

oxCrossField& oxCrossField::operator=(oxCrossField&& other) noexcept
{
    // Without this test a self-move would empty its own arrays in the clear() calls below.
    if (this == &other)
        return *this;
    // Working data of this field belong to the mesh and arrays about to be replaced, so they go
    // first.
    clean();
    oxProgressMonitorable::operator=(other);
    mNoVertices = other.mNoVertices;
    mNoTriangles = other.mNoTriangles;
    mCurvatureThreshold = other.mCurvatureThreshold;
    mAnisotropyThreshold = other.mAnisotropyThreshold;
    mMesh = other.mMesh;
    mTriangleBases = std::move(other.mTriangleBases);
    mTriangleAngles = std::move(other.mTriangleAngles);
    mSingularVertices = std::move(other.mSingularVertices);
    mEdgePeriods = std::move(other.mEdgePeriods);
    mCutGraph = std::move(other.mCutGraph);
    mFailed = other.mFailed;
    other.mTriangleBases.clear();
    other.mTriangleAngles.clear();
    other.mSingularVertices.clear();
    other.mEdgePeriods.clear();
    other.mCutGraph.clear();
    return *this;
}

oxCrossField::~oxCrossField()
{
    clean();
}

void oxCrossField::setCurvatureConstraintThresholds(float curvatureThreshold, float anisotropyThreshold)
{
    mCurvatureThreshold = curvatureThreshold;
    mAnisotropyThreshold = anisotropyThreshold;
}

// Resetting the pointer makes repeated calls harmless, which init(), compute() and the destructor
// rely on.
void oxCrossField::clean()
{
    delete mComputeData;
    mComputeData = nullptr;
}

// Steps read what earlier ones left in mComputeData and the angle and period arrays, so their
// order matters. Failure is reported through mFailed, which each run resets.
void oxCrossField::compute()
{
    if (!mMesh)
        return;
    mFailed = false;
    // Every step sizes its tables by the mesh's counts and reads the
    // triangles' corners.
    if (detail::refusesMeshInput(*mMesh, "Cross field")) {
        mFailed = true;
        return;
    }
    init();
    computeConstraints();
    createAndSolveSystem();
    computeSingularVertices();
    // The drawing of the field as the smoothing left it, for a debugger to
    // look at while the remaining steps run.
    const oxPointer<oxGenericGeometry> drawing(oxDataToGeometry::CrossFieldToGeometry(*this));
    refineSingularities();
    // The first list describes the field before the refinement, so it is emptied and the vertices
    // are determined again.
    mSingularVertices.clear();
    computeSingularVertices();
    computeCutGraph();
    propagateOrientation();
    clean();
}

// Sizes the working data, gives every triangle its reference direction, from corner 0 to corner 1,
// and numbers the unknowns. It has to run before the other steps, since they dereference
// mComputeData unchecked.
void oxCrossField::init()
{
    clean();
    mComputeData = new tComputeData(mMesh);
    tComputeData& data = *mComputeData;
    const tEdgeProperty& table = data.properties.edges();
    data.noEdges = uint32_t(table.edges.size());
    data.matchings.assign(data.noEdges, tComputeData::tEdgeMatching());
    data.positions.resize(mNoVertices);
    for (uint32_t v = 0; v < mNoVertices; ++v)
        data.positions[v] = detail::position(*mMesh, v);

    mTriangleBases.assign(mNoTriangles, Vec3(0.0f, 0.0f, 0.0f));
    // Infinity stands for "not constrained"; later steps tell the two kinds apart with isfinite().
    mTriangleAngles.assign(mNoTriangles, kInfinity);
    for (uint32_t t = 0; t < mNoTriangles; ++t) {
        const auto c = detail::corners(*mMesh, int(t));
        mTriangleBases[t] = detail::unitOrZero(data.positions[c[1]] - data.positions[c[0]]);
    }
    const std::vector<Vec3>& normals = data.properties.triangleNormals().values;

    uint32_t interior = 0;
    for (uint32_t e = 0; e < data.noEdges; ++e) {
        const tEdge& edge = table.edges[e];
        tComputeData::tEdgeMatching& matching = data.matchings[e];
        if (detail::isInteriorEdge(edge)) {
            matching.transportAngle =
                edgeTransportAngle(normals[edge.t0], normals[edge.t1], data.positions[edge.v0], data.positions[edge.v1],
                                   mTriangleBases[edge.t0], mTriangleBases[edge.t1]);
            // Angles take the unknowns 0 to mNoTriangles - 1 and the periods of interior edges
            // follow. With 10 triangles, a border edge 0 and interior edges 1 and 2, the latter
            // get 10 and 11. The field has 31 bits, and the indices must stay below kNoUnknown.
            matching.unknownIndex = mNoTriangles + interior;
            ++interior;
        } else {
            matching.transportAngle = 0.0f;
            matching.unknownIndex = detail::kNoUnknown;
        }
    }
    data.noInteriorEdges = interior;
}

void oxCrossField::computeConstraints()
{
    tComputeData& data = *mComputeData;
    // A separate property set: the curvatures are needed here only.
    oxMeshProperties curvatureProperties(mMesh);
    const std::vector<tCurvature>& curvatures = curvatureProperties.curvature().values;

    oxBBox box;
    for (uint32_t v = 0; v < mNoVertices; ++v)
        box.selfExpand(data.positions[v]);
    oxBBox::tAxis axis = oxBBox::eAxisX;
    // The largest side of the bounding box, the length that makes the curvature threshold below
    // independent of the model's scale.
    const float extent = mNoVertices > 0 ? box.getMaxExtent(axis) : 0.0f;

    std::vector<bool> featureVertex(mNoVertices, false);
    for (uint32_t v = 0; v < mNoVertices && v < curvatures.size(); ++v) {
        const float a = std::fabs(curvatures[v].curvature1);
        const float b = std::fabs(curvatures[v].curvature2);
        const float kmax = std::max(a, b);
        const float kmin = std::min(a, b);
        // A vertex counts when its curvature is both strong and clearly directed. With threshold
        // 10, extent 2 and anisotropy 0.5 the limit is max(5, 1.5 * kmin): curvatures 6 and 3 pass
        // (6 > 5), 6 and 5 do not (6 < 7.5). Vertices beyond the curvature array stay false, which
        // keeps the direction lookups below in range.
        featureVertex[v] = kmax > std::max(mCurvatureThreshold / extent, (1.0f + mAnisotropyThreshold) * kmin);
    }

    const tEdgeProperty& table = data.properties.edges();
    const std::vector<Vec3>& normals = data.properties.triangleNormals().values;
    for (uint32_t e = 0; e < data.noEdges; ++e) {
        const tEdge& edge = table.edges[e];
        if (!detail::isInteriorEdge(edge) || !featureVertex[edge.v0] || !featureVertex[edge.v1])
            continue;
        const Vec3 da = detail::unitOrZero(curvatures[edge.v0].direction2);
        const Vec3 db = detail::unitOrZero(curvatures[edge.v1].direction2);
        // Directions that disagree by more than about 6 degrees describe no
        // line the field could follow along this edge.
        if (std::fabs(da.Dot(db)) < 0.995f)
            continue;
        // Both triangles take the same direction, each measured from its own basis. A triangle
        // with several such edges keeps the angle of the last one in edge order.
        mTriangleAngles[edge.t0] = angleOf(normals[edge.t0], mTriangleBases[edge.t0], db);
        mTriangleAngles[edge.t1] = angleOf(normals[edge.t1], mTriangleBases[edge.t1], db);
        data.matchings[e].isFeature = 1;
    }
}

// Minimises the sum over interior edges of (a0 + k + p * pi/2 - a1)^2, with a0 and a1 the angles
// of the two triangles, k the transport angle and p the period. Setting the derivatives to zero
// gives one row per triangle and one per interior edge. Known values are marked as fixed before
// solving, to pin the constraints and to remove solutions that differ only in how they are
// written.
void oxCrossField::createAndSolveSystem()
{
    tComputeData& data = *mComputeData;
    const tEdgeProperty& table = data.properties.edges();
    const uint32_t triangles = mNoTriangles;
    const uint32_t n = triangles + data.noInteriorEdges;
    mEdgePeriods.resize(data.noInteriorEdges, 0.0f);
    data.partRoots.assign(triangles, false);
    if (n == 0)
        return;

    oxMatrixStatic::Map<float> a(n, n);
    std::vector<float> r(n, 0.0f);
    for (uint32_t t = 0; t < triangles; ++t) {
        auto& row = a.mRowVectors[t];
        float rhs = 0.0f;
        float counter = 0.0f;
        // Derivative by the angle of t: each interior edge adds 2 to the diagonal, -2 for the
        // neighbour and plus or minus pi for the period, the sign telling whether t is the edge's
        // first or second triangle. An edge that names t on neither side is skipped. A triangle
        // without interior edges gets a zero row, which is harmless since it forms a part of its
        // own and is fixed below.
        for (uint32_t e : table.triangleEdges[t]) {
            const tEdge& edge = table.edges[e];
            if (!detail::isInteriorEdge(edge) || (edge.t0 != t && edge.t1 != t))
                continue;
            const float s = edge.t0 == t ? 1.0f : -1.0f;
            const uint32_t u = edge.t0 == t ? edge.t1 : edge.t0;
            row[u] = -2.0f;
            row[data.matchings[e].unknownIndex] = s * detail::kCrossPi;
            rhs -= 2.0f * s * data.matchings[e].transportAngle;
            counter += 2.0f;
        }
        row[t] = counter;
        r[t] = rhs;
    }
    for (uint32_t e = 0; e < data.noEdges; ++e) {
        const tEdge& edge = table.edges[e];
        if (!detail::isInteriorEdge(edge))
            continue;
        // Derivative by the period: pi for the first triangle, -pi for the second, and pi * pi/2
        // on the diagonal. These entries mirror those in the triangle rows, so the matrix is
        // symmetric.
        const uint32_t i = data.matchings[e].unknownIndex;
        auto& row = a.mRowVectors[i];
        row[edge.t0] = detail::kCrossPi;
        row[edge.t1] = -detail::kCrossPi;
        row[i] = 4.9348025f;
        r[i] = -detail::kCrossPi * data.matchings[e].transportAngle;
    }

    std::vector<bool> fixed(n, false);
    std::vector<float> x(n, 0.0f);
    for (uint32_t e = 0; e < data.noEdges; ++e) {
        const tEdge& edge = table.edges[e];
        if (!detail::isInteriorEdge(edge))
            continue;
        const float a0 = mTriangleAngles[edge.t0];
        const float a1 = mTriangleAngles[edge.t1];
        if (!std::isfinite(a0) || !std::isfinite(a1))
            continue;
        // With both angles given, the period is no longer free: it is the number of quarter turns
        // nearest to the remaining difference. For angles 0 and 1.6 and no transport, 1.6 * 2 / pi
        // = 1.02 rounds to 1.
        const uint32_t i = data.matchings[e].unknownIndex;
        fixed[i] = true;
        x[i] = std::floor((a1 - a0 - data.matchings[e].transportAngle) * 2.0f / detail::kCrossPi + 0.5f);
    }
    std::vector<bool> visited(triangles, false);
    for (uint32_t t = 0; t < triangles; ++t)
        if (std::isfinite(mTriangleAngles[t])) {
            // Constrained triangles are fixed and also serve as starting points for the sweep over
            // the edges below.
            fixed[t] = true;
            x[t] = mTriangleAngles[t];
            visited[t] = true;
        }

    // A connected part without any constrained triangle may turn freely as a
    // whole: its first triangle is held at angle 0 so that the system keeps
    // a unique solution.
    const std::vector<uint32_t> part = detail::firstTriangleOfPart(table, triangles);
    // Indexed by the smallest triangle of a part, the value that part[] holds for each of its
    // members.
    std::vector<bool> constrainedPart(triangles, false);
    for (uint32_t t = 0; t < triangles; ++t)
        if (visited[t])
            constrainedPart[part[t]] = true;
    for (uint32_t t = 0; t < triangles; ++t)
        if (part[t] == t && !constrainedPart[t]) {
            fixed[t] = true;
            x[t] = 0.0f;
            visited[t] = true;
            data.partRoots[t] = true;
        }

    // Turning one triangle by a quarter turn and adjusting the periods of its edges describes the
    // same field. To remove this freedom, each triangle newly reached from a visited one has the
    // period of the connecting edge fixed at 0. In a strip of triangles 0, 1, 2 starting at 0,
    // edges 0-1 and 1-2 both get 0. Edges between two visited triangles are left alone, so the
    // periods rounded above survive and loops keep a free one. The sweeps repeat until one reaches
    // nothing new.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t e = 0; e < data.noEdges; ++e) {
            const tEdge& edge = table.edges[e];
            if (!detail::isInteriorEdge(edge))
                continue;
            const uint32_t i = data.matchings[e].unknownIndex;
            if (!visited[edge.t0] && visited[edge.t1]) {
                visited[edge.t0] = true;
                fixed[i] = true;
                x[i] = 0.0f;
                changed = true;
            }
            if (visited[edge.t0] && !visited[edge.t1]) {
                visited[edge.t1] = true;
                fixed[i] = true;
                x[i] = 0.0f;
                changed = true;
            }
        }
    }

    // The vectors are handed over by move, so r, fixed and x must not be read after this.
    oxLinearSystem system(n);
    system.mA = oxMatrixStatic::ToCSR<float>(a);
    system.mB = std::move(r);
    system.mFixed = std::move(fixed);
    system.mX = std::move(x);
    system.setProgressNotifier(getProgressNotifier());
    // Only the periods are listed for the solver, by their position after the angles; some of them
    // may already be fixed.
    std::list<unsigned> periods;
    for (uint32_t i = triangles; i < n; ++i)
        periods.push_back(i);
    if (!system.solveSparseSystemIterative(periods)) {
        // The angles keep what the constraints gave them (+infinity
        // elsewhere): no field to refine or to follow.
        mFailed = true;
        oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
            << "Cross field: the smoothing system of " << n
            << " unknowns could not be factorised; only the constrained triangles have an angle";
        return;
    }
    for (uint32_t t = 0; t < triangles; ++t)
        mTriangleAngles[t] = system.mX[t];
    // Entry k belongs to the interior edge whose unknownIndex is triangles + k, not to edge k of
    // the edge table.
    for (uint32_t k = 0; k < data.noInteriorEdges; ++k)
        mEdgePeriods[k] = system.mX[triangles + k];
}

// The angle to add when passing from the first triangle to the second: a direction at angle a from
// b0 lies at a + kappa from b1 once the triangles are unfolded about their edge. Swapping pa and
// pb turns both alphas by half a turn, which cancels in the difference.
float edgeTransportAngle(const Wm4::Vector3<float>& n0, const Wm4::Vector3<float>& n1, const Wm4::Vector3<float>& pa,
                         const Wm4::Vector3<float>& pb, const Wm4::Vector3<float>& b0, const Wm4::Vector3<float>& b1)
{
    const Vec3 edge = detail::unitOrZero(pa - pb);
    const float alpha0 = std::atan2(n0.Cross(edge).Dot(b0), edge.Dot(b0));
    const float alpha1 = std::atan2(n1.Cross(edge).Dot(b1), edge.Dot(b1));
    float kappa = alpha0 - alpha1;
    // Both alphas lie in [-pi, pi], so their difference is at most a full turn and one correction
    // suffices. Alphas 3 and -3 give 6, which becomes 6 - 6.283 = -0.283.
    if (kappa > detail::kCrossPi)
        kappa -= detail::kCrossTwoPi;
    if (kappa < -detail::kCrossPi)
        kappa += detail::kCrossTwoPi;
    return kappa;
}

} // namespace ox
