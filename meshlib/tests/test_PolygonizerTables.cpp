/*
 * Verifies the lookup tables that turn inside/outside patterns of cubes, tetrahedra and squares
 * into triangles. A few rows are compared with literal values, while the rest is covered by
 * properties that hold for whole tables: surface vertices lie on edges whose ends differ,
 * complementary patterns give reversed triangles, and square tilings fill the square. In the cube
 * and tetrahedron tables a pattern is a bit mask with one bit per corner, and the triangle entries
 * are edge numbers.
 */
#include "meshlib/polygonize/oxSurfacePolygonizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace ox {
namespace {

// Returns the used part of a row; negative entries are padding and are dropped.
std::vector<int> rowPT(unsigned index)
{
    std::vector<int> row;
    for (int e : oxSurfacePolygonizer::ClassicCubeTable()[index])
        if (e >= 0)
            row.push_back(e);
    return row;
}

TEST(PolygonizerTables, TheCubeTableIsTheClassicOne)
{
    unsigned triangles = 0;
    for (unsigned r = 0; r < 256; ++r) {
        const std::vector<int> row = rowPT(r);
        ASSERT_EQ(row.size() % 3, 0u) << "row " << r;
        triangles += unsigned(row.size()) / 3;
    }
    // The total over all 256 rows catches a lost or added triangle in rows that are not compared
    // literally below.
    EXPECT_EQ(triangles, 820u);
    EXPECT_TRUE(rowPT(0).empty());
    EXPECT_TRUE(rowPT(255).empty());
    EXPECT_EQ(rowPT(1), (std::vector<int>{0, 8, 3}));
    EXPECT_EQ(rowPT(2), (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(rowPT(3), (std::vector<int>{1, 8, 3, 9, 8, 1}));
    // Row 254 is the complement of row 1: the same three edges, wound the other way.
    EXPECT_EQ(rowPT(254), (std::vector<int>{0, 3, 8}));
}

TEST(PolygonizerTables, EveryCubeEdgeUsedJoinsAnInsideCornerToAnOutsideOne)
{
    for (unsigned config = 0; config < 256; ++config) {
        unsigned count = 0;
        const unsigned* edges = nullptr;
        const int* row = oxSurfacePolygonizer::GetCubePolygonConfiguration(config, count, edges);
        std::vector<bool> used(12, false);
        for (unsigned k = 0; k < 3 * count; ++k) {
            const unsigned e = unsigned(row[k]);
            // `edges` holds two corner numbers per edge, so edge e joins edges[2 * e] and edges[2
            // * e + 1]. For config 1 only corner 0 is set, and the edges used must be the three
            // that touch it.
            const bool a = (config >> edges[2 * e]) & 1u, b = (config >> edges[2 * e + 1]) & 1u;
            ASSERT_NE(a, b) << "config " << config << " edge " << e;
            used[e] = true;
        }
        // A row is closed by -1 as well as described by `count`, so callers may stop at either.
        EXPECT_EQ(row[3 * count], -1) << "config " << config;
        // And every edge that changes sign carries the surface.
        for (unsigned e = 0; e < 12; ++e) {
            const bool a = (config >> edges[2 * e]) & 1u, b = (config >> edges[2 * e + 1]) & 1u;
            EXPECT_EQ(used[e], a != b) << "config " << config << " edge " << e;
        }
    }
    unsigned count = 0;
    const unsigned* edges = nullptr;
    oxSurfacePolygonizer::GetCubePolygonConfiguration(0, count, edges);
    EXPECT_EQ(count, 0u);
    oxSurfacePolygonizer::GetCubePolygonConfiguration(255, count, edges);
    EXPECT_EQ(count, 0u);
    const int* one = oxSurfacePolygonizer::GetCubePolygonConfiguration(1, count, edges);
    ASSERT_EQ(count, 1u);
    // The winding is opposite to the classic table's row 1, which reads 0, 8, 3. Code that swaps
    // one source for the other would turn the surface inside out.
    EXPECT_EQ(std::vector<int>(one, one + 3), (std::vector<int>{0, 3, 8}));
}

TEST(PolygonizerTables, TetrahedronRowsOfComplementaryCasesAreReversed)
{
    for (unsigned c = 0; c < 16; ++c) {
        unsigned n = 0, m = 0;
        const unsigned* a = oxSurfacePolygonizer::GetTetrahedronPolygonConfiguration(c, n);
        // 15 - c flips all four corner bits, so inside and outside change places.
        const unsigned* b = oxSurfacePolygonizer::GetTetrahedronPolygonConfiguration(15 - c, m);
        ASSERT_EQ(n, m) << "case " << c;
        // Two corners on each side cut the tetrahedron in a quad, hence two triangles; one corner
        // against three gives a single triangle, and no split gives none.
        EXPECT_EQ(n, (c == 0 || c == 15) ? 0u : (c == 3 || c == 5 || c == 6 || c == 9 || c == 10 || c == 12) ? 2u : 1u);
        // The same triangles, each with its orientation reversed: compare the
        // directed edges of one with the reversed directed edges of the other.
        std::multiset<std::pair<unsigned, unsigned>> forward, backward;
        for (unsigned t = 0; t < n; ++t)
            for (unsigned k = 0; k < 3; ++k) {
                forward.insert({a[3 * t + k], a[3 * t + (k + 1) % 3]});
                // Each edge of b is entered backwards. If a is 0, 1, 2 and b is 0, 2, 1, both sets
                // hold 0-1, 1-2 and 2-0; which corner a triangle starts with makes no difference.
                backward.insert({b[3 * t + (k + 1) % 3], b[3 * t + k]});
            }
        // Two-triangle rows may split their quad along the other diagonal.
        if (n == 1) {
            EXPECT_EQ(forward, backward) << "case " << c;
        }
        // This comparison also covers the two-triangle rows, whose inner diagonal may differ: the
        // quad's corners must still be the same.
        std::set<unsigned> va, vb;
        for (unsigned k = 0; k < 3 * n; ++k) {
            va.insert(a[k]);
            vb.insert(b[k]);
        }
        EXPECT_EQ(va, vb) << "case " << c;
        // Every edge used changes sign.
        static constexpr unsigned kEdgesPT[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
        // Entries are tetrahedron edges, looked up in the table above for their two corners. For c
        // = 1 only edges 0, 2 and 3 pass, the ones at corner 0.
        for (unsigned k = 0; k < 3 * n; ++k)
            EXPECT_NE((c >> kEdgesPT[a[k]][0]) & 1u, (c >> kEdgesPT[a[k]][1]) & 1u) << "case " << c;
    }
}

TEST(PolygonizerTables, EverySquareConfigurationCoversTheSquareOnceCounterClockwise)
{
    // Vertices around the unit square: corners 0, 2, 4, 6 counter-clockwise,
    // edge points 1, 3, 5, 7 between them, centre 8.
    const double pos[9][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}, {0.5, 0.5}};
    // Values 0 to 15 say by bit which sides carry a midpoint; 16 is an extra case with all four
    // midpoints and the centre.
    for (unsigned config = 0; config <= 16; ++config) {
        unsigned count = 0;
        const unsigned* t = oxSurfacePolygonizer::GetSquarePolygonConfiguration(config, count);
        ASSERT_NE(t, nullptr);
        double area = 0.0;
        std::set<unsigned> used;
        for (unsigned i = 0; i < count; ++i) {
            const double* a = pos[t[3 * i]];
            const double* b = pos[t[3 * i + 1]];
            const double* c = pos[t[3 * i + 2]];
            // Twice the signed area, positive for a counter-clockwise triangle. Corners 0, 2, 4
            // give 1 * 1 - 0 * 1 = 1, so half the square.
            const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            EXPECT_GT(twice, 0.0) << "config " << config << " triangle " << i << " is counter-clockwise";
            area += twice / 2.0;
            for (unsigned k = 0; k < 3; ++k)
                used.insert(t[3 * i + k]);
        }
        EXPECT_DOUBLE_EQ(area, 1.0) << "config " << config;
        // Exactly the points the configuration has.
        std::set<unsigned> expected = {0, 2, 4, 6};
        for (unsigned bit = 0; bit < 4; ++bit)
            if (config == 16 || ((config >> bit) & 1u))
                expected.insert(2 * bit + 1);
        if (config == 16)
            expected.insert(8);
        EXPECT_EQ(used, expected) << "config " << config;
    }
    unsigned count = 0;
    oxSurfacePolygonizer::GetSquarePolygonConfiguration(16, count);
    // Eight border points and one inner point always triangulate into 2 * 1 + 8 - 2 = 8 triangles.
    EXPECT_EQ(count, 8u);
}

} // namespace
} // namespace ox
