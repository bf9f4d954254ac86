#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"
#include "meshlib/solvers/oxConstrainedLeastSquares.h"
#include "meshlib/solvers/oxMatrixStatic.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

uint32_t findPart(std::vector<uint32_t>& parent, uint32_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

using QpRow = oxTriMeshQuadrangulizer::tRow;
using QpRowList = oxTriMeshQuadrangulizer::tRowList;

float qpRowValue(const oxConstrainedSystem& solver, const QpRow& row)
{
    float value = 0.0f;
    for (const auto& e : row)
        value += e.value * solver.mX[e.index];
    return value;
}

// The dependency tests the look-ahead may make in one parameterization.
// Each rounding it tries is tested against every row left, each test a
// projection onto all the constraints: with a few hundred singular vertices
// the look-ahead alone took minutes. Once the budget is spent, the rows left
// are rounded nearest first, as the solver's own loop rounds; meshes with a
// few dozen singular vertices never reach it.
constexpr size_t kLookAheadTests = 20000;

// Rows left whose value the constraints now fix at a fraction; `tests`
// counts the dependency tests made.
size_t qpStrandedRows(const oxConstrainedSystem& solver, const QpRowList& rows, QpRowList::const_iterator skip,
                      size_t& tests)
{
    size_t stranded = 0;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it == skip)
            continue;
        const float value = qpRowValue(solver, *it);
        if (std::fabs(value - std::floor(value + 0.5f)) <= 1e-3f)
            continue;
        ++tests;
        if (solver.dependsOnConstraints(oxMatrixVectors<float>::tSparseVectorList(it->begin(), it->end())))
            ++stranded;
    }
    return stranded;
}

// The singular vertices' rows, rounded one at a time, nearest an integer
// first, like the solver's own loop, but looking a step ahead: the cut ties
// the singular vertices together, so the position of one can follow from
// those of the others, and rounding those carelessly leaves it at a half or
// a third, where its cells cannot close. The first rounding (nearest row,
// nearest integer first, then the other way, then the next row) that
// strands no further row is kept; when each would, the nearest is.
void qpRoundSingularRows(oxConstrainedSystem& solver, QpRowList& rows, QpRowList& accepted)
{
    if (rows.empty() || !solver.initialize())
        return;
    solver.solve();
    auto distance = [&](const QpRow& row) {
        const float value = qpRowValue(solver, row);
        return std::fabs(value - std::floor(value + 0.5f));
    };
    size_t tests = 0;
    while (!rows.empty()) {
        std::vector<QpRowList::iterator> order;
        for (auto it = rows.begin(); it != rows.end(); ++it)
            order.push_back(it);
        std::stable_sort(order.begin(), order.end(),
                         [&](QpRowList::iterator x, QpRowList::iterator y) { return distance(*x) < distance(*y); });
        bool stepDone = false;
        for (QpRowList::iterator it : order) {
            if (tests >= kLookAheadTests)
                break;
            const oxMatrixVectors<float>::tSparseVectorList row(it->begin(), it->end());
            const float value = qpRowValue(solver, *it);
            const float nearest = std::floor(value + 0.5f);
            const float other = value < nearest ? nearest - 1.0f : nearest + 1.0f;
            const size_t before = qpStrandedRows(solver, rows, it, tests);
            bool placed = false;
            bool dependent = false;
            for (float target : {nearest, other}) {
                if (!solver.addConstraint(row, target)) {
                    dependent = true;
                    break;
                }
                solver.solve();
                if (qpStrandedRows(solver, rows, it, tests) <= before) {
                    placed = true;
                    break;
                }
                solver.removeLastConstraint();
                solver.solve();
            }
            if (placed)
                accepted.push_back(*it);
            // A dependent row has nothing left to round.
            if (placed || dependent) {
                rows.erase(it);
                stepDone = true;
                break;
            }
        }
        if (stepDone)
            continue;
        const auto first = order.front();
        const float nearest = std::floor(qpRowValue(solver, *first) + 0.5f);
        if (solver.addConstraint(oxMatrixVectors<float>::tSparseVectorList(first->begin(), first->end()), nearest)) {
            solver.solve();
            accepted.push_back(*first);
        }
        rows.erase(first);
    }
}

} // namespace

void oxTriMeshQuadrangulizer::computeVertexInstances()
{
    const uint32_t triangles = mMesh ? uint32_t(detail::triangleCount(*mMesh)) : 0u;
    if (triangles == 0) {
        mCornerInstances.clear();
        mUnknownCount = 0;
        return;
    }
    const uint32_t vertices = uint32_t(detail::vertexCount(*mMesh));
    mCornerInstances.resize(size_t(3) * triangles);
    const tEdgeProperty& table = mProperties.edges();
    const std::vector<bool>& cut = mCrossField->getCutGraph();
    const size_t edges = std::min(cut.size(), table.edges.size());

    std::vector<bool> marked(vertices, false);
    for (size_t e = 0; e < edges; ++e)
        if (cut[e]) {
            marked[table.edges[e].v0] = true;
            marked[table.edges[e].v1] = true;
        }
    for (uint32_t t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mMesh, int(t));
        for (uint32_t k = 0; k < 3; ++k)
            mCornerInstances[3 * t + k] = c[k];
    }

    uint32_t nextId = vertices;
    std::vector<std::vector<uint32_t>> groups;
    std::map<uint32_t, size_t> groupOf;
    for (uint32_t v = 0; v < vertices; ++v) {
        if (!marked[v])
            continue;
        groups.clear();
        groupOf.clear();
        auto groupFor = [&](uint32_t t) {
            auto found = groupOf.find(t);
            if (found != groupOf.end())
                return found->second;
            groups.push_back({t});
            groupOf.emplace(t, groups.size() - 1);
            return groups.size() - 1;
        };
        for (uint32_t e : table.vertexEdges[v]) {
            const tEdge& edge = table.edges[e];
            const size_t g0 = groupFor(edge.t0);
            if (edge.t1 == tEdge::kNoTriangle)
                continue;
            const size_t g1 = groupFor(edge.t1);
            const bool onCut = e < edges && cut[e];
            if (onCut || g0 == g1)
                continue;
            for (uint32_t t : groups[g1]) {
                groups[g0].push_back(t);
                groupOf[t] = g0;
            }
            groups[g1].clear();
        }
        bool first = true;
        for (const std::vector<uint32_t>& group : groups) {
            if (group.empty())
                continue;
            if (first) {
                first = false;
                continue;
            }
            for (uint32_t t : group) {
                const auto c = detail::corners(*mMesh, int(t));
                for (uint32_t k = 0; k < 3; ++k)
                    if (c[k] == v)
                        mCornerInstances[3 * t + k] = nextId;
            }
            ++nextId;
        }
    }
    mUnknownCount = 2 * nextId;
}

void oxTriMeshQuadrangulizer::computeParameterization()
{
    const uint32_t n = mUnknownCount;
    const uint32_t triangles = uint32_t(mCornerInstances.size() / 3);
    if (n == 0 || triangles == 0) {
        mInstanceUV.clear();
        return;
    }
    oxMatrixStatic::Map<float> a(n, n);
    std::vector<float> b(n, 0.0f);
    const std::vector<Vec3>& normals = mProperties.triangleNormals().values;
    const float s = mQuadSize;

    for (uint32_t t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mMesh, int(t));
        const Vec3 p0 = detail::position(*mMesh, c[0]);
        const Vec3 e1 = detail::position(*mMesh, c[1]) - p0;
        const Vec3 e2 = detail::position(*mMesh, c[2]) - p0;
        const float e12 = e1.Dot(e2);
        const float area = 0.5f * std::sqrt(std::max(0.0f, e1.SquaredLength() * e2.SquaredLength() - e12 * e12));
        const Vec3& nrm = normals[t];
        const Vec3& bas = mCrossField->getTriangleBasis(t);
        const float theta = mCrossField->getTriangleAngle(t);
        const Vec3 side = nrm.Cross(bas);
        const Vec3 d1 = detail::unitOrZero(bas * std::cos(theta) + side * std::sin(theta));
        const Vec3 d2 = detail::unitOrZero(bas * std::sin(theta) - side * std::cos(theta));
        const float m11 = d1.Dot(e1), m12 = d1.Dot(e2), m21 = d2.Dot(e1), m22 = d2.Dot(e2);
        const float det = m11 * m22 - m12 * m21;
        const float a1 = m22 / det, a2 = -m21 / det, b1 = -m12 / det, b2 = m11 / det;
        // A flat triangle, or one whose frame does not span its plane, has
        // no gradient to follow; its NaNs would spread through the solve.
        if (!(area > 0.0f) || det == 0.0f || !std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(b1) ||
            !std::isfinite(b2))
            continue;
        const float gx[3] = {-(a1 + a2), a1, a2};
        const float gy[3] = {-(b1 + b2), b1, b2};
        const uint32_t k[3] = {mCornerInstances[3 * t], mCornerInstances[3 * t + 1], mCornerInstances[3 * t + 2]};
        const float weight = s * s * area;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const float value = weight * (gx[i] * gx[j] + gy[i] * gy[j]);
                a.mRowVectors[2 * k[i]][2 * k[j]] += value;
                a.mRowVectors[2 * k[i] + 1][2 * k[j] + 1] += value;
            }
            b[2 * k[i]] += s * area * gx[i];
            b[2 * k[i] + 1] += s * area * gy[i];
        }
    }

    double trace = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        auto found = a.mRowVectors[i].find(i);
        if (found != a.mRowVectors[i].end())
            trace += double(found->second);
    }
    if (trace > 0.0) {
        const float factor = float(double(n) / trace);
        for (auto& row : a.mRowVectors)
            for (auto& entry : row)
                entry.second *= factor;
        for (float& value : b)
            value *= factor;
    }
    // Instances that no triangle of non-zero area uses (unused vertices)
    // have empty rows: they are held at 0 on their own.
    for (uint32_t i = 0; i < n; ++i) {
        float& diagonal = a.mRowVectors[i][i];
        if (diagonal == 0.0f)
            diagonal = 1.0f;
    }

    // The energy sees no translation: one instance of every connected part
    // is held near 0, preferably a singular vertex, which must land on the
    // grid anyway. The pin is added to the diagonal: replacing the diagonal
    // by 1 would leave a diagonal that is already 1 singular and make a
    // larger one indefinite.
    std::vector<uint32_t> part(n / 2);
    for (uint32_t i = 0; i < n / 2; ++i)
        part[i] = i;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t r0 = findPart(part, mCornerInstances[3 * t]);
        for (uint32_t k = 1; k < 3; ++k) {
            const uint32_t r = findPart(part, mCornerInstances[3 * t + k]);
            if (r != r0)
                part[r] = r0;
        }
    }
    std::vector<bool> pinned(n / 2, false);
    auto pin = [&](uint32_t instance) {
        const uint32_t root = findPart(part, instance);
        if (pinned[root])
            return;
        pinned[root] = true;
        a.mRowVectors[2 * instance][2 * instance] += 1.0f;
        a.mRowVectors[2 * instance + 1][2 * instance + 1] += 1.0f;
    };
    const tEdgeProperty& table = mProperties.edges();
    for (uint32_t singular : mCrossField->getSingularVertices()) {
        if (singular >= table.vertexEdges.size() || table.vertexEdges[singular].empty())
            continue;
        pin(instanceAt(table.edges[table.vertexEdges[singular].front()].t0, singular));
    }
    for (uint32_t t = 0; t < triangles; ++t)
        pin(mCornerInstances[3 * t]);

    oxConstrainedLeastSquares solver(n);
    solver.setProgressNotifier(mProgressNotifier);
    solver.setSystem(a, b);

    tRowList integerRows;
    tRowList roundedRows;
    tEqualityRows equalityRows;
    computeSalientEdgeConstraints(integerRows, equalityRows);
    computeCutGraphConstraints(integerRows, equalityRows);
    computeBorderConstraints(integerRows, equalityRows);
    tRowList singularRows;
    computeSingularVerticesConstraints(singularRows);

    oxMatrixStatic::List<float> constraints(uint32_t(equalityRows.size()), n);
    std::vector<float> values(equalityRows.size(), 0.0f);
    size_t row = 0;
    auto target = constraints.mRowVectors.begin();
    for (const auto& [entries, value] : equalityRows) {
        target->assign(entries.begin(), entries.end());
        values[row++] = value;
        ++target;
    }
    solver.setConstraints(std::move(constraints), values);
    // The singular vertices go onto the grid before any shift across the
    // cut is rounded: around a singular vertex the cut edges' shifts fix
    // where the vertex lies in each chart, and shifts rounded first would
    // leave it at a fraction, its own rows then being dependent and refused.
    qpRoundSingularRows(solver, singularRows, roundedRows);
    solver.solveConstrainedLeastSquares(integerRows, roundedRows);
    mInstanceUV = solver.mX;
    mInstanceUV.resize(n, 0.0f);
}

} // namespace ox
