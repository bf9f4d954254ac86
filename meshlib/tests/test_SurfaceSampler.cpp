/*
 * Scatters points over small meshes with oxIsotropicSurfaceSampler and checks them by geometry and
 * statistics instead of against stored positions. Most tests go through samplerRun, which copies
 * the returned vertex buffer into plain vectors; the last one drives a sampler directly to reach
 * its density settings. samplerRadius turns a density into the spacing the samples must keep,
 * while the closest-pair and chi-square helpers measure spacing and evenness. The tests share no
 * state, since each builds its own meshes and samplers.
 */
#include "meshlib/pointset/oxIsotropicSurfaceSampler.h"
#include "meshlib/tests/oxMeshLibTestMeshes.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ox {
namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr float kSamplerPi = 3.1415927f;

// Solves density * pi * r^2 = 1, so that a disc of this radius has the area 1 / density. A density
// of 100 gives about 0.0564 and a density of 30 about 0.103. The density must be positive.
float samplerRadius(float density)
{
    return 1.0f / std::sqrt(density * kSamplerPi);
}

oxAttributes samplerLayout(bool normals)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (normals)
        layout.SetNormalChannels(3);
    return layout;
}

struct SamplerOutput {
    std::vector<Vec3> positions;
    // Matches positions index by index, or stays empty when the run asked for no normals.
    std::vector<Vec3> normals;
};

SamplerOutput samplerRun(const test::MeshData& data, float density, bool normals = true)
{
    // The sampler is given only the raw pointer, so this local reference has to keep the geometry
    // alive until sampling is done.
    oxPointer<oxGeometry> mesh = test::makeGeometry(data, false);
    oxIsotropicSurfaceSampler sampler(mesh.get());
    sampler.setDensity(density);
    std::unique_ptr<oxVertexBuffer> buffer(sampler.sample(samplerLayout(normals)));
    SamplerOutput out;
    for (int i = 0; i < buffer->GetVertexQuantity(); ++i) {
        out.positions.push_back(buffer->Position3(i));
        // The layout was built from the same flag, so normals are read only from a buffer that has
        // channels for them.
        if (normals)
            out.normals.push_back(buffer->Normal3(i));
    }
    return out;
}

// The point of triangle (a, b, c) nearest to p.
Vec3 samplerClosestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    // d1 to d6 are the dot products of the two edges leaving a with the vectors from a, b and c to
    // p. Their signs tell which corner, edge or face region p projects into, and the corners and
    // edges must be ruled out before the interior formula applies.
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Vec3 bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    // vc is the unscaled weight of corner c; when it is not positive, p lies beyond edge ab. With
    // a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25,-1,0), d1 = 0.25, d3 = -0.75 and vc =
    // -1, so the result is a + ab * 0.25.
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Vec3 cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Only points that project inside the triangle get here. The three weights add up to the
    // squared length of ab x ac, so dividing by the sum turns them into barycentric coordinates.
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The closest pair distance among the samples that `sameSheet` groups.
template <class SameSheet>
float samplerClosestPair(const std::vector<Vec3>& points, SameSheet&& sameSheet)
{
    // Stays at 1e30 when no pair qualifies, which makes an upper-bound check on the result fail.
    float best = 1e30f;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (sameSheet(points[i], points[j]))
                best = std::min(best, (points[i] - points[j]).Length());
    return best;
}

// Chi-square of counts against equal expectations.
double samplerChiSquare(const std::vector<int>& counts)
{
    double total = 0.0;
    for (int c : counts)
        total += c;
    // Counts of 8 and 12 give an expectation of 10 and a chi-square of 0.4 + 0.4 = 0.8. With no
    // samples the division 0 / 0 yields NaN, which fails the callers' EXPECT_LT.
    const double expected = total / double(counts.size());
    double chi = 0.0;
    for (int c : counts)
        chi += (c - expected) * (c - expected) / expected;
    return chi;
}

// Chi-square at p = 0.001 with 15 degrees of freedom.
constexpr double kSamplerChiLimit = 37.697;

test::MeshData samplerSquare(float side)
{
    return test::grid(2, side);
}

TEST(SurfaceSampler, SamplesLieOnTheirTrianglesWithItsNormal)
{
    const struct {
        const char* name;
        test::MeshData mesh;
        float density;
    } rows[] = {{"large square", samplerSquare(4.0f), 30.0f}, {"icosphere", test::icosphere(3), 30.0f}};
    for (const auto& row : rows) {
        const SamplerOutput out = samplerRun(row.mesh, row.density);
        // Guards against a nearly empty result, with which the loop below would prove little.
        ASSERT_GT(out.positions.size(), 100u) << row.name;
        const size_t triangles = row.mesh.indices.size() / 3;
        for (size_t s = 0; s < out.positions.size(); ++s) {
            bool found = false;
            for (size_t t = 0; t < triangles && !found; ++t) {
                const Vec3& a = row.mesh.positions[row.mesh.indices[3 * t]];
                const Vec3& b = row.mesh.positions[row.mesh.indices[3 * t + 1]];
                const Vec3& c = row.mesh.positions[row.mesh.indices[3 * t + 2]];
                const Vec3 p = out.positions[s];
                // A sample on a shared edge touches several triangles. When the first one has
                // another normal, found stays false and the search goes on to the next.
                if ((samplerClosestOnTriangle(p, a, b, c) - p).Length() > 1e-5f)
                    continue;
                // The expected normal follows the winding of the indices, so a sampler that
                // returned flipped normals would differ by a length of 2 and fail.
                Vec3 n = (b - a).Cross(c - a);
                n.Normalize();
                found = (n - out.normals[s]).Length() < 1e-5f;
            }
            EXPECT_TRUE(found) << row.name << " sample " << s;
        }
    }
}

TEST(SurfaceSampler, NoTwoSamplesOfOneSheetAreCloserThanTheRadius)
{
    const struct {
        const char* name;
        test::MeshData mesh;
        float density;
    } rows[] = {{"large square", samplerSquare(4.0f), 30.0f},
                {"fine square", test::grid(40, 2.0f), 100.0f},
                {"icosphere", test::icosphere(3), 30.0f},
                {"fine icosphere", test::icosphere(4), 30.0f}};
    for (const auto& row : rows) {
        const SamplerOutput out = samplerRun(row.mesh, row.density, false);
        // The predicate accepts each pair, because these meshes count as one sheet. The distance
        // is the straight line between the samples, also on the sphere.
        const float closest = samplerClosestPair(out.positions, [](const Vec3&, const Vec3&) { return true; });
        EXPECT_GE(closest, samplerRadius(row.density)) << row.name;
        // Dense enough to be a packing, not a sparse scatter.
        EXPECT_LT(closest, 1.2f * samplerRadius(row.density)) << row.name;
    }
}

TEST(SurfaceSampler, SamplesSpreadUniformly)
{
    {
        const float side = 4.0f;
        const SamplerOutput out = samplerRun(samplerSquare(side), 40.0f, false);
        std::vector<int> counts(16, 0);
        // Sorts the square, which spans 0 to side, into 4 x 4 cells. The point (2.5, 1.0) goes to
        // 2 * 4 + 1 = 9; min keeps a sample on the far border, where the quotient reaches 4, in
        // the last row or column.
        for (const Vec3& p : out.positions)
            ++counts[size_t(std::min(3, int(p.X() / side * 4.0f)) * 4 + std::min(3, int(p.Y() / side * 4.0f)))];
        EXPECT_LT(samplerChiSquare(counts), kSamplerChiLimit) << "square";
    }
    {
        // Four bands of equal height (equal area on a sphere) in four
        // quarters around z.
        const SamplerOutput out = samplerRun(test::icosphere(4), 40.0f, false);
        std::vector<int> counts(16, 0);
        for (const Vec3& p : out.positions) {
            // Dividing by the length gives the height on the unit sphere even for samples on flat
            // facets. A height of 0.3 becomes 1.3 * 2 = 2.6, band 2; the clamp catches the pole,
            // where the value reaches 4.
            const int band = std::clamp(int((p.Z() / p.Length() + 1.0f) * 2.0f), 0, 3);
            const int quarter = (p.X() >= 0 ? 0 : 1) + (p.Y() >= 0 ? 0 : 2);
            ++counts[size_t(band * 4 + quarter)];
        }
        EXPECT_LT(samplerChiSquare(counts), kSamplerChiLimit) << "icosphere";
    }
}

TEST(SurfaceSampler, CountScalesWithAreaAndDensity)
{
    const double small = double(samplerRun(samplerSquare(2.0f), 40.0f, false).positions.size());
    const double large = double(samplerRun(samplerSquare(4.0f), 40.0f, false).positions.size());
    const double denser = double(samplerRun(samplerSquare(2.0f), 160.0f, false).positions.size());
    // Doubling the side quadruples the area, and 160 is four times the density of 40, so both
    // ratios should be near 4. The tolerance of 10 percent allows for the border and for random
    // variation.
    EXPECT_NEAR(large / small, 4.0, 0.4) << small << " then " << large;
    EXPECT_NEAR(denser / small, 4.0, 0.4) << small << " then " << denser;
}

TEST(SurfaceSampler, TheSheetsOfAThinWallAreSampledIndependently)
{
    const float density = 100.0f;
    // About 0.028 against a radius of 0.056: judged by distance alone, a sample on one sheet would
    // block its surroundings on the other.
    const float gap = 0.5f * samplerRadius(density);
    test::MeshData wall = test::grid(6, 2.0f);
    const test::MeshData other = test::grid(6, 2.0f);
    // Must be read before the second sheet is appended, since it shifts that sheet's indices past
    // the vertices of the first.
    const uint32_t base = uint32_t(wall.positions.size());
    for (const Vec3& p : other.positions)
        wall.positions.push_back(p + Vec3(0.0f, 0.0f, gap));
    for (uint32_t i : other.indices)
        wall.indices.push_back(base + i);

    const SamplerOutput out = samplerRun(wall, density, false);
    const size_t alone = samplerRun(test::grid(6, 2.0f), density, false).positions.size();
    size_t lower = 0;
    // Half the gap separates the sheets, as the first lies at z = 0 and the second at z = gap.
    for (const Vec3& p : out.positions)
        lower += p.Z() < 0.5f * gap ? 1 : 0;
    const size_t upper = out.positions.size() - lower;
    EXPECT_NEAR(double(lower), double(alone), 0.1 * double(alone));
    EXPECT_NEAR(double(upper), double(alone), 0.1 * double(alone));
    const float withinSheet = samplerClosestPair(
        out.positions, [](const Vec3& a, const Vec3& b) { return std::fabs(a.Z() - b.Z()) < 1e-6f; });
    const float acrossSheets = samplerClosestPair(
        out.positions, [](const Vec3& a, const Vec3& b) { return std::fabs(a.Z() - b.Z()) > 1e-6f; });
    EXPECT_GE(withinSheet, samplerRadius(density));
    EXPECT_LT(acrossSheets, samplerRadius(density)) << "the other side is not kept away";
}

TEST(SurfaceSampler, DensityFromTheMeshExtentAndWithoutDensity)
{
    test::MeshData cube;
    test::appendBox(cube, Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f));
    oxPointer<oxGeometry> mesh = test::makeGeometry(cube, false);
    oxIsotropicSurfaceSampler sampler(mesh.get());
    EXPECT_FALSE(sampler.getDensity().has_value());
    // A missing density still yields a buffer that can be dereferenced, merely with no vertices in
    // it.
    std::unique_ptr<oxVertexBuffer> none(sampler.sample(samplerLayout(true)));
    EXPECT_EQ(none->GetVertexQuantity(), 0) << "no density, no samples";

    sampler.setDensityOnMeshExtent(1000.0f);
    ASSERT_TRUE(sampler.getDensity().has_value());
    // The box measures 1 x 1 x 1, so half its surface is 1 + 1 + 1 = 3, and the given number is
    // divided by that.
    EXPECT_FLOAT_EQ(*sampler.getDensity(), 1000.0f / 3.0f);
    // A disc of area 1 / density around each sample keeps the others out;
    // such discs pack at about 2.5 samples per disc area: on the six unit
    // faces (twice half the box's surface) about 2.5 x 2 x 200.
    sampler.setDensityOnMeshExtent(200.0f);
    std::unique_ptr<oxVertexBuffer> samples(sampler.sample(samplerLayout(true)));
    EXPECT_GT(samples->GetVertexQuantity(), 800);
    EXPECT_LT(samples->GetVertexQuantity(), 1200);

    oxIsotropicSurfaceSampler copy(sampler);
    // The copy refers to the very same mesh object instead of duplicating it.
    EXPECT_EQ(copy.getMesh(), mesh.get());
    EXPECT_EQ(copy.getDensity(), sampler.getDensity());
}

} // namespace
} // namespace ox
