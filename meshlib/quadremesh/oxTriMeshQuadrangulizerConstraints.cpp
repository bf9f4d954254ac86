#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include <cmath>
#include <map>
#include <set>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using RowMap = std::map<uint32_t, float>;

constexpr float kSmallestCoefficient = 1e-4f;

// The stored form of an accumulated row: ascending unknowns, without the
// entries that cancelled out.
oxTriMeshQuadrangulizer::tRow toRow(const RowMap& entries)
{
    oxTriMeshQuadrangulizer::tRow row;
    for (const auto& [index, value] : entries)
        if (std::fabs(value) >= kSmallestCoefficient)
            row.push_back({index, value});
    return row;
}

bool hasEdgeTriangles(const tEdge& edge)
{
    return edge.t1 != tEdge::kNoTriangle && edge.t1 != edge.t0;
}

} // namespace

// The unknowns whose values must agree at both ends of an edge on the side
// of triangle t: u where the edge crosses the field's first direction, v
// where it runs along it; none in between.
bool oxTriMeshQuadrangulizer::edgeLinePair(uint32_t t, const tEdge& edge, std::pair<uint32_t, uint32_t>& pair)
{
    const std::vector<Vec3>& normals = mProperties.triangleNormals().values;
    const Vec3& bas = mCrossField->getTriangleBasis(t);
    const float theta = mCrossField->getTriangleAngle(t);
    const Vec3 direction =
        detail::unitOrZero(bas * std::cos(theta) + detail::unitOrZero(normals[t].Cross(bas)) * std::sin(theta));
    const Vec3 along = detail::unitOrZero(detail::position(*mMesh, edge.v1) - detail::position(*mMesh, edge.v0));
    const float c = std::fabs(direction.Dot(along));
    const uint32_t ia = instanceAt(t, edge.v0);
    const uint32_t ib = instanceAt(t, edge.v1);
    if (c < 0.70710677f) {
        pair = {2 * ia, 2 * ib};
        return true;
    }
    if (c > 0.9238795f) {
        pair = {2 * ia + 1, 2 * ib + 1};
        return true;
    }
    return false;
}

void oxTriMeshQuadrangulizer::computeBorderConstraints(tRowList& integerRows, tEqualityRows& equalityRows)
{
    for (const tEdge& edge : mProperties.edges().edges) {
        std::pair<uint32_t, uint32_t> side;
        if (edge.t1 != tEdge::kNoTriangle || edge.t0 == tEdge::kNoTriangle || !edgeLinePair(edge.t0, edge, side))
            continue;
        if (side.first != side.second)
            equalityRows.emplace_back(toRow({{side.first, 1.0f}, {side.second, -1.0f}}), 0.0f);
        integerRows.push_back(toRow({{side.first, 1.0f}}));
    }
}

void oxTriMeshQuadrangulizer::computeSalientEdgeConstraints(tRowList& integerRows, tEqualityRows& equalityRows)
{
    const tEdgeProperty& table = mProperties.edges();
    const std::vector<Vec3>& normals = mProperties.triangleNormals().values;
    for (const tEdge& edge : table.edges) {
        if (!hasEdgeTriangles(edge))
            continue;
        if (normals[edge.t0].Dot(normals[edge.t1]) > 0.49999997f)
            continue;
        std::pair<uint32_t, uint32_t> side0;
        std::pair<uint32_t, uint32_t> side1;
        if (!edgeLinePair(edge.t0, edge, side0) || !edgeLinePair(edge.t1, edge, side1))
            continue;
        auto append = [&](const std::pair<uint32_t, uint32_t>& pair) {
            if (pair.first != pair.second)
                equalityRows.emplace_back(toRow({{pair.first, 1.0f}, {pair.second, -1.0f}}), 0.0f);
            integerRows.push_back(toRow({{pair.first, 1.0f}}));
        };
        append(side0);
        if (side1 != side0)
            append(side1);
    }
}

void oxTriMeshQuadrangulizer::computeCutGraphConstraints(tRowList& integerRows, tEqualityRows& equalityRows)
{
    const tEdgeProperty& table = mProperties.edges();
    const std::vector<Vec3>& normals = mProperties.triangleNormals().values;
    const std::vector<bool>& cut = mCrossField->getCutGraph();

    // Every cut edge ties its two charts, also where the field turns by more
    // than a few degrees across it and where it ends at a singular vertex:
    // both happen beside singular vertices, and an edge left free there lets
    // its charts slide by whole units against each other, so the grid lines
    // of the two sides miss each other and leave holes in the result.
    const size_t edges = std::min(cut.size(), table.edges.size());
    for (size_t e = 0; e < edges; ++e) {
        const tEdge& edge = table.edges[e];
        if (!cut[e] || !hasEdgeTriangles(edge))
            continue;
        const uint32_t a = edge.v0;
        const uint32_t b = edge.v1;
        const uint32_t t0 = edge.t0;
        const uint32_t t1 = edge.t1;
        const float kappa =
            edgeTransportAngle(normals[t0], normals[t1], detail::position(*mMesh, a), detail::position(*mMesh, b),
                               mCrossField->getTriangleBasis(t0), mCrossField->getTriangleBasis(t1));
        float residual = 0.0f;
        const unsigned turn =
            bestQuarterTurn(mCrossField->getTriangleAngle(t0), mCrossField->getTriangleAngle(t1), kappa, residual);

        static constexpr float kSigns[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};
        const bool swap = (turn & 1u) != 0;
        const uint32_t i0a = instanceAt(t0, a), i0b = instanceAt(t0, b);
        const uint32_t i1a = instanceAt(t1, a), i1b = instanceAt(t1, b);
        // Coordinate 0 is u, 1 is v, on t1's side; t0's side reads the other
        // one when the turn is odd.
        for (uint32_t coordinate = 0; coordinate < 2; ++coordinate) {
            const float sign = kSigns[turn][coordinate];
            const uint32_t own0 = swap ? 1u - coordinate : coordinate;
            const uint32_t x1a = 2 * i1a + coordinate, x1b = 2 * i1b + coordinate;
            const uint32_t x0a = 2 * i0a + own0, x0b = 2 * i0b + own0;
            RowMap edgeRow;
            edgeRow[x1a] += 1.0f;
            edgeRow[x1b] -= 1.0f;
            edgeRow[x0a] -= sign;
            edgeRow[x0b] += sign;
            RowMap translationA;
            translationA[x1a] += 1.0f;
            translationA[x0a] -= sign;
            RowMap translationB;
            translationB[x1b] += 1.0f;
            translationB[x0b] -= sign;
            const tRow stored = toRow(edgeRow);
            if (stored.empty())
                continue;
            equalityRows.emplace_back(stored, 0.0f);
            if (std::fabs(translationA[x1a]) > kSmallestCoefficient)
                integerRows.push_back(toRow(translationA));
            if (std::fabs(translationB[x1b]) > kSmallestCoefficient)
                integerRows.push_back(toRow(translationB));
        }
    }
}

void oxTriMeshQuadrangulizer::computeSingularVerticesConstraints(tRowList& integerRows)
{
    const tEdgeProperty& table = mProperties.edges();
    for (uint32_t s : mCrossField->getSingularVertices()) {
        if (s >= table.vertexEdges.size())
            continue;
        std::set<uint32_t> instances;
        for (uint32_t e : table.vertexEdges[s]) {
            const tEdge& edge = table.edges[e];
            instances.insert(instanceAt(edge.t0, s));
            if (edge.t1 != tEdge::kNoTriangle)
                instances.insert(instanceAt(edge.t1, s));
        }
        for (uint32_t k : instances) {
            integerRows.push_back({{2 * k, 1.0f}});
            integerRows.push_back({{2 * k + 1, 1.0f}});
        }
    }
}

} // namespace ox
