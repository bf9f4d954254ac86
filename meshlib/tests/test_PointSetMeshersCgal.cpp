// CGAL's checks of the meshes of sampled point-set surfaces: one closed
// two-manifold of the shape's Euler characteristic, lying on the shape.
#include "meshlib/pointset/oxAPSSSurface.h"
#include "meshlib/polygonize/oxHierarchicalPolygonizer.h"
#include "meshlib/polygonize/oxRegularGridSurfaceMesher.h"
#include "meshlib/tests/oxPointSetMesherSamples.h"

#include "scenegraph/geometry/oxGeometry.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

using KernelPM = CGAL::Exact_predicates_inexact_constructions_kernel;
using MeshPM = CGAL::Surface_mesh<KernelPM::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Checks one mesh in the query's frame of `set`; tolerance in world units.
void checkMesherMesh(const oxGeometry& geometry, const test::PreparedSet& set, const test::MesherShape& shape,
                     float tolerance, const std::string& what)
{
    const test::MesherSoup soup = test::mesherSoupOf(geometry);
    ASSERT_GT(soup.triangles.size(), 100u) << what;
    std::vector<KernelPM::Point_3> points;
    float worst = 0.0f;
    for (const auto& p : soup.points) {
        points.emplace_back(p.X(), p.Y(), p.Z());
        worst = std::max(worst, shape.distance(set.fromQuery(p)));
    }
    EXPECT_LT(worst, tolerance) << what;
    std::vector<std::vector<std::size_t>> polygons;
    for (const auto& t : soup.triangles)
        polygons.push_back({std::size_t(t[0]), std::size_t(t[1]), std::size_t(t[2])});
    ASSERT_TRUE(PMP::is_polygon_soup_a_polygon_mesh(polygons)) << what << ": not an oriented manifold";
    MeshPM mesh;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    EXPECT_TRUE(CGAL::is_closed(mesh)) << what;
    EXPECT_EQ(int(mesh.number_of_vertices()) - int(mesh.number_of_edges()) + int(mesh.number_of_faces()), shape.euler)
        << what;
}

// One shape through one mesher: the regular grid at a depth, or the voxel
// hierarchy down to a maximum level (depth 0).
struct CasePM {
    test::MesherShape (*shape)();
    float tolerance;
    unsigned depth;
    unsigned maxLevel;
};

// Named and printed by shape and mesher, never by the bytes of the case.
std::string nameOfPM(const CasePM& c)
{
    return std::string(c.shape().name) +
           (c.depth == 0 ? "_hierarchy" + std::to_string(c.maxLevel) : "_grid" + std::to_string(c.depth));
}

void PrintTo(const CasePM& c, std::ostream* out)
{
    *out << nameOfPM(c);
}

class PointSetMeshersCgal : public ::testing::TestWithParam<CasePM> {};

TEST_P(PointSetMeshersCgal, MeshIsAClosedManifoldOnTheSampledSurface)
{
    const CasePM& c = GetParam();
    const test::MesherShape shape = c.shape();
    const test::PreparedSet set(shape.points);
    const oxAPSSSurface surface(set.query.get());
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    oxPointer<oxGeometry> mesh;
    std::string what;
    if (c.depth == 0) {
        oxHierarchicalPolygonizer polygonizer(&surface);
        polygonizer.setMaxLevel(c.maxLevel);
        mesh = oxPointer<oxGeometry>(polygonizer.computeMesh());
        what = "through the voxel hierarchy to level " + std::to_string(c.maxLevel);
    } else {
        oxRegularGridSurfaceMesher mesher(&surface);
        mesher.setDepth(c.depth);
        mesh = oxPointer<oxGeometry>(mesher.computeMesh());
        what = "on a grid of depth " + std::to_string(c.depth);
    }
    std::cout.rdbuf(previous);
    checkMesherMesh(*mesh, set, shape, c.tolerance, std::string(shape.name) + " " + what);
}

// The fits round the box's edges and corners off a little. The sphere
// refines past level 5 in places, so that its mesh joins voxels of two
// levels. The finest grid runs on the torus alone, whose surface is the
// smallest in its box, to keep the cases short.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PointSetMeshersCgal,
    ::testing::Values(CasePM{test::mesherSphere, 0.01f, 5, 0}, CasePM{test::mesherSphere, 0.01f, 6, 0},
                      CasePM{test::mesherSphere, 0.01f, 0, 6}, CasePM{test::mesherTorus, 0.01f, 5, 0},
                      CasePM{test::mesherTorus, 0.01f, 6, 0}, CasePM{test::mesherTorus, 0.01f, 7, 0},
                      CasePM{test::mesherTorus, 0.01f, 0, 5}, CasePM{test::mesherBox, 0.05f, 5, 0},
                      CasePM{test::mesherBox, 0.05f, 6, 0}, CasePM{test::mesherBox, 0.05f, 0, 5}),
    [](const ::testing::TestParamInfo<CasePM>& info) { return nameOfPM(info.param); });

} // namespace
} // namespace ox
