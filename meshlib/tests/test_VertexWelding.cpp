/*
 * Runs the mesh welding, duplicate removal, sanity check and 64-bit key sort on small inputs whose
 * results can be worked out by hand. The welding cases build plain position and index lists, turn
 * them into a mesh, process that mesh in place and then read back the vertex count or the triangle
 * list. The tables hold one case per row and print the row's name on failure. The sort is tested
 * on bare arrays, without a mesh.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxRadixSortUInt64.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;
using Triangles = std::vector<std::array<uint32_t, 3>>;

// Reads the index buffer back as triples so that a whole result can be compared with ==. The bound
// i + 2 drops an incomplete triple at the end, and an empty buffer gives an empty list. The mesh
// must have an index buffer, since the pointer is dereferenced unchecked.
Triangles trianglesOf(const oxTriMesh& mesh)
{
    Triangles t;
    const oxIndexBuffer& indices = *mesh.getIndexBuffer();
    for (int i = 0; i + 2 < indices.GetIndexQuantity(); i += 3)
        t.push_back({uint32_t(indices[i]), uint32_t(indices[i + 1]), uint32_t(indices[i + 2])});
    return t;
}

// Puts the points on the x axis, so the box has extent on one axis only and the expected cells can
// be counted by hand. The single triangle uses points 0 to 2, so xs needs at least three entries.
// Later points belong to no triangle, yet the expected counts include them.
MeshData pointsOnX(const std::vector<float>& xs, float scale = 1.0f)
{
    MeshData m;
    for (float x : xs)
        m.positions.emplace_back(x * scale, 0.0f, 0.0f);
    m.indices = {0, 1, 2};
    return m;
}

// Builds a new mesh for each call because the weld changes the mesh it is given; the rows of a
// table therefore can't affect each other.
int weldedCount(const MeshData& data, float tolerance, bool relative)
{
    auto mesh = test::makeGeometry(data);
    oxMeshProcessing::WeldSimilarVertices(*mesh, tolerance, relative);
    return mesh->getVertexBuffer()->GetVertexQuantity();
}

TEST(VertexWelding, ToleranceSetsTheCellSide)
{
    struct Row {
        const char* name;
        std::vector<float> xs;
        float scale;
        float tolerance;
        bool relative;
        int vertices;
    };
    // The 0.5 rows show the cell borders: 0, 0.2 and 0.49 fall in the lower half, 0.51 and 1 in
    // the upper, so two vertices remain although 0.49 and 0.51 are only 0.02 apart. The absolute
    // rows scale the same points by 4, which makes the extent 4, so a tolerance of 2 has to act
    // like relative 0.5.
    const std::vector<Row> rows = {
        {"tolerance 0: equal positions weld, 1e-3 apart do not", {0, 1, 0.5f, 0.5f, 0.3f, 0.301f}, 1, 0, true, 5},
        // T = 429496 has k = 19 bits: cells of 2^19 / (2^32 - 1), about 1.22e-4.
        {"relative 1e-4", {0, 1, 0.3f, 0.30001f, 0.3003f}, 1, 1e-4f, true, 4},
        {"relative 0.5: two halves", {0, 0.2f, 0.49f, 0.51f, 1}, 1, 0.5f, true, 2},
        {"relative above 0.5: one cell", {0, 0.2f, 0.49f, 0.51f, 1}, 1, 0.7f, true, 1},
        {"negative: one cell", {0, 0.2f, 0.49f, 0.51f, 1}, 1, -0.1f, true, 1},
        {"absolute E: as relative 1", {0, 0.2f, 0.49f, 0.51f, 1}, 4, 4.0f, false, 1},
        {"absolute E / 2: as relative 0.5", {0, 0.2f, 0.49f, 0.51f, 1}, 4, 2.0f, false, 2},
        {"zero extent: one vertex", {0.25f, 0.25f, 0.25f}, 1, 0, true, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(weldedCount(pointsOnX(row.xs, row.scale), row.tolerance, row.relative), row.vertices) << row.name;

    // The merged vertex sits at the mean of its members.
    auto mesh = test::makeGeometry(pointsOnX({0, 1, 0.3f, 0.30001f}));
    oxMeshProcessing::WeldSimilarVertices(*mesh, 1e-4f, true);
    // Points 0 and 1 stay alone, so the merged pair becomes vertex 2. Its mean is (0.3 + 0.30001)
    // / 2 = 0.300005, and the 1e-7 margin is far smaller than the 5e-6 distance to either member,
    // so keeping one member unchanged would fail.
    EXPECT_NEAR(mesh->getVertexBuffer()->Position3(2).X(), 0.300005f, 1e-7f);
}

TEST(VertexWelding, BoxCornersAndNonFiniteCoordinatesStayInTheirFields)
{
    // The far corner quantises to the largest value on every axis, which
    // must not carry into the next field and meet the near corner's key.
    MeshData corners;
    // The four corners differ in at least one axis, so a count below 4 means that two different
    // keys became equal. The fourth corner is in no triangle but still counts.
    corners.positions = {Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(0, 0, 1), Vec3(1, 1, 0)};
    corners.indices = {0, 1, 2};
    EXPECT_EQ(weldedCount(corners, 0.0f, true), 4);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MeshData withNaN;
    withNaN.positions = {Vec3(0, 0, 0), Vec3(nan, 0, 0), Vec3(1, 0, 0)};
    withNaN.indices = {0, 1, 2};
    // The NaN point joins (0, 0, 0), which leaves that vertex and (1, 0, 0).
    EXPECT_EQ(weldedCount(withNaN, 0.0f, true), 2) << "NaN quantises to the box minimum";
    MeshData withInfinity;
    withInfinity.positions = {Vec3(0, 0, 0), Vec3(inf, 0, 0), Vec3(1, 0, 0)};
    withInfinity.indices = {0, 1, 2};
    EXPECT_EQ(weldedCount(withInfinity, 1e-3f, false), 1) << "an infinite extent leaves one cell";
}

// Takes a closed sphere apart into separate triangles, doubles them, and expects the weld to
// restore the sphere's vertex and triangle counts, both with exact copies and with slightly moved
// ones.
TEST(VertexWelding, IcosphereSoupWeldsBack)
{
    const MeshData sphere = test::icosphere(2, 1000.0f);
    for (float noise : {0.0f, 1e-6f * 2000.0f * 1e-3f}) {
        MeshData soup;
        // Each corner gets a vertex of its own, numbered by its place in the list, so no two
        // triangles share an index until the weld joins them.
        for (uint32_t index : sphere.indices) {
            soup.positions.push_back(sphere.positions[index]);
            soup.indices.push_back(uint32_t(soup.positions.size() - 1));
        }
        // Every triangle twice: the repeats go.
        const size_t once = soup.indices.size();
        for (size_t i = 0; i < once; ++i) {
            soup.positions.push_back(soup.positions[soup.indices[i]]);
            soup.indices.push_back(uint32_t(soup.positions.size() - 1));
        }
        auto mesh = test::makeGeometry(test::noisy(soup, noise, 5));
        oxMeshProcessing::WeldSimilarVertices(*mesh, 1e-5f, true);
        EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), int(sphere.positions.size())) << "noise " << noise;
        const Triangles triangles = trianglesOf(*mesh);
        // Counts one copy of each triangle. The second copy has other indices in the soup, so it
        // can be recognised as a repeat only after its vertices are welded.
        EXPECT_EQ(triangles.size(), sphere.indices.size() / 3) << "noise " << noise;
        for (const auto& t : triangles)
            EXPECT_TRUE(t[0] < t[1] && t[0] < t[2]) << "every triangle starts at its smallest index";
    }
}

TEST(VertexWelding, CollidingKeysKeepNoRepeat)
{
    // (0,4,7) and (0,5,7) share a triangle key.
    MeshData m;
    // Eight points at distinct whole positions don't merge at tolerance 0, so the indices in the
    // result are the same as in the input.
    for (int i = 0; i < 8; ++i)
        m.positions.emplace_back(float(i), 0.0f, 0.0f);
    // Eight triangles, of which four remain. (0,4,7) and (0,5,7) alternate, so comparing only
    // neighbours with equal keys would miss the repeats. (7,0,4) is a rotation of (0,4,7), and
    // (7,5,2) one of (2,7,5), while (2,5,7) has the opposite winding and stays.
    m.indices = {0, 4, 7, 0, 5, 7, 0, 4, 7, 0, 5, 7, 7, 0, 4, 2, 7, 5, 7, 5, 2, 2, 5, 7};
    auto mesh = test::makeGeometry(m);
    oxMeshProcessing::WeldSimilarVertices(*mesh, 0.0f, true);
    EXPECT_EQ(trianglesOf(*mesh), (Triangles{{0, 4, 7}, {0, 5, 7}, {2, 7, 5}, {2, 5, 7}}))
        << "a triangle and its reverse both stay, in input order";
}

TEST(VertexWelding, DuplicateTrianglesAndSanity)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> indices;
        bool keepOpposite;
        Triangles expected;
    };
    // A triangle is rotated until its smallest index comes first, which keeps its winding: (4,1,3)
    // and (3,4,1) both become (1,3,4). The reverse (0,2,1) can't be rotated into (0,1,2), so the
    // flag decides whether it stays.
    const std::vector<Row> rows = {
        {"reverse dropped", {0, 1, 2, 0, 2, 1}, false, {{0, 1, 2}}},
        {"reverse kept", {0, 1, 2, 0, 2, 1}, true, {{0, 1, 2}, {0, 2, 1}}},
        {"rotation is a repeat", {4, 1, 3, 3, 4, 1}, true, {{1, 3, 4}}},
        {"ordered by smallest vertex", {5, 6, 7, 2, 0, 1}, true, {{0, 1, 2}, {5, 6, 7}}},
    };
    for (const Row& row : rows) {
        MeshData m;
        // All positions coincide, so the expected lists hold only if duplicates are found by index
        // and no vertices are merged.
        m.positions.assign(8, Vec3(0, 0, 0));
        m.indices = row.indices;
        auto mesh = test::makeGeometry(m);
        oxMeshProcessing::RemoveDuplicateTriangles(*mesh, row.keepOpposite);
        EXPECT_EQ(trianglesOf(*mesh), row.expected) << row.name;
        EXPECT_EQ(mesh->getIndexBuffer()->GetIndexType(), oxIndexBuffer::IBT_32) << row.name;
    }

    struct SanityRow {
        const char* name;
        std::vector<uint32_t> indices;
        bool sane;
    };
    // With three vertices the valid indices are 0 to 2, so 3 is the first bad one. The valid
    // triangle has zero area because its positions coincide, and it still has to pass.
    for (const SanityRow& row : std::vector<SanityRow>{{"empty", {}, false},
                                                       {"index equal to the vertex count", {0, 1, 3}, false},
                                                       {"one valid triangle", {0, 1, 2}, true},
                                                       {"two indices", {0, 1}, false}}) {
        MeshData m;
        m.positions.assign(3, Vec3(0, 0, 0));
        m.indices = row.indices;
        EXPECT_EQ(oxMeshProcessing::CheckMeshSanity(*test::makeGeometry(m)), row.sane) << row.name;
    }
}

TEST(VertexWelding, RadixSortOf64BitKeysIsStable)
{
    // 1 << 40 has only zeros in its low 32 bits, so a sort that ignored the upper half would place
    // it beside 0. The all-ones key checks that values compare as unsigned and come last.
    const std::vector<uint64_t> keys = {5, 1ull << 40, 5, 0, ~0ull, 1ull << 40, 3};
    std::vector<uint64_t> permutation(keys.size());
    std::vector<uint64_t> scratch(keys.size());
    radixSortUInt64Keys(keys.data(), permutation.data(), scratch.data(), keys.size());
    // Entry i is the input position of the i-th smallest key. The equal keys 5 keep the order 0, 2
    // and the equal keys 1 << 40 the order 1, 5, which shows stability.
    EXPECT_EQ(permutation, (std::vector<uint64_t>{3, 6, 0, 2, 1, 5, 4}));
}

} // namespace
} // namespace ox
