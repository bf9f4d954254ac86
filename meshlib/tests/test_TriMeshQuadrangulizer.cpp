/*
 * Checks how a triangle mesh and its cross field become a uv parameterization. Hand-made fields on
 * small meshes let instances and constraint rows be counted exactly; whole parameterizations of
 * generated meshes are then measured against the field, the cut graph and the singular vertices.
 * An instance is one vertex on one side of the cuts, and instance k has its u at unknown 2k and
 * its v at 2k + 1. computeVertexInstances has to run before the row builders, because the rows
 * name unknowns by instance.
 */
#include "oxQuadRemeshTestAccess.h"
#include "oxQuadRemeshTestMeshes.h"

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/core/oxMeshRandom.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace ox {
namespace {

using test::Vec3;
using QzAccess = oxTriMeshQuadrangulizerTestAccess;
using QzFieldAccess = oxCrossFieldTestAccess;
using QzRows = oxTriMeshQuadrangulizer::tRowList;
using QzEqualityRows = oxTriMeshQuadrangulizer::tEqualityRows;

constexpr float kQzPi = 3.1415927f;

// A field computed with its lines kept off the test output, from the start
// of the library's random sequence (the curvature fit draws from it).
void qzComputeQuietly(oxCrossField& field)
{
    oxMeshRandom::reseed();
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    field.compute();
    std::cout.rdbuf(previous);
}

// Builds from the mesh alone, so the result owns its field, unlike one built from a field pointer,
// which borrows it. The reseed comes first because the field is made inside the constructor. The
// mesh has to outlive the result.
std::unique_ptr<oxTriMeshQuadrangulizer> qzOwningQuadrangulizer(const oxTriMesh* mesh)
{
    oxMeshRandom::reseed();
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    auto q = std::make_unique<oxTriMeshQuadrangulizer>(mesh);
    std::cout.rdbuf(previous);
    return q;
}

// The angle that points triangle t of a hand-made field along direction d.
float qzAngleFor(const oxCrossField& field, const Vec3& normal, unsigned t, const Vec3& d)
{
    // The angle is measured from the basis b, counter-clockwise about the normal. With the normal
    // along z, b along y and d along x, the cross product is -x, so atan2(-1, 0) gives -90
    // degrees.
    const Vec3& b = field.getTriangleBasis(t);
    return std::atan2(normal.Cross(b).Dot(d), b.Dot(d));
}

// A field over a flat grid pointing along x, with the given cut edges
// (pairs of vertices) and singular vertices.
void qzFlatField(oxCrossField& field, const tEdgeProperty& table,
                 const std::vector<std::pair<uint32_t, uint32_t>>& cutEdges, const std::vector<uint32_t>& singular)
{
    // Cut flags are indexed by edge, and an edge is stored with its smaller vertex first, hence
    // the min and max. A pair that is no edge of the mesh is silently ignored.
    std::vector<bool> cut(table.edges.size(), false);
    for (size_t e = 0; e < table.edges.size(); ++e)
        for (const auto& [a, b] : cutEdges)
            if (table.edges[e].v0 == std::min(a, b) && table.edges[e].v1 == std::max(a, b))
                cut[e] = true;
    QzFieldAccess::handMade(field, {}, cut, singular);
    std::vector<float> angles(table.triangleEdges.size());
    for (unsigned t = 0; t < angles.size(); ++t)
        angles[t] = qzAngleFor(field, Vec3(0.0f, 0.0f, 1.0f), t, Vec3(1.0f, 0.0f, 0.0f));
    QzFieldAccess::angles(field) = angles;
}

// A clean row has at least one term, strictly ascending indices, which also rules out duplicates,
// and no coefficient below 1e-4 in size. The negated comparison makes a NaN fail too, as NaN >=
// 1e-4 is false.
bool qzRowIsClean(const oxTriMeshQuadrangulizer::tRow& row)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (!(std::fabs(row[i].value) >= 1e-4f))
            return false;
        if (i > 0 && row[i - 1].index >= row[i].index)
            return false;
    }
    return !row.empty();
}

// The distance to the nearest integer decides, so 2.9995 and -3.0005 pass at the default tolerance
// and 3.002 does not. NaN and infinity fail, because the comparison is then false.
bool qzNearInteger(float value, float tolerance = 1e-3f)
{
    return std::fabs(value - std::round(value)) <= tolerance;
}

TEST(TriMeshQuadrangulizer, QuadSizeFollowsTheLastSetter)
{
    auto mesh = test::triMeshOf(test::subdividedBox(1, Vec3(2.0f, 8.0f, 3.0f)));
    oxCrossField field(mesh.get());
    oxTriMeshQuadrangulizer q(&field);
    EXPECT_EQ(q.getQuadSize(), 0.5f);
    // The relative size is a share of the longest side of the box, 8: 0.1 gives 0.8, and 0.05
    // further down gives 0.4, whatever was set in between.
    q.setQuadSizeWRTMeshExtent(0.1f);
    EXPECT_FLOAT_EQ(q.getQuadSize(), 0.8f);
    q.setQuadSizeAbsolute(0.3f);
    EXPECT_EQ(q.getQuadSize(), 0.3f);
    q.setQuadSizeWRTMeshExtent(0.05f);
    EXPECT_FLOAT_EQ(q.getQuadSize(), 0.4f);
    EXPECT_EQ(q.getUnknownCount(), 0u);
    EXPECT_TRUE(q.getCornerInstances().empty());
    EXPECT_TRUE(q.getInstanceUV().empty());
}

TEST(TriMeshQuadrangulizer, CopiesOwnTheirFieldAndMovesEmptyTheSource)
{
    auto mesh = test::triMeshOf(test::icosphere(2));
    auto owning = qzOwningQuadrangulizer(mesh.get());
    QzAccess::parameterize(*owning);
    ASSERT_FALSE(owning->getInstanceUV().empty());

    oxTriMeshQuadrangulizer copy(*owning);
    EXPECT_EQ(copy.getCornerInstances(), owning->getCornerInstances());
    EXPECT_EQ(copy.getInstanceUV(), owning->getInstanceUV());
    EXPECT_EQ(copy.getUnknownCount(), owning->getUnknownCount());
    EXPECT_EQ(copy.getMesh(), mesh.get());
    // Its own copy of the field, which outlives the original.
    EXPECT_NE(copy.getCrossField(), owning->getCrossField());
    EXPECT_EQ(copy.getCrossField()->getCutGraph(), owning->getCrossField()->getCutGraph());
    owning.reset();
    QzAccess::parameterize(copy);
    EXPECT_EQ(copy.getCrossField()->getMesh(), mesh.get());

    oxCrossField field(mesh.get());
    qzComputeQuietly(field);
    oxTriMeshQuadrangulizer borrowing(&field);
    QzAccess::parameterize(borrowing);
    oxTriMeshQuadrangulizer shared(borrowing);
    EXPECT_EQ(shared.getCrossField(), &field);

    const std::vector<float> uv = borrowing.getInstanceUV();
    oxTriMeshQuadrangulizer moved(std::move(borrowing));
    EXPECT_EQ(moved.getInstanceUV(), uv);
    // A move takes the results and leaves the source's lists empty, while its borrowed field and
    // mesh pointers stay as they were.
    EXPECT_TRUE(borrowing.getInstanceUV().empty());
    EXPECT_TRUE(borrowing.getCornerInstances().empty());
    EXPECT_EQ(borrowing.getCrossField(), &field);
    EXPECT_EQ(borrowing.getMesh(), mesh.get());

    oxTriMeshQuadrangulizer assigned(&field);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getInstanceUV(), uv);
    EXPECT_TRUE(moved.getInstanceUV().empty());
    // Until here assigned held a borrowed field; assigning from an owning object gives it a field
    // copy of its own.
    assigned = copy;
    EXPECT_NE(assigned.getCrossField(), copy.getCrossField());
}

TEST(TriMeshQuadrangulizer, VertexInstancesSplitTheFansBetweenCutEdges)
{
    // grid(4): vertex y * 5 + x; 6, 7 and 8 lie inside.
    auto mesh = test::triMeshOf(test::grid(4));
    oxMeshProperties properties(mesh.get());
    const tEdgeProperty& table = properties.edges();
    const oxIndexBuffer& indices = *mesh->getIndexBuffer();

    oxCrossField uncut(mesh.get());
    qzFlatField(uncut, table, {}, {});
    oxTriMeshQuadrangulizer plain(&uncut);
    QzAccess::computeVertexInstances(plain);
    // 25 vertices with one instance each, times u and v, give 50. The 32 triangles have 96
    // corners, and with no cuts the corner list equals the index buffer.
    EXPECT_EQ(plain.getUnknownCount(), 50u);
    ASSERT_EQ(plain.getCornerInstances().size(), 96u);
    for (int i = 0; i < 96; ++i)
        EXPECT_EQ(plain.getCornerInstances()[size_t(i)], uint32_t(indices[i]));

    oxCrossField polyline(mesh.get());
    qzFlatField(polyline, table, {{6, 7}, {7, 8}}, {});
    oxTriMeshQuadrangulizer q(&polyline);
    QzAccess::computeVertexInstances(q);
    // Vertex 7 has two cut edges, which split its triangles into two fans: one keeps number 7, the
    // other gets the first free number, 25. Vertices 6 and 8 touch one cut edge each, so their
    // triangles still connect around the other way and one instance is enough. That makes 26
    // instances and 52 unknowns.
    EXPECT_EQ(q.getUnknownCount(), 52u);
    std::vector<std::set<uint32_t>> instances(25);
    for (int i = 0; i < 96; ++i)
        instances[size_t(indices[i])].insert(q.getCornerInstances()[size_t(i)]);
    EXPECT_EQ(instances[7], (std::set<uint32_t>{7, 25}));
    EXPECT_EQ(instances[6], std::set<uint32_t>{6});
    EXPECT_EQ(instances[8], std::set<uint32_t>{8});
}

TEST(TriMeshQuadrangulizer, ConstraintRowsOnHandBuiltMeshes)
{
    const test::MeshData gridData = test::grid(4);
    auto grid = test::triMeshOf(gridData);
    oxMeshProperties gridProperties(grid.get());
    const tEdgeProperty& gridTable = gridProperties.edges();
    // The triangle on the far side of edge 7-8, for the turned field.
    uint32_t beyond = 0;
    for (const tEdge& edge : gridTable.edges)
        if (edge.v0 == 7 && edge.v1 == 8)
            beyond = edge.t1;

    struct Row {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> cut;
        std::vector<uint32_t> singular;
        float turn; // added to the angle of triangle `beyond`
        size_t salient, cutEqualities, cutIntegers, singularIntegers;
    };
    // A cut edge can give two equalities, saying that the u and v shifts agree at both ends, and
    // four integer rows, one per coordinate and end. Where both sides share an instance and the
    // field does not turn, the terms cancel, so edge 7-12 gives none. A quarter turn sets u
    // against v and nothing cancels: 2 and 4. Three cuts give vertex 12 three instances but leave
    // one at each outer end, hence 2 equalities and 2 integer rows per edge, and 3 * 2 singular
    // rows.
    const Row rows[] = {
        {"flat, uncut", {}, {}, 0.0f, 0, 0, 0, 0},
        {"cut edge at a singular vertex", {{7, 12}}, {12}, 0.0f, 0, 0, 0, 2},
        {"matched quarter turn across a cut", {{7, 8}}, {}, 1.5707964f, 0, 2, 4, 0},
        // The charts still join by the nearest quarter turn where the field
        // turns further across the cut, and around a singular vertex.
        {"mismatched cut edge", {{7, 8}}, {}, 1.5707964f + 0.3f, 0, 2, 4, 0},
        {"three instances of a singular vertex", {{12, 7}, {12, 13}, {12, 17}}, {12}, 0.0f, 0, 6, 6, 6},
    };
    for (const Row& row : rows) {
        oxCrossField field(grid.get());
        qzFlatField(field, gridTable, row.cut, row.singular);
        QzFieldAccess::angles(field)[beyond] += row.turn;
        oxTriMeshQuadrangulizer q(&field);
        QzAccess::computeVertexInstances(q);
        QzRows salientIntegers, cutIntegers, singularIntegers;
        QzEqualityRows salientEqualities, cutEqualities;
        QzAccess::salientEdgeRows(q, salientIntegers, salientEqualities);
        QzAccess::cutGraphRows(q, cutIntegers, cutEqualities);
        QzAccess::singularVertexRows(q, singularIntegers);
        EXPECT_EQ(salientIntegers.size() + salientEqualities.size(), row.salient) << "case " << row.name;
        EXPECT_EQ(cutEqualities.size(), row.cutEqualities) << "case " << row.name;
        EXPECT_EQ(cutIntegers.size(), row.cutIntegers) << "case " << row.name;
        ASSERT_EQ(singularIntegers.size(), row.singularIntegers) << "case " << row.name;
        for (const auto& r : cutIntegers)
            EXPECT_TRUE(qzRowIsClean(r)) << "case " << row.name;
        for (const auto& [r, value] : cutEqualities) {
            EXPECT_TRUE(qzRowIsClean(r)) << "case " << row.name;
            EXPECT_EQ(value, 0.0f);
        }
        // One row for u and one for v of every instance, ascending.
        uint32_t previous = 0;
        // Index 0 is a valid unknown, so previous starting at 0 cannot mean that no row has been
        // seen yet; the flag does.
        bool first = true;
        for (const auto& r : singularIntegers) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].value, 1.0f);
            EXPECT_TRUE(first || r[0].index > previous) << "case " << row.name;
            previous = r[0].index;
            first = false;
        }
    }

    // Each border edge of the flat grid lies on one iso-line: v along the
    // field (the edges along x), u across it.
    {
        oxCrossField field(grid.get());
        qzFlatField(field, gridTable, {}, {});
        oxTriMeshQuadrangulizer q(&field);
        QzAccess::computeVertexInstances(q);
        QzRows integers;
        QzEqualityRows equalities;
        QzAccess::borderRows(q, integers, equalities);
        // The outline of the 4 by 4 grid has 16 edges. Each gives one equality and one integer
        // row, in the same order, which is why one iterator can walk the integers alongside.
        ASSERT_EQ(equalities.size(), 16u);
        ASSERT_EQ(integers.size(), 16u);
        auto integer = integers.begin();
        for (const auto& [row, value] : equalities) {
            ASSERT_EQ(row.size(), 2u);
            // With no cuts an instance has its vertex's number, so index / 2 finds the position
            // and index % 2 tells u from v. For the edge 0-1 along x the row holds unknowns 1 and
            // 3, which keeps v equal at both ends, and the integer row pins unknown 1.
            const Vec3 a = gridData.positions[row[0].index / 2], b = gridData.positions[row[1].index / 2];
            const bool alongX = a.Y() == b.Y();
            EXPECT_EQ(row[0].index % 2, alongX ? 1u : 0u) << a.X() << ", " << a.Y();
            EXPECT_EQ(row[0].index % 2, row[1].index % 2);
            EXPECT_EQ(value, 0.0f);
            ASSERT_EQ(integer->size(), 1u);
            EXPECT_EQ((*integer++)[0].index, row[0].index);
        }
    }

    // Two triangles hinged on the edge from vertex 0 to vertex 1, folded by
    // 90 degrees or flat.
    struct Hinge {
        const char* name;
        Vec3 fourth;
        float angle0, angle1;
        std::vector<uint32_t> equality; // unknowns of the one equality row
        uint32_t integer;
    };
    // The shared edge runs along x and the first normal is +z. A fourth point at z = -1 gives the
    // second triangle the normal -y, a fold of 90 degrees; at y = -1 it gives +z, no fold.
    // Unknowns 1 and 3 are v at vertices 0 and 1, which a field along the edge holds equal; a
    // field across it does so for u, 0 and 2.
    const Hinge hinges[] = {
        {"folded, field along the edge", Vec3(0.5f, 0.0f, -1.0f), 0.0f, 0.0f, {1, 3}, 1},
        {"folded, field across the edge", Vec3(0.5f, 0.0f, -1.0f), kQzPi / 2, kQzPi / 2, {0, 2}, 0},
        {"folded, field 30 degrees off the edge", Vec3(0.5f, 0.0f, -1.0f), kQzPi / 6, 0.0f, {}, 0},
        {"flat", Vec3(0.5f, -1.0f, 0.0f), 0.0f, 0.0f, {}, 0},
    };
    for (const Hinge& hinge : hinges) {
        test::MeshData data;
        data.positions = {Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), Vec3(0.5f, 1.0f, 0.0f), hinge.fourth};
        data.indices = {0, 1, 2, 1, 0, 3};
        auto mesh = test::triMeshOf(data);
        oxCrossField field(mesh.get());
        // Two triangles sharing an edge have five edges, hence five cut flags.
        QzFieldAccess::handMade(field, {hinge.angle0, hinge.angle1}, {false, false, false, false, false}, {});
        oxTriMeshQuadrangulizer q(&field);
        QzAccess::computeVertexInstances(q);
        QzRows integers;
        QzEqualityRows equalities;
        QzAccess::salientEdgeRows(q, integers, equalities);
        if (hinge.equality.empty()) {
            EXPECT_TRUE(integers.empty() && equalities.empty()) << "case " << hinge.name;
            continue;
        }
        ASSERT_EQ(equalities.size(), 1u) << "case " << hinge.name;
        ASSERT_EQ(integers.size(), 1u) << "case " << hinge.name;
        const auto& equality = equalities.front().first;
        ASSERT_EQ(equality.size(), 2u);
        EXPECT_EQ(equality[0].index, hinge.equality[0]) << "case " << hinge.name;
        EXPECT_EQ(equality[1].index, hinge.equality[1]) << "case " << hinge.name;
        EXPECT_EQ(equality[0].value, 1.0f);
        EXPECT_EQ(equality[1].value, -1.0f);
        EXPECT_EQ(integers.front()[0].index, hinge.integer) << "case " << hinge.name;
    }
}

struct QzMeshCase {
    const char* name;
    std::function<test::MeshData()> make;
    bool salientEdges;
};

TEST(TriMeshQuadrangulizer, ParameterizationFollowsTheFieldOnGeneratedMeshes)
{
    const QzMeshCase cases[] = {
        {"icosphere", [] { return test::icosphere(2); }, false},
        {"torus", [] { return test::torus(30, 12); }, false},
        {"sharpBox", [] { return test::subdividedBox(6, Vec3(1.0f, 1.0f, 1.0f)); }, true},
        {"roundedBox", [] { return test::roundedBox(8, Vec3(2.0f, 2.0f, 2.0f), 0.4f); }, false},
        {"cappedCylinder", [] { return test::cappedCylinder(24, 8, 3, 0.5f, 2.0f); }, false},
        {"openCylinder", [] { return test::cylinder(24, 8, 0.5f, 2.0f); }, false},
        {"planarGrid", [] { return test::grid(14); }, false},
    };
    // The chord of 4.5 degrees on the unit circle: 2 * sin(2.25 degrees) is about 0.0785. Further
    // down its square, about 0.0062, limits the residual, which is treated as a squared distance.
    const float chord = 2.0f * std::sin(0.03926991f);
    for (const QzMeshCase& c : cases) {
        const test::MeshData data = c.make();
        auto mesh = test::triMeshOf(data);
        auto q = qzOwningQuadrangulizer(mesh.get());
        q->setQuadSizeWRTMeshExtent(0.1f);
        const float s = q->getQuadSize();
        QzAccess::parameterize(*q);
        const oxCrossField& field = *q->getCrossField();
        const std::vector<uint32_t>& corner = q->getCornerInstances();
        const std::vector<float>& uv = q->getInstanceUV();
        ASSERT_EQ(uv.size(), q->getUnknownCount()) << "case " << c.name;
        for (float value : uv)
            ASSERT_TRUE(std::isfinite(value)) << "case " << c.name;

        oxMeshProperties properties(mesh.get());
        const tEdgeProperty& table = properties.edges();
        const std::vector<Vec3>& normals = properties.triangleNormals().values;
        const std::vector<bool>& cut = field.getCutGraph();
        const unsigned triangles = unsigned(data.indices.size() / 3);
        // Finds the instance of vertex v that triangle t uses. The triangle is needed because a
        // vertex on a cut can have several instances. The last return serves only a vertex that is
        // not in t.
        auto instance = [&](uint32_t t, uint32_t v) {
            for (uint32_t k = 0; k < 3; ++k)
                if (data.indices[3 * t + k] == v)
                    return corner[3 * t + k];
            return v;
        };

        // Cut open, every part is a disc.
        const std::set<uint32_t> used(corner.begin(), corner.end());
        // Euler's count V - E + F is 1 for a disc. An inner cut edge has two copies once opened
        // and counts twice; a border edge has one copy anyway. A sphere starts at 2: cutting a
        // path of two edges adds two edges and one instance, which gives 2 - 2 + 1 = 1.
        size_t edges = table.edges.size();
        for (size_t e = 0; e < cut.size(); ++e)
            if (cut[e] && table.edges[e].t1 != tEdge::kNoTriangle)
                ++edges;
        EXPECT_EQ(long(used.size()) - long(edges) + long(triangles), 1L) << "case " << c.name;

        std::vector<bool> singular(data.positions.size(), false);
        for (uint32_t v : field.getSingularVertices()) {
            singular[v] = true;
            // Going through the triangles around the vertex reaches all its instances, not only
            // the one that kept its number. Some triangles come up twice, which does no harm.
            for (uint32_t e : table.vertexEdges[v])
                for (uint32_t t : {table.edges[e].t0, table.edges[e].t1}) {
                    if (t == tEdge::kNoTriangle)
                        continue;
                    const uint32_t k = instance(t, v);
                    EXPECT_TRUE(qzNearInteger(uv[2 * k]) && qzNearInteger(uv[2 * k + 1]))
                        << "case " << c.name << " singular vertex " << v << " at " << uv[2 * k] << ", "
                        << uv[2 * k + 1];
                }
        }

        // Across a matched cut edge the charts differ by a quarter turn and
        // a whole shift.
        unsigned matchedEdges = 0;
        for (size_t e = 0; e < cut.size(); ++e) {
            const tEdge& edge = table.edges[e];
            if (!cut[e] || edge.t1 == tEdge::kNoTriangle || singular[edge.v0] || singular[edge.v1])
                continue;
            // kappa relates the bases of the two triangles across the edge, so that their angles
            // can be compared. The turn found by bestQuarterTurn is not used here; only the
            // residual decides whether the edge counts as matched.
            const float kappa =
                edgeTransportAngle(normals[edge.t0], normals[edge.t1], data.positions[edge.v0], data.positions[edge.v1],
                                   field.getTriangleBasis(edge.t0), field.getTriangleBasis(edge.t1));
            float residual = 0.0f;
            bestQuarterTurn(field.getTriangleAngle(edge.t0), field.getTriangleAngle(edge.t1), kappa, residual);
            if (residual > chord * chord)
                continue;
            ++matchedEdges;
            auto at = [&](uint32_t t, uint32_t v) {
                const uint32_t k = instance(t, v);
                return std::make_pair(uv[2 * k], uv[2 * k + 1]);
            };
            const auto a0 = at(edge.t0, edge.v0), b0 = at(edge.t0, edge.v1);
            const auto a1 = at(edge.t1, edge.v0), b1 = at(edge.t1, edge.v1);
            // One of the four quarter turns, with one shift, has to carry both ends of the edge
            // from t0's chart to t1's. The shift comes from v0 and is tested at v1. For example a0
            // = (2, 1) turned once is (-1, 2); if a1 is (4, 2), the shift is (5, 0), and b0 must
            // land on b1 with it.
            bool fits = false;
            for (int k = 0; k < 4 && !fits; ++k) {
                auto turn = [k](std::pair<float, float> p) {
                    for (int i = 0; i < k; ++i)
                        p = {-p.second, p.first};
                    return p;
                };
                const auto ra = turn(a0), rb = turn(b0);
                const float su = a1.first - ra.first, sv = a1.second - ra.second;
                fits = std::fabs(b1.first - rb.first - su) < 1e-3f && std::fabs(b1.second - rb.second - sv) < 1e-3f &&
                       qzNearInteger(su) && qzNearInteger(sv);
            }
            EXPECT_TRUE(fits) << "case " << c.name << " cut edge " << e;
        }

        std::vector<float> along;
        for (unsigned t = 0; t < triangles; ++t) {
            const Vec3 p0 = data.positions[data.indices[3 * t]];
            const Vec3 e1 = data.positions[data.indices[3 * t + 1]] - p0;
            const Vec3 e2 = data.positions[data.indices[3 * t + 2]] - p0;
            const Vec3 n = e1.Cross(e2);
            const float squared = n.SquaredLength();
            // Gradient of the linear function through the three corner values. With e1 = (2, 0, 0)
            // and e2 = (0, 1, 0), n is (0, 0, 2) and e2 x n is (2, 0, 0); a rise of 3 along e1
            // gives 3 * 2 / 4 = 1.5 per unit length. The triangle must have an area, or squared is
            // zero.
            auto gradient = [&](int coordinate) {
                const float f0 = uv[2 * corner[3 * t] + coordinate];
                const float f1 = uv[2 * corner[3 * t + 1] + coordinate];
                const float f2 = uv[2 * corner[3 * t + 2] + coordinate];
                return (e2.Cross(n) * (f1 - f0) + n.Cross(e1) * (f2 - f0)) / squared;
            };
            const Vec3& b = field.getTriangleBasis(t);
            const float theta = field.getTriangleAngle(t);
            const Vec3 side = normals[t].Cross(b);
            const Vec3 d1 = b * std::cos(theta) + side * std::sin(theta);
            // d2 is d1 turned by 90 degrees in the triangle's plane, the direction v should
            // follow. Its sign does not matter, since absolute values are collected.
            const Vec3 d2 = b * std::sin(theta) - side * std::cos(theta);
            along.push_back(std::fabs(gradient(0).Dot(d1)));
            along.push_back(std::fabs(gradient(1).Dot(d2)));
        }
        // nth_element puts the median in the middle without a full sort. Testing the median lets
        // single triangles stray. One unit of u or v per length s means that gradient times s is
        // near 1.
        std::nth_element(along.begin(), along.begin() + long(along.size() / 2), along.end());
        EXPECT_NEAR(along[along.size() / 2] * s, 1.0f, 0.2f) << "case " << c.name;

        if (c.salientEdges) {
            // Every edge of the box lies on an integer iso-line of u or v.
            unsigned salient = 0;
            for (const tEdge& edge : table.edges) {
                // A dot product of 0.5 is an angle of 60 degrees between normals, so the 90 degree
                // edges of the box count and the flat ones inside its faces do not. 12 box edges
                // of 6 segments each give 72.
                if (edge.t1 == tEdge::kNoTriangle || normals[edge.t0].Dot(normals[edge.t1]) > 0.5f)
                    continue;
                ++salient;
                // Both instances come from t0, so that the two uv values belong to the same chart.
                const uint32_t ka = instance(edge.t0, edge.v0), kb = instance(edge.t0, edge.v1);
                const bool onU = qzNearInteger(uv[2 * ka]) && std::fabs(uv[2 * ka] - uv[2 * kb]) < 1e-3f;
                const bool onV = qzNearInteger(uv[2 * ka + 1]) && std::fabs(uv[2 * ka + 1] - uv[2 * kb + 1]) < 1e-3f;
                EXPECT_TRUE(onU || onV) << "case " << c.name << " edge " << edge.v0 << "-" << edge.v1;
            }
            EXPECT_EQ(salient, 12u * 6u) << "case " << c.name;
        }
        std::cout << c.name << ": " << triangles << " triangles, " << field.getSingularVertices().size()
                  << " singular vertices, " << matchedEdges << " matched cut edges" << std::endl;
    }
}

TEST(TriMeshQuadrangulizer, SeveralPartsFlatTrianglesAndUnusedVerticesStillGetAFiniteParameterization)
{
    // A grid (no singular vertex) and a sphere beside it, neither with a
    // curvature constraint, a triangle of zero area on the grid's lower
    // boundary and a vertex that no triangle uses.
    test::MeshData data = test::grid(10);
    const test::MeshData sphere = test::icosphere(2);
    const uint32_t offset = uint32_t(data.positions.size());
    for (const Vec3& p : sphere.positions)
        data.positions.push_back(p + Vec3(4.0f, 0.0f, 0.0f));
    for (uint32_t i : sphere.indices)
        data.indices.push_back(i + offset);
    data.positions.emplace_back(0.05f, 0.0f, 0.0f);
    // The new vertex lies between vertices 0 and 1, so the triangle hangs on the grid's edge 0-1.
    // Being appended last keeps it out of the ranges measured at the end, where its zero normal
    // would be a divisor.
    data.indices.insert(data.indices.end(), {0, uint32_t(data.positions.size() - 1), 1});
    data.positions.emplace_back(9.0f, 9.0f, 9.0f);
    const unsigned gridTriangles = 200;
    const unsigned sphereTriangles = unsigned(sphere.indices.size() / 3);

    auto mesh = test::triMeshOf(data);
    auto q = qzOwningQuadrangulizer(mesh.get());
    q->setQuadSizeAbsolute(0.1f);
    QzAccess::parameterize(*q);
    const std::vector<float>& uv = q->getInstanceUV();
    ASSERT_EQ(uv.size(), q->getUnknownCount());
    for (float value : uv)
        ASSERT_TRUE(std::isfinite(value));
    // Cut open, each part is a disc.
    oxMeshProperties properties(mesh.get());
    const tEdgeProperty& table = properties.edges();
    const std::vector<bool>& cut = q->getCrossField()->getCutGraph();
    long edges = long(table.edges.size());
    for (size_t e = 0; e < cut.size(); ++e)
        edges += cut[e] && table.edges[e].t1 != tEdge::kNoTriangle ? 1 : 0;
    const std::set<uint32_t> used(q->getCornerInstances().begin(), q->getCornerInstances().end());
    // Two separate discs give 1 + 1 = 2. The flat triangle adds one vertex, two edges and one
    // triangle to the grid's part and leaves its count alone; the unused vertex is in no corner
    // and so is not counted.
    EXPECT_EQ(long(used.size()) - edges + long(data.indices.size() / 3), 2L);

    const uint32_t unused = uint32_t(data.positions.size() - 1);
    // The first instances carry the vertex numbers, so 2 * unused is the right place even for a
    // vertex without corners.
    EXPECT_EQ(uv[2 * unused], 0.0f);
    EXPECT_EQ(uv[2 * unused + 1], 0.0f);

    // Both parts follow the field at one unit per quadSize.
    const oxCrossField& field = *q->getCrossField();
    const std::vector<uint32_t>& corner = q->getCornerInstances();
    // Measures how fast u grows along the field in triangle t; v is not tested here. With a quad
    // size of 0.1 the result should be near 10.
    auto alongField = [&](unsigned t) {
        const Vec3 p0 = data.positions[data.indices[3 * t]];
        const Vec3 e1 = data.positions[data.indices[3 * t + 1]] - p0;
        const Vec3 e2 = data.positions[data.indices[3 * t + 2]] - p0;
        const Vec3 n = e1.Cross(e2);
        const float f0 = uv[2 * corner[3 * t]], f1 = uv[2 * corner[3 * t + 1]], f2 = uv[2 * corner[3 * t + 2]];
        const Vec3 gradient = (e2.Cross(n) * (f1 - f0) + n.Cross(e1) * (f2 - f0)) / n.SquaredLength();
        const Vec3& b = field.getTriangleBasis(t);
        const float theta = field.getTriangleAngle(t);
        Vec3 unit = n;
        unit.Normalize();
        return std::fabs(gradient.Dot(b * std::cos(theta) + unit.Cross(b) * std::sin(theta)));
    };
    // Each part gets its own median, so a bad part cannot hide behind the other. Triangles 0 to
    // 199 are the grid, and the sphere's follow.
    for (auto [first, count] : {std::make_pair(0u, gridTriangles), std::make_pair(gridTriangles, sphereTriangles)}) {
        std::vector<float> values;
        for (unsigned t = first; t < first + count; ++t)
            values.push_back(alongField(t));
        std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
        EXPECT_NEAR(values[values.size() / 2] * 0.1f, 1.0f, 0.2f) << "part from triangle " << first;
    }
}

TEST(TriMeshQuadrangulizer, NoConstraintRowHoldsATinyCoefficient)
{
    auto mesh = test::triMeshOf(test::subdividedBox(6, Vec3(1.0f, 2.0f, 1.0f)));
    oxCrossField field(mesh.get());
    qzComputeQuietly(field);
    oxTriMeshQuadrangulizer q(&field);
    QzAccess::computeVertexInstances(q);
    QzRows integers;
    QzEqualityRows equalities;
    QzAccess::salientEdgeRows(q, integers, equalities);
    QzAccess::cutGraphRows(q, integers, equalities);
    QzAccess::singularVertexRows(q, integers);
    // Without these two checks, empty lists would let the loops below pass with nothing tested.
    EXPECT_FALSE(integers.empty());
    EXPECT_FALSE(equalities.empty());
    for (const auto& r : integers)
        EXPECT_TRUE(qzRowIsClean(r));
    for (const auto& [r, value] : equalities)
        EXPECT_TRUE(qzRowIsClean(r));
}

} // namespace
} // namespace ox
