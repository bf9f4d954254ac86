/*
 * Checks the cross field stage of quad remeshing, from small angle helpers up to whole generated
 * meshes. The helper tests compare hand-computed tables. The field tests either run compute()
 * through a wrapper that captures the console, or drive single stages through the access class in
 * the order init, constraints, solve or propagate, then clean. Results are judged by properties
 * that hold whatever the exact angles are, such as index sums, cut connectivity and costs. Two
 * pieces of global state are shared by the tests: the library's random sequence, which is reseeded
 * before runs that must repeat, and the buffer of std::cout, which is swapped and put back.
 */
#include "oxQuadRemeshTestAccess.h"
#include "oxQuadRemeshTestMeshes.h"

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/core/oxMeshRandom.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::Vec3;
using CfAccess = oxCrossFieldTestAccess;

// Rounded to float, this also serves as the inclusive upper bound for wrapped angles, so it has to
// be the nearest float to pi and not a shorter decimal.
constexpr float kCfPi = 3.1415927f;

// One generated mesh together with what is known about it in advance, so that the same loops can
// test surfaces of different topology.
struct CfMeshCase {
    const char* name;
    // A factory and not a mesh: each loop builds its own copy, and one test cannot alter the input
    // of another.
    std::function<test::MeshData()> make;
    // Only closed surfaces take part in the index sum check, because the fans around boundary
    // vertices do not close.
    bool closed;
    int eulerCharacteristic;
    // Whether the curvature stage is expected to find at least one feature edge and fix at least
    // one triangle's angle.
    bool curvatureConstraints;
};

const std::vector<CfMeshCase>& cfMeshCases()
{
    // Built on first use and kept for the whole run, so the returned reference stays valid for
    // callers that loop over it.
    static const std::vector<CfMeshCase> cases = {
        {"icosphere", [] { return test::icosphere(2); }, true, 2, false},
        {"torus", [] { return test::torus(30, 12); }, true, 0, true},
        {"sharpBox", [] { return test::subdividedBox(6, Vec3(1.0f, 1.0f, 1.0f)); }, true, 2, true},
        {"roundedBox", [] { return test::roundedBox(8, Vec3(2.0f, 2.0f, 2.0f), 0.4f); }, true, 2, true},
        {"cappedCylinder", [] { return test::cappedCylinder(24, 8, 3, 0.5f, 2.0f); }, true, 2, true},
        {"openCylinder", [] { return test::cylinder(24, 8, 0.5f, 2.0f); }, false, 0, true},
        {"planarGrid", [] { return test::grid(14); }, false, 1, false},
    };
    return cases;
}

// compute() with the standard output captured. The curvature fit draws from
// the library's one random sequence: every field starts from the same draws,
// whichever tests ran before.
std::string cfComputeCaptured(oxCrossField& field)
{
    oxMeshRandom::reseed();
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    field.compute();
    // The old buffer has to be back before returning: captured is destroyed at the end of this
    // function, and std::cout would be left writing into it.
    std::cout.rdbuf(previous);
    return captured.str();
}

// Returns the number on the first line that starts with the prefix. A missing line gives NaN,
// which fails both an isfinite check and an equality check, since NaN differs from itself.
float cfNumberAfter(const std::string& text, const std::string& prefix)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stof(line.substr(prefix.size()));
    return std::nanf("");
}

// The expected value is the direction of the first basis minus that of the second, measured after
// the two triangles are unfolded flat about their common edge, and brought into [-pi, pi]. For
// bases at 170 and -170 degrees the difference is 340, which wraps to -20.
TEST(CrossFieldHelpers, EdgeTransportAngleTable)
{
    // The common edge runs along x from PB = 0 to PA = (1, 0, 0).
    const Vec3 pa(1.0f, 0.0f, 0.0f), pb(0.0f, 0.0f, 0.0f);
    const Vec3 up(0.0f, 0.0f, 1.0f), side(0.0f, -1.0f, 0.0f);
    // Builds a unit basis vector in the z = 0 plane, turned by the given degrees from the common
    // edge.
    auto inPlane = [](float degrees) {
        const float r = degrees * kCfPi / 180.0f;
        return Vec3(std::cos(r), std::sin(r), 0.0f);
    };
    struct Row {
        const char* name;
        Vec3 n0, n1, b0, b1;
        float expectedDegrees;
    };
    const Row rows[] = {
        {"same plane, same bases", up, up, inPlane(0), inPlane(0), 0.0f},
        {"second basis turned by 30 degrees", up, up, inPlane(0), inPlane(30), -30.0f},
        {"first basis turned by 45 degrees", up, up, inPlane(45), inPlane(0), 45.0f},
        {"difference wrapped into [-pi, pi]", up, up, inPlane(170), inPlane(-170), -20.0f},
        {"folded, both bases along the edge", up, side, inPlane(0), Vec3(1.0f, 0.0f, 0.0f), 0.0f},
        {"folded, second basis across the edge", up, side, inPlane(0), Vec3(0.0f, 0.0f, 1.0f), -90.0f},
    };
    for (const Row& row : rows) {
        const float kappa = edgeTransportAngle(row.n0, row.n1, pa, pb, row.b0, row.b1);
        // Compared in degrees, so the tolerance is a thousandth of a degree.
        EXPECT_NEAR(kappa * 180.0f / kCfPi, row.expectedDegrees, 1e-3f) << "case " << row.name;
        EXPECT_LE(std::fabs(kappa), kCfPi) << "case " << row.name;
    }
}

// The helper picks the count k from 0 to 3 for which angle + k quarter turns comes closest to
// reference + offset. With the angle a quarter turn ahead, k = 3 completes the full circle and
// lands back on the reference. With reference 1.6, k = 1 reaches about 1.571 and misses by only
// 0.029.
TEST(CrossFieldHelpers, BestQuarterTurnTable)
{
    struct Row {
        const char* name;
        float reference, angle, offset;
        unsigned expected;
    };
    const Row rows[] = {
        {"already aligned", 0.0f, 0.0f, 0.0f, 0},
        {"a quarter turn ahead comes round in three", 0.0f, 1.5707964f, 0.0f, 3},
        {"a quarter turn behind", 0.0f, -1.5707964f, 0.0f, 1},
        {"offset of a half turn", 0.0f, 0.0f, kCfPi, 2},
        {"reference ahead by a quarter turn plus noise", 1.6f, 0.0f, 0.0f, 1},
        {"offset added to the reference", 0.2f, 0.0f, 1.5707964f, 1},
    };
    for (const Row& row : rows) {
        // A squared distance cannot be negative, so this start value makes the later comparison
        // fail if the helper leaves the output unwritten.
        float squared = -1.0f;
        EXPECT_EQ(bestQuarterTurn(row.reference, row.angle, row.offset, squared), row.expected) << "case " << row.name;
        // The expected error is the squared chord between two points on the unit circle, not a
        // difference of angles. Directions a full turn apart therefore count as equal: 3 + 1
        // quarter turns compare as 0.
        const float reached = row.angle + float(row.expected) * 1.5707964f;
        const float expectedSquared = std::pow(std::cos(reached) - std::cos(row.reference + row.offset), 2.0f) +
                                      std::pow(std::sin(reached) - std::sin(row.reference + row.offset), 2.0f);
        EXPECT_NEAR(squared, expectedSquared, 1e-5f) << "case " << row.name;
    }
    // Starts away from the expected 0, so a pass shows that the exact match was written to the
    // output.
    float squared = 1.0f;
    EXPECT_EQ(bestQuarterTurn(0.0f, 1.5707964f, 0.0f, squared), 3u);
    EXPECT_NEAR(squared, 0.0f, 1e-10f);
}

TEST(CrossFieldHelpers, QuarterTurnSumsWrapIntoPlusMinusTwo)
{
    struct Row {
        float sum;
        float wrapped;
        bool singular;
    };
    // Whole multiples of four vanish: 3 becomes -1, 6 becomes 2 and -7 becomes 1. Both 2 and -2
    // stay as they are, so the range includes both ends. The sums are small whole numbers, which
    // float holds exactly, hence the exact comparison below.
    const Row rows[] = {{0, 0, false}, {1, 1, true},  {-1, -1, true}, {2, 2, true}, {-2, -2, true}, {3, -1, true},
                        {-3, 1, true}, {4, 0, false}, {-4, 0, false}, {6, 2, true}, {8, 0, false},  {-7, 1, true}};
    for (const Row& row : rows) {
        const float wrapped = detail::wrapQuarterTurnSum(row.sum);
        EXPECT_EQ(wrapped, row.wrapped) << "sum " << row.sum;
        EXPECT_EQ(detail::isSingularQuarterTurnSum(wrapped), row.singular) << "sum " << row.sum;
    }
}

TEST(CrossField, NewFieldHoldsZeroAnglesAndBases)
{
    auto mesh = test::triMeshOf(test::grid(2));
    oxCrossField field(mesh.get());
    EXPECT_EQ(field.getMesh(), mesh.get());
    // A 2 x 2 grid has two triangles per cell, eight in all. Angles and bases must be readable
    // before anything has been computed.
    for (unsigned t = 0; t < 8; ++t) {
        EXPECT_EQ(field.getTriangleAngle(t), 0.0f);
        EXPECT_EQ(field.getTriangleBasis(t), Vec3(0.0f, 0.0f, 0.0f));
    }
    EXPECT_TRUE(field.getSingularVertices().empty());
    EXPECT_TRUE(field.getCutGraph().empty());

    // A null mesh is accepted: compute() has to return without touching it and leave the cut graph
    // empty.
    oxCrossField none(nullptr);
    none.compute();
    EXPECT_TRUE(none.getCutGraph().empty());
    EXPECT_EQ(none.getMesh(), nullptr);
}

TEST(CrossField, CurvatureConstraintsFireOnFoldsNeverOnTheSphere)
{
    for (const CfMeshCase& c : cfMeshCases()) {
        auto mesh = test::triMeshOf(c.make());
        oxCrossField field(mesh.get());
        // Reseeded for each mesh, so a case gives the same curvature fit wherever it stands in the
        // list.
        oxMeshRandom::reseed();
        CfAccess::init(field);
        CfAccess::computeConstraints(field);
        // The feature count and the angles are read between the constraint stage and clean().
        const unsigned features = CfAccess::featureEdgeCount(field);
        unsigned constrained = 0;
        // At this stage a finite angle marks a triangle fixed by a constraint; the others hold
        // infinity. Counting the finite ones tells whether the feature edges really reached the
        // triangles.
        for (float angle : CfAccess::angles(field))
            constrained += std::isfinite(angle) ? 1u : 0u;
        CfAccess::clean(field);
        EXPECT_EQ(features > 0, c.curvatureConstraints) << "case " << c.name << ": " << features;
        EXPECT_EQ(constrained > 0, c.curvatureConstraints) << "case " << c.name;
    }
}

TEST(CrossField, ThresholdsDecideWhichVerticesConstrain)
{
    auto mesh = test::triMeshOf(test::cylinder(32, 12, 0.5f, 2.0f));
    oxCrossField field(mesh.get());
    // The cylinder's curvature radius is a quarter of its extent: a
    // threshold above 4 rejects it.
    field.setCurvatureConstraintThresholds(4.5f, 0.8f);
    CfAccess::init(field);
    CfAccess::computeConstraints(field);
    EXPECT_EQ(CfAccess::featureEdgeCount(field), 0u);
    CfAccess::clean(field);
    // With 3 the ratio of 4 passes, on the same mesh and the same field object. Running init again
    // after clean() also shows that a cleaned field can go through the stages a second time.
    field.setCurvatureConstraintThresholds(3.0f, 0.8f);
    CfAccess::init(field);
    CfAccess::computeConstraints(field);
    EXPECT_GT(CfAccess::featureEdgeCount(field), 0u);
    CfAccess::clean(field);
}

TEST(CrossField, SmoothingSolvesEveryConnectedPartWithoutConstraints)
{
    // Two separate grids and a sphere: no constraint anywhere, each part
    // held by its first triangle.
    test::MeshData parts = test::grid(4);
    test::MeshData sphere = test::icosphere(2);
    // Taken before the sphere's points are appended, so it is the index of the sphere's first
    // vertex in the joined mesh.
    const uint32_t offset = uint32_t(parts.positions.size());
    for (const Vec3& p : sphere.positions)
        parts.positions.push_back(p + Vec3(3.0f, 0.0f, 0.0f));
    for (uint32_t i : sphere.indices)
        parts.indices.push_back(i + offset);
    auto mesh = test::triMeshOf(parts);
    oxCrossField field(mesh.get());
    std::ostringstream solverLines;
    std::streambuf* previous = std::cout.rdbuf(solverLines.rdbuf());
    CfAccess::init(field);
    CfAccess::computeConstraints(field);
    CfAccess::createAndSolveSystem(field);
    // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and would
    // skip this line.
    std::cout.rdbuf(previous);
    const std::vector<float> angles = CfAccess::angles(field);
    CfAccess::clean(field);
    for (size_t t = 0; t < angles.size(); ++t)
        ASSERT_TRUE(std::isfinite(angles[t])) << "triangle " << t;
    // The 4 x 4 grid supplies triangles 0 to 31, so triangle 32 is the sphere's first. Each part's
    // first triangle is held at exactly 0; without such an anchor a part could turn freely and its
    // system would have no unique solution.
    EXPECT_EQ(angles[0], 0.0f);
    EXPECT_EQ(angles[32], 0.0f);
    // Periods count quarter turns across an edge, so after solving they must be whole numbers and
    // not the fractions of a relaxed solution.
    for (float p : CfAccess::edgePeriods(field))
        EXPECT_EQ(p, std::floor(p));
}

TEST(CrossField, GeneratedMeshesGetAFiniteCombedFieldWithACutThroughEverySingularity)
{
    for (const CfMeshCase& c : cfMeshCases()) {
        const test::MeshData data = c.make();
        auto mesh = test::triMeshOf(data);
        oxCrossField field(mesh.get());
        const std::string output = cfComputeCaptured(field);
        const unsigned triangles = unsigned(data.indices.size() / 3);
        for (unsigned t = 0; t < triangles; ++t)
            ASSERT_TRUE(std::isfinite(field.getTriangleAngle(t))) << "case " << c.name << " triangle " << t;

        const float cost = cfNumberAfter(output, "cost = ");
        const float newCost = cfNumberAfter(output, "new cost = ");
        // Stops here when either cost line is absent, since the NaN would make the comparison
        // below meaningless.
        ASSERT_TRUE(std::isfinite(cost) && std::isfinite(newCost)) << "case " << c.name << "\n" << output;
        EXPECT_LE(newCost, cost) << "case " << c.name;

        // A second edge table is built from the same mesh. The cut graph has one flag per edge in
        // this table's order, so the sizes are compared before either is indexed by the other.
        oxMeshProperties properties(mesh.get());
        const tEdgeProperty& table = properties.edges();
        const std::vector<bool>& cut = field.getCutGraph();
        ASSERT_EQ(cut.size(), table.edges.size()) << "case " << c.name;
        std::vector<bool> onCut(data.positions.size(), false);
        // Both ends of a cut edge are marked, so a singular vertex counts as reached if at least
        // one of its edges is on the cut.
        for (size_t e = 0; e < cut.size(); ++e)
            if (cut[e])
                onCut[table.edges[e].v0] = onCut[table.edges[e].v1] = true;
        for (uint32_t s : field.getSingularVertices())
            EXPECT_TRUE(onCut[s]) << "case " << c.name << " singular vertex " << s;
        for (size_t e = 0; e < cut.size(); ++e) {
            if (table.edges[e].t1 == tEdge::kNoTriangle) {
                EXPECT_TRUE(cut[e]) << "case " << c.name << ": a boundary edge stays on the cut";
            }
        }

        // Poincare-Hopf: the indices of a closed surface add up to its Euler
        // characteristic, in quarter turns.
        // Combing turns whole triangles by quarter turns, which leaves the
        // sums around interior vertices as they were, not those along a
        // boundary, whose fans do not close.
        std::vector<bool> onBoundary(data.positions.size(), false);
        for (const tEdge& edge : table.edges)
            if (edge.t1 == tEdge::kNoTriangle)
                onBoundary[edge.v0] = onBoundary[edge.v1] = true;
        const std::vector<float> sums = CfAccess::quarterTurnSums(field);
        float total = 0.0f;
        std::vector<uint32_t> singular, listed;
        // Going through the vertices in rising order makes the later comparison demand that the
        // field lists its singular vertices in rising order too, each once.
        for (uint32_t v = 0; v < sums.size(); ++v) {
            const float wrapped = detail::wrapQuarterTurnSum(sums[v]);
            if (!onBoundary[v] && detail::isSingularQuarterTurnSum(wrapped)) {
                singular.push_back(v);
                total += wrapped;
            }
        }
        for (uint32_t v : field.getSingularVertices())
            if (!onBoundary[v])
                listed.push_back(v);
        EXPECT_EQ(singular, listed) << "case " << c.name;
        if (c.closed) {
            // A surface with characteristic 2 must total 8 quarter turns, for example eight
            // vertices of one each; the torus must total 0. The absolute value leaves the sign
            // convention of the sums open.
            EXPECT_EQ(std::fabs(total), 4.0f * float(c.eulerCharacteristic)) << "case " << c.name;
        }
    }
}

TEST(CrossField, SphereCutIsATreeThroughItsSingularities)
{
    auto mesh = test::triMeshOf(test::icosphere(2));
    oxCrossField field(mesh.get());
    cfComputeCaptured(field);
    EXPECT_GE(field.getSingularVertices().size(), 2u);
    oxMeshProperties properties(mesh.get());
    const tEdgeProperty& table = properties.edges();
    // A union-find over the vertices: each starts as its own root, and every cut edge joins two
    // sets.
    std::vector<uint32_t> parent(table.vertexEdges.size());
    for (uint32_t v = 0; v < parent.size(); ++v)
        parent[v] = v;
    auto find = [&](uint32_t v) {
        while (parent[v] != v)
            v = parent[v];
        return v;
    };
    std::set<uint32_t> vertices;
    unsigned edges = 0;
    for (size_t e = 0; e < table.edges.size(); ++e) {
        if (!field.getCutGraph()[e])
            continue;
        ++edges;
        const uint32_t a = find(table.edges[e].v0), b = find(table.edges[e].v1);
        // If both ends already share a root, an earlier cut edge path connects them and this edge
        // would close a loop.
        EXPECT_NE(a, b) << "the cut closes a cycle at edge " << e;
        parent[a] = b;
        vertices.insert(table.edges[e].v0);
        vertices.insert(table.edges[e].v1);
    }
    // A graph without cycles has one vertex more than edges only if it is in one piece; two
    // separate trees would have two more. An empty cut fails as well, with 1 against 0.
    EXPECT_EQ(edges + 1, vertices.size());
}

TEST(CrossField, WithoutSingularitiesBothCostsAgree)
{
    auto mesh = test::triMeshOf(test::grid(12));
    oxCrossField field(mesh.get());
    const std::string output = cfComputeCaptured(field);
    EXPECT_TRUE(field.getSingularVertices().empty());
    // With no singular vertex the refinement has nothing to change, so the costs match exactly. If
    // both lines were missing, NaN against NaN would fail.
    EXPECT_EQ(cfNumberAfter(output, "cost = "), cfNumberAfter(output, "new cost = ")) << output;
}

TEST(CrossField, SecondComputeGivesIdenticalResults)
{
    auto mesh = test::triMeshOf(test::cappedCylinder(24, 8, 3, 0.5f, 2.0f));
    oxCrossField field(mesh.get());
    oxMeshRandom::reseed();
    cfComputeCaptured(field);
    // A copy taken before the second run, since that run overwrites the field's results in place.
    const oxCrossField first(field);
    oxMeshRandom::reseed();
    cfComputeCaptured(field);
    EXPECT_EQ(field.getSingularVertices(), first.getSingularVertices());
    EXPECT_EQ(field.getCutGraph(), first.getCutGraph());
    for (unsigned t = 0; t < unsigned(mesh->GetTriangleQuantity()); ++t) {
        EXPECT_EQ(field.getTriangleAngle(t), first.getTriangleAngle(t)) << "triangle " << t;
        EXPECT_EQ(field.getTriangleBasis(t), first.getTriangleBasis(t)) << "triangle " << t;
    }
    // Adapting the mesh to the field is expected to leave the angle of triangle 0 as it was
    // computed.
    field.optimiseMeshToCrossField();
    EXPECT_EQ(field.getTriangleAngle(0), first.getTriangleAngle(0));
}

TEST(CrossField, PropagationCombsExactlyWhatTheWalkFromTriangleZeroReaches)
{
    // A flat 6 x 6 grid cut in two by the column of edges x = 0.5: the walk
    // from triangle 0 must stay on the left half. A separate 2 x 2 grid
    // beside it is a part of its own, walked from its first triangle (72).
    test::MeshData data = test::grid(6);
    const test::MeshData second = test::grid(2);
    const uint32_t offset = uint32_t(data.positions.size());
    for (const Vec3& p : second.positions)
        data.positions.push_back(p + Vec3(2.0f, 0.0f, 0.0f));
    for (uint32_t i : second.indices)
        data.indices.push_back(i + offset);
    auto mesh = test::triMeshOf(data);
    oxMeshProperties properties(mesh.get());
    const tEdgeProperty& table = properties.edges();
    const unsigned triangles = unsigned(data.indices.size() / 3);
    std::vector<bool> cut(table.edges.size(), false);
    for (size_t e = 0; e < table.edges.size(); ++e) {
        const Vec3& a = data.positions[table.edges[e].v0];
        const Vec3& b = data.positions[table.edges[e].v1];
        // Both ends must lie on the column, so edges that merely touch it stay open. The second
        // grid is shifted by 2 in x, far enough that none of its edges qualify.
        cut[e] = std::fabs(a.X() - 0.5f) < 1e-4f && std::fabs(b.X() - 0.5f) < 1e-4f;
    }
    // One direction everywhere, each triangle's angle off by its own number
    // of quarter turns.
    oxCrossField field(mesh.get());
    // init must come first: the angles below are measured from the triangle bases it sets up. The
    // angles and the cut are then replaced by hand, so propagation runs on known input without a
    // solve.
    CfAccess::init(field);
    std::vector<float> angles(triangles);
    for (unsigned t = 0; t < triangles; ++t) {
        const Vec3& b = field.getTriangleBasis(t);
        // Minus the basis's own direction cancels it, leaving a world direction of 0.3 radians
        // plus quarter turns. The turn count (t * 7) % 4 runs 0, 3, 2, 1, so triangles with
        // consecutive numbers disagree until they are combed.
        angles[t] = std::atan2(-b.Y(), b.X()) + 0.3f + float((t * 7) % 4) * 1.5707964f;
    }
    CfAccess::angles(field) = angles;
    CfAccess::cutGraph(field) = cut;
    CfAccess::propagateOrientation(field);
    CfAccess::clean(field);

    // An independent breadth-first walk predicts what propagation may reach. The entry holds the
    // walk's first triangle and doubles as the visited mark, with kNoTriangle meaning not reached.
    std::vector<uint32_t> walkOf(triangles, tEdge::kNoTriangle);
    for (uint32_t start : {0u, 72u}) {
        std::deque<uint32_t> queue{start};
        walkOf[start] = start;
        while (!queue.empty()) {
            const uint32_t g = queue.front();
            queue.pop_front();
            for (uint32_t e : table.triangleEdges[g]) {
                const tEdge& edge = table.edges[e];
                const uint32_t u = edge.t0 == g ? edge.t1 : edge.t0;
                // Three things stop the walk: a cut edge, the open border where there is no second
                // triangle, and a triangle already visited.
                if (!cut[e] && u != tEdge::kNoTriangle && walkOf[u] == tEdge::kNoTriangle) {
                    walkOf[u] = start;
                    queue.push_back(u);
                }
            }
        }
    }
    // Turns the basis by the angle within the flat grid's plane, giving a world direction that can
    // be compared between triangles with different bases.
    auto direction = [&](unsigned t) {
        const Vec3& b = field.getTriangleBasis(t);
        const float a = field.getTriangleAngle(t);
        return b * std::cos(a) + Vec3(0.0f, 0.0f, 1.0f).Cross(b) * std::sin(a);
    };
    unsigned reached = 0;
    for (unsigned t = 0; t < triangles; ++t) {
        if (walkOf[t] == tEdge::kNoTriangle) {
            // Beyond the cut the angle must be exactly the one put in, not merely an equivalent
            // direction.
            EXPECT_EQ(field.getTriangleAngle(t), angles[t]) << "triangle " << t;
            continue;
        }
        ++reached;
        // Every reached triangle now points where its walk's first one does.
        EXPECT_NEAR(direction(t).Dot(direction(walkOf[t])), 1.0f, 1e-4f) << "triangle " << t;
    }
    // Half of the 72 triangles lie left of the cut, and the small grid adds its 8. The count
    // guards against a test walk that reaches too little and so checks nothing.
    EXPECT_EQ(reached, 36u + 8u);
}

// After a failed smoothing solve the angles keep what the constraints gave
// them (+infinity elsewhere): the refinement must not turn them into NaN,
// and the quadrangulizer refuses the field with a record instead of
// returning null without a word.
TEST(CrossField, AFailedSmoothingKeepsTheAnglesAndIsReported)
{
    const test::MeshData data = test::torus(30, 12);
    auto mesh = test::triMeshOf(data);
    oxCrossField field(mesh.get());
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    oxMeshRandom::reseed();
    CfAccess::computeAfterFailedSmoothing(field);
    std::cout.rdbuf(previous);
    ASSERT_TRUE(field.failed());
    const unsigned triangles = unsigned(data.indices.size() / 3);
    unsigned constrained = 0;
    for (unsigned t = 0; t < triangles; ++t) {
        const float angle = field.getTriangleAngle(t);
        // Only NaN is rejected here, because infinity is the regular mark of a triangle without a
        // constraint.
        ASSERT_FALSE(std::isnan(angle)) << "triangle " << t;
        constrained += std::isfinite(angle) ? 1u : 0u;
    }
    EXPECT_GT(constrained, 0u) << "the torus's curvature constrains some triangles";
    // Some triangles must still be infinite, otherwise the run would not show how unsolved angles
    // are treated.
    EXPECT_LT(constrained, triangles);
    EXPECT_EQ(captured.str().find("cost = "), std::string::npos) << "no refinement ran";

    // Capturing starts after the field's own run, so the single record expected below comes from
    // the quadrangulizer's compute().
    test::oxTestLogCapture log;
    oxTriMeshQuadrangulizer quadrangulizer(&field);
    EXPECT_EQ(quadrangulizer.compute(), nullptr);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].type, oxLogType::WARNING);
    EXPECT_NE(log.records()[0].text.find("cross field could not be computed"), std::string::npos);
}

TEST(CrossField, MeshWithoutTrianglesGivesAnEmptyField)
{
    test::MeshData data;
    // Two points and no indices: the mesh exists and has vertices, but there is no triangle, edge
    // or corner to work on.
    data.positions = {Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f)};
    auto mesh = test::triMeshOf(data);
    oxCrossField field(mesh.get());
    const std::string output = cfComputeCaptured(field);
    EXPECT_TRUE(field.getSingularVertices().empty());
    EXPECT_TRUE(field.getCutGraph().empty());
    oxTriMeshQuadrangulizer quadrangulizer(&field);
    // Parameterizing is called directly, and must cope with zero triangles by producing no
    // corners, no coordinates and no unknowns.
    oxTriMeshQuadrangulizerTestAccess::parameterize(quadrangulizer);
    EXPECT_TRUE(quadrangulizer.getCornerInstances().empty());
    EXPECT_TRUE(quadrangulizer.getInstanceUV().empty());
    EXPECT_EQ(quadrangulizer.getUnknownCount(), 0u);
}

TEST(CrossField, CopiesShareTheMeshAndMovesEmptyTheSource)
{
    auto mesh = test::triMeshOf(test::icosphere(1));
    oxCrossField field(mesh.get());
    cfComputeCaptured(field);
    oxCrossField copy(field);
    EXPECT_EQ(copy.getMesh(), mesh.get());
    EXPECT_EQ(copy.getSingularVertices(), field.getSingularVertices());
    EXPECT_EQ(copy.getCutGraph(), field.getCutGraph());
    EXPECT_EQ(copy.getTriangleAngle(7), field.getTriangleAngle(7));

    oxCrossField moved(std::move(copy));
    EXPECT_EQ(moved.getCutGraph(), field.getCutGraph());
    // The source of a move is read on purpose: the class promises emptied lists there, while its
    // mesh pointer stays as it was.
    EXPECT_TRUE(copy.getCutGraph().empty());
    EXPECT_TRUE(copy.getSingularVertices().empty());
    EXPECT_EQ(copy.getMesh(), mesh.get());

    oxCrossField assigned(nullptr);
    assigned = field;
    EXPECT_EQ(assigned.getSingularVertices(), field.getSingularVertices());
    // Here the target already holds results, so the move assignment has to replace them and still
    // empty its source.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getCutGraph(), field.getCutGraph());
    EXPECT_TRUE(moved.getCutGraph().empty());
}

} // namespace
} // namespace ox
