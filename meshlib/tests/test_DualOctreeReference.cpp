// The dual octree's meshes against marching tetrahedra over a 128^3 sampling
// of the same field: near in the Hausdorff sense, enclosing the same volume.
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"
#include "meshlib/tests/oxIsoSurfaceReference.h"

#include "scenegraph/core/oxPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ox {
namespace {

using namespace dualoctreetest;
constexpr int kSamplesRF = 128;

// The largest distance from `from` to the surface `to`, up to two cells.
double oneSidedRF(const std::vector<isoreference::Point>& from, const std::vector<isoreference::Triangle>& to,
                  double cell)
{
    const isoreference::NearSurface near(to, {-1.0, -1.0, -1.0}, cell, kSamplesRF);
    double worst = 0.0;
    for (const isoreference::Point& p : from)
        worst = std::max(worst, near.distance(p));
    return worst;
}

void compareWithTheGridReferenceRF(const char* name, AnalyticField::Eval eval)
{
    AnalyticField field(std::move(eval));
    oxDualOctree octree(6);
    octree.init(field, oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1)), 4);
    const Soup soup = soupOf(*oxPointer<oxGeometry>(octree.mesh(field, false)));
    ASSERT_FALSE(soup.triangles.empty()) << name;

    const double cell = 2.0 / (kSamplesRF - 1);
    const isoreference::Grid grid =
        isoreference::sample(kSamplesRF, {-1.0, -1.0, -1.0}, cell, [&field](const isoreference::Point& p) {
            Vec3 gradient;
            return field.samplePotentialAndGradient(Vec3(float(p[0]), float(p[1]), float(p[2])), gradient);
        });
    const std::vector<isoreference::Triangle> reference = isoreference::marchingTetrahedra(grid);
    ASSERT_FALSE(reference.empty()) << name;

    std::vector<isoreference::Point> ourPoints;
    std::vector<isoreference::Triangle> ourTriangles;
    for (const Vec3& p : soup.points)
        ourPoints.push_back({p.X(), p.Y(), p.Z()});
    for (const auto& t : soup.triangles)
        ourTriangles.push_back({ourPoints[t[0]], ourPoints[t[1]], ourPoints[t[2]]});
    // The reference's vertices on the grid's axis edges, as a marching-cubes
    // mesh of the sampling has them; its other vertices lie between these.
    const std::vector<isoreference::Point> theirPoints = isoreference::axisEdgeCrossings(grid);
    const double hausdorff =
        std::max(oneSidedRF(ourPoints, reference, cell), oneSidedRF(theirPoints, ourTriangles, cell));
    EXPECT_LT(hausdorff, 2.0 * cell) << name;
    const double v = isoreference::enclosedVolume(ourTriangles), expected = isoreference::enclosedVolume(reference);
    EXPECT_NEAR(v, expected, 0.01 * expected) << name;
}

TEST(DualOctreeReference, TheSphereMatchesTheGridReference)
{
    compareWithTheGridReferenceRF("sphere", sphereField(Vec3(0.05f, 0.021f, -0.03f), 0.6f));
}

TEST(DualOctreeReference, TheBoxMatchesTheGridReference)
{
    compareWithTheGridReferenceRF("box", boxField(Vec3(0.03f, -0.02f, 0.01f), Vec3(0.5f, 0.4f, 0.3f)));
}

TEST(DualOctreeReference, TheTorusMatchesTheGridReference)
{
    compareWithTheGridReferenceRF("torus", torusField(0.55f, 0.2f));
}

// The reference itself against what the fields' shapes enclose, so that a
// wrong reference cannot pass a wrong mesh.
TEST(DualOctreeReference, TheGridReferenceEnclosesTheShapesVolumes)
{
    const double pi = 3.14159265358979323846;
    const struct {
        const char* name;
        AnalyticField::Eval eval;
        double volume;
    } cases[] = {
        {"sphere", sphereField(Vec3(0.05f, 0.021f, -0.03f), 0.6f), 4.0 / 3.0 * pi * 0.6 * 0.6 * 0.6},
        {"box", boxField(Vec3(0.03f, -0.02f, 0.01f), Vec3(0.5f, 0.4f, 0.3f)), 8.0 * 0.5 * 0.4 * 0.3},
        {"torus", torusField(0.55f, 0.2f), 2.0 * pi * pi * 0.55 * 0.2 * 0.2},
    };
    for (const auto& c : cases) {
        AnalyticField field(c.eval);
        const isoreference::Grid grid = isoreference::sample(
            kSamplesRF, {-1.0, -1.0, -1.0}, 2.0 / (kSamplesRF - 1), [&field](const isoreference::Point& p) {
                Vec3 gradient;
                return field.samplePotentialAndGradient(Vec3(float(p[0]), float(p[1]), float(p[2])), gradient);
            });
        EXPECT_NEAR(isoreference::enclosedVolume(isoreference::marchingTetrahedra(grid)), c.volume, 0.01 * c.volume)
            << c.name;
    }
}

} // namespace
} // namespace ox
