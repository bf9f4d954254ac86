/*
 * The tests replace the normals of flat regions by a field linear in position, fitted to the
 * normals already there. Fields that are linear from the start must come back unchanged, noisy
 * ones must become linear, and a triangle at a steep angle must stay out of the fit.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

// Compares the components as they are, without normalising, so a wrong length fails as well as a
// wrong direction.
void expectNormal(const Vec3& got, const Vec3& expected, const std::string& what)
{
    EXPECT_NEAR(got.X(), expected.X(), 1e-5f) << what;
    EXPECT_NEAR(got.Y(), expected.Y(), 1e-5f) << what;
    EXPECT_NEAR(got.Z(), expected.Z(), 1e-5f) << what;
}

TEST(PlanarNormals, LinearFitReproducesConstantAndLinearNormals)
{
    const MeshData patch = test::grid(4, 2.0f);
    struct Row {
        const char* name;
        Vec3 (*field)(const Vec3&);
    };
    // Neither field consists of unit vectors: the constant one has a length of about 0.995. A fit
    // that normalised its result would fail here.
    const std::vector<Row> rows = {
        {"constant", [](const Vec3&) { return Vec3(0.1f, -0.2f, 0.97f); }},
        {"linear",
         [](const Vec3& p) { return Vec3(0.1f * p.X(), -0.2f * p.Y() + 0.05f * p.X(), 1.0f - 0.1f * p.Y()); }},
    };
    for (const Row& row : rows) {
        auto mesh = test::makeGeometry(patch);
        oxVertexBuffer& buffer = *mesh->getVertexBuffer();
        for (int v = 0; v < buffer.GetVertexQuantity(); ++v)
            buffer.Normal3(v) = row.field(buffer.Position3(v));
        oxMeshProcessing::MakePlanarNormalsUniform(*mesh, 5.0f);
        for (int v = 0; v < buffer.GetVertexQuantity(); ++v)
            expectNormal(buffer.Normal3(v), row.field(buffer.Position3(v)),
                         std::string(row.name) + ", vertex " + std::to_string(v));
    }
}

TEST(PlanarNormals, NoisyNormalsBecomeLinearAndSteepEdgesSeparate)
{
    // Two coplanar triangles and a third one standing at 90 degrees.
    MeshData m;
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0), Vec3(0.5f, 0.5f, 1)};
    // The third triangle's normal is along (0, 1, -0.5), about 117 degrees from z and so beyond
    // the limit of 45. It shares vertices 0 and 1 with the square, while vertex 4 belongs to it
    // alone.
    m.indices = {0, 1, 2, 0, 2, 3, 0, 4, 1};
    auto mesh = test::makeGeometry(m);
    oxVertexBuffer& buffer = *mesh->getVertexBuffer();
    const std::vector<Vec3> noisy = {Vec3(0.3f, 0, 1), Vec3(0, 0.1f, 1), Vec3(-0.1f, 0, 1), Vec3(0, -0.1f, 1),
                                     Vec3(0, -1, 0)};
    for (int v = 0; v < 5; ++v)
        buffer.Normal3(v) = noisy[size_t(v)];
    oxMeshProcessing::MakePlanarNormalsUniform(*mesh, 45.0f);
    expectNormal(buffer.Normal3(4), noisy[4], "a vertex of no fitted region keeps its normal");
    // The fit of four corners on a plane: one linear field through the
    // square's corners, which the four noisy normals do not form.
    const Vec3 n0 = buffer.Normal3(0), n1 = buffer.Normal3(1), n2 = buffer.Normal3(2), n3 = buffer.Normal3(3);
    // A linear field has equal sums over both diagonals of a square. The noisy x values give 0.2
    // and 0, so the fit has to change them.
    expectNormal(n0 + n2, n1 + n3, "linear over the square");
    EXPECT_GT((n0 - noisy[0]).Length(), 0.01f);

    // No values are checked from here on: the calls only have to return, for a mesh without
    // normals and for one without triangles.
    MeshData lonely = m;
    auto withoutNormals = test::makeGeometry(lonely, false);
    oxMeshProcessing::MakePlanarNormalsUniform(*withoutNormals, 45.0f);
    lonely.indices.clear();
    auto empty = test::makeGeometry(lonely);
    oxMeshProcessing::MakePlanarNormalsUniform(*empty, 45.0f);
}

} // namespace
} // namespace ox
