/*
 * The tests compute vertex normals for a mesh by solving a linear system and compare them with
 * directions known from the shape: the plane of a square and the radius of a sphere. The text
 * printed on the way shows how far a run got, which tells a refusal at the start from a failure at
 * the system. A last test changes the vertex layout of a mesh.
 */
#include "oxSparseTestMatrices.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

MeshData flatSquare()
{
    MeshData m;
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// Returns the result of the call and, on request, what it printed. The string is overwritten and
// not appended to, so one can serve several calls.
bool optimised(oxTriMesh& mesh, std::string* output = nullptr)
{
    bool ok = false;
    const std::string printed = test::printedBy([&] { ok = oxMeshProcessing::OptimizeMeshNormals(mesh); });
    if (output)
        *output = printed;
    return ok;
}

TEST(NormalOptimization, FlatSquareGetsThePlaneNormalEvenWithADegenerateTriangle)
{
    MeshData square = flatSquare();
    for (bool degenerate : {false, true}) {
        MeshData m = square;
        // A zero-area triangle would set the scale to 1/0.
        if (degenerate)
            m.indices.insert(m.indices.end(), {0, 1, 1});
        auto mesh = test::makeGeometry(m);
        std::string output;
        ASSERT_TRUE(optimised(*mesh, &output)) << output;
        EXPECT_NE(output.find("init done, solving"), std::string::npos);
        for (int v = 0; v < 4; ++v) {
            const Vec3 n = mesh->getVertexBuffer()->Normal3(v);
            EXPECT_NEAR(n.Z(), 1.0f, 1e-5f) << "vertex " << v << (degenerate ? " with a degenerate triangle" : "");
            EXPECT_NEAR(n.X(), 0.0f, 1e-5f);
        }
    }
}

TEST(NormalOptimization, IcosphereErrorToTheRadialDirectionFallsWithEveryLevel)
{
    // From level 2 on: the vertices of level 1 are symmetric enough to come
    // out exactly radial.
    double previous = 1.0;
    for (int level = 2; level <= 4; ++level) {
        const MeshData sphere = test::icosphere(level);
        auto mesh = test::makeGeometry(sphere);
        ASSERT_TRUE(optimised(*mesh)) << "level " << level;
        double largest = 0.0;
        for (size_t v = 0; v < sphere.positions.size(); ++v) {
            const Vec3 n = mesh->getVertexBuffer()->Normal3(int(v));
            // The sphere's points are at distance 1 from the origin, so a position is itself the
            // expected unit normal.
            largest = std::max(largest, double((n - sphere.positions[v]).Length()));
        }
        EXPECT_LT(largest, previous) << "level " << level;
        previous = largest;
    }
    // previous now holds the error of level 4. A distance of 0.01 between unit vectors is an angle
    // of about 0.6 degrees.
    EXPECT_LT(previous, 0.01);
}

TEST(NormalOptimization, NothingToFitOrASingularSystemLeavesTheNormals)
{
    auto withoutNormals = test::makeGeometry(flatSquare(), false);
    std::string output;
    // Without normals to write, the call gives up before the first message, so nothing is printed.
    EXPECT_FALSE(optimised(*withoutNormals, &output));
    EXPECT_EQ(output, "");

    MeshData empty = flatSquare();
    empty.indices.clear();
    EXPECT_FALSE(optimised(*test::makeGeometry(empty), &output));
    EXPECT_EQ(output, "");

    // A vertex that no triangle uses makes the system singular.
    MeshData lonely = flatSquare();
    lonely.positions.push_back(Vec3(5, 5, 5));
    auto mesh = test::makeGeometry(lonely);
    // This direction lies in the plane of the square, whose true normal is along z, so a result
    // written in spite of the failure would show.
    for (int v = 0; v < 5; ++v)
        mesh->getVertexBuffer()->Normal3(v) = Vec3(1, 0, 0);
    EXPECT_FALSE(optimised(*mesh, &output));
    // The text "init done, solving" is absent: the run ends after the matrix is built and before
    // the solve.
    EXPECT_EQ(output, "matrix built\ndone\n");
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(mesh->getVertexBuffer()->Normal3(v), Vec3(1, 0, 0));
}

TEST(NormalOptimization, LayoutConversionKeepsAMatchingBuffer)
{
    auto mesh = test::makeGeometry(flatSquare());
    const oxVertexBuffer* before = mesh->getVertexBuffer();
    oxMeshProcessing::SetMeshVertexAttributes(*mesh, before->GetAttributes());
    EXPECT_EQ(mesh->getVertexBuffer(), before) << "the very same buffer";

    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetColorChannels(0, 3);
    oxMeshProcessing::SetMeshVertexAttributes(*mesh, layout);
    // The buffer is fetched again because a conversion may put another one in its place.
    const oxVertexBuffer& converted = *mesh->getVertexBuffer();
    EXPECT_FALSE(converted.GetAttributes().HasNormal());
    ASSERT_EQ(converted.GetVertexQuantity(), 4);
    EXPECT_EQ(converted.Position3(2), Vec3(1, 1, 0));
    EXPECT_EQ(converted.Color3(0, 2).G(), 0.0f);
}

} // namespace
} // namespace ox
