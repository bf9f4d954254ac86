// CGAL's checks of the dual octree's meshes: closed, manifold, outward, free
// of self-intersections, of the expected Euler characteristic.
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include "scenegraph/core/oxPointer.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <gtest/gtest.h>

#include <vector>

namespace ox {
namespace {

using namespace dualoctreetest;
using KernelCG = CGAL::Exact_predicates_inexact_constructions_kernel;
using MeshCG = CGAL::Surface_mesh<KernelCG::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Each case is one surface and the V - E + F its whole mesh must give, summed over separate
// shells.
struct CaseCG {
    const char* name;
    AnalyticField::Eval eval;
    int euler;
};

// Turns the octree's triangles into a CGAL surface mesh and tests that. Each message carries the
// case's name, since all tests report from the same lines here.
void checkWithCgalCG(const CaseCG& c)
{
    AnalyticField field(c.eval);
    oxDualOctree octree(5);
    octree.init(field, oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1)), 4);
    // The pointer to the geometry is a temporary that ends with this statement, so later steps
    // work from soup alone.
    const Soup soup = soupOf(*oxPointer<oxGeometry>(octree.mesh(field, false)));
    std::vector<KernelCG::Point_3> points;
    for (const Vec3& p : soup.points)
        points.emplace_back(p.X(), p.Y(), p.Z());
    std::vector<std::vector<std::size_t>> polygons;
    for (const auto& t : soup.triangles)
        polygons.push_back({std::size_t(t[0]), std::size_t(t[1]), std::size_t(t[2])});
    // The conversion below has this as its precondition, so a failure must leave the function here
    // instead of going on.
    ASSERT_TRUE(PMP::is_polygon_soup_a_polygon_mesh(polygons)) << c.name;
    MeshCG mesh;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    EXPECT_TRUE(CGAL::is_closed(mesh)) << c.name;
    EXPECT_TRUE(PMP::is_outward_oriented(mesh)) << c.name;
    EXPECT_FALSE(PMP::does_self_intersect(mesh)) << c.name;
    const int euler = int(mesh.number_of_vertices()) - int(mesh.number_of_edges()) + int(mesh.number_of_faces());
    EXPECT_EQ(euler, c.euler) << c.name;
}

// Off the octree's vertices: a surface through one gives crossings that
// coincide there, and with them triangles of no area.
TEST(DualOctreeCgal, ASphereIsAClosedOutwardManifoldWithoutSelfIntersections)
{
    checkWithCgalCG({"sphere", sphereField(Vec3(0.05f, 0.021f, -0.03f), 0.6f), 2});
}

TEST(DualOctreeCgal, ABoxIsAClosedOutwardManifoldWithoutSelfIntersections)
{
    // Five halvings of the cube of side 2 give cells 0.0625 wide, so faces such as x = 0.53 and y
    // = 0.38 fall between the grid planes.
    checkWithCgalCG({"box", boxField(Vec3(0.03f, -0.02f, 0.01f), Vec3(0.5f, 0.4f, 0.3f)), 2});
}

TEST(DualOctreeCgal, ATorusIsAClosedOutwardManifoldOfGenusOne)
{
    // Genus g gives 2 - 2g, hence 0 for one hole.
    checkWithCgalCG({"torus", torusField(0.55f, 0.2f), 0});
}

TEST(DualOctreeCgal, TwoSpheresAreTwoClosedOutwardManifolds)
{
    // The centres lie about 0.90 apart and the radii add up to 0.65, so the shells stay separate
    // and give 2 + 2 = 4.
    checkWithCgalCG({"two spheres", twoSpheresField(Vec3(-0.45f, 0, 0), 0.3f, Vec3(0.45f, 0.05f, 0), 0.35f), 4});
}

} // namespace
} // namespace ox
