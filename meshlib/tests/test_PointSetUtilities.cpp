/*
 * Exercises the point set helpers on inputs small enough to work out by hand: centring and
 * scaling, radii from neighbour distances, a debug-like mesh of neighbour links, and a sphere mesh
 * from algebraic coefficients. The radii and link tests share one builder that packs neighbour
 * lists into the flat form the helpers read. Strides wider than the data are used on purpose, so
 * that writes to the floats in between are noticed. Empty and degenerate inputs are checked next
 * to the regular ones.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"
#include "meshlib/testsupport/oxPointSetSamples.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ox {
namespace {

using Processing = oxPointSetProcessing;

// Packs the lists as a (count, offset) pair per point, followed by all neighbours in one array.
// For {{1, 2}, {}, {3}, {0}} the pairs are (2, 0), (0, 2), (1, 2), (1, 3) and the neighbours 1, 2,
// 3, 0.
Processing::KNN utilKnn(const std::vector<std::vector<std::uint32_t>>& lists)
{
    Processing::KNN knn;
    for (const auto& list : lists) {
        knn.lists.push_back(std::uint32_t(list.size()));
        // The offset has to be taken before the insert below, while the array's size is still the
        // start of this list.
        knn.lists.push_back(std::uint32_t(knn.neighbours.size()));
        knn.neighbours.insert(knn.neighbours.end(), list.begin(), list.end());
    }
    knn.total = std::uint32_t(knn.neighbours.size());
    return knn;
}

TEST(PointSetUtilities, CenterAndScaleMapsTheLongestAxisOntoMinusOneToOne)
{
    std::vector<float> points = {0, 0, 0, 7, 4, 2, 0, 9};
    float centre[3], half = 0.0f;
    // Stride 4: the points are (0, 0, 0) and (4, 2, 0), with 7 and 9 as extra data. The x axis is
    // longest, so half is 2, and y maps to (0 - 1) / 2 = -0.5 and 0.5. The values are exact in
    // binary, which allows EXPECT_EQ.
    Processing::CenterAndScale(points.data(), 2, 4, centre, &half);
    EXPECT_EQ(std::vector<float>(centre, centre + 3), (std::vector<float>{2, 1, 0}));
    EXPECT_EQ(half, 2.0f);
    EXPECT_EQ(points, (std::vector<float>{-1, -0.5f, 0, 7, 1, 0.5f, 0, 9})) << "only x, y, z move";

    // Coincident points move onto the origin and keep their scale.
    std::vector<float> same = {3, 3, 3, 3, 3, 3};
    Processing::CenterAndScale(same.data(), 2, 3, centre, &half);
    // The extent is 0 here; a half of 1 keeps the scaling from dividing by it.
    EXPECT_EQ(half, 1.0f);
    EXPECT_EQ(same, std::vector<float>(6, 0.0f));
    Processing::CenterAndScale(nullptr, 0, 3, centre, &half);
    EXPECT_EQ(half, 1.0f);
    // The previous call left (3, 3, 3) in centre, so zeros show that the empty call writes its
    // results too.
    EXPECT_EQ(std::vector<float>(centre, centre + 3), std::vector<float>(3, 0.0f));
}

TEST(PointSetUtilities, RadiiFollowTheHarmonicMeanOfNeighbourDistances)
{
    // Point 0 has three neighbours at distance 2: 4 sqrt(pi). Point 1 has
    // none, point 4 one at distance 0: both 0. Radii go every second float.
    std::vector<float> points = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 2, 0, 0};
    const Processing::KNN knn = utilKnn({{1, 2, 3}, {}, {0}, {0, 1}, {1}});
    // The -1 filling marks slots that must not be written; no radius can be negative.
    std::vector<float> radii(10, -1.0f);
    Processing::ComputePointsRadii(5, points.data(), 3, radii.data(), 2, knn, 4.0f);
    EXPECT_NEAR(radii[0], 4.0f * std::sqrt(3.1415927f), 1e-5f);
    EXPECT_NEAR(radii[0], 7.0898f, 1e-4f);
    EXPECT_EQ(radii[2], 0.0f);
    // One neighbour at distance 2 gives the same radius as point 0's three: the mean does not grow
    // with the number of neighbours.
    EXPECT_NEAR(radii[4], 4.0f * std::sqrt(3.1415927f), 1e-5f);
    // Distances 2 and 2 sqrt(2): (2 / (1 + 1 / 2^1.5))^(1/3).
    EXPECT_NEAR(radii[6], 4.0f * std::sqrt(3.1415927f) * std::cbrt(2.0f / (1.0f + 1.0f / std::pow(2.0f, 1.5f))), 1e-4f);
    // Point 4 lies exactly on point 1, so a reciprocal of the distance would be infinite; the
    // expected radius is 0.
    EXPECT_EQ(radii[8], 0.0f);
    for (int i = 1; i < 10; i += 2)
        EXPECT_EQ(radii[i], -1.0f) << "untouched between strides";
}

TEST(PointSetUtilities, KNNToMeshDrawsOneSliverPerNeighbourEntry)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> vertices(new oxVertexBuffer(layout, 4));
    for (int i = 0; i < 4; ++i) {
        vertices->Position3(i) = Wm4::Vector3<float>(float(i), 1.0f, 2.0f);
        vertices->Normal3(i) = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
    }
    const Processing::KNN knn = utilKnn({{1, 2}, {}, {3}, {0}});
    const oxPointer<oxTriMesh> mesh = Processing::KNNToMesh(knn, vertices.get());
    ASSERT_TRUE(mesh.get());
    const oxVertexBuffer* out = mesh->getVertexBuffer();
    // The four input vertices come first, then a slightly shifted copy of each at index 4 + i. The
    // copy gives every link a third corner, so it can be drawn as a very thin triangle.
    ASSERT_EQ(out->GetVertexQuantity(), 8);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out->Position3(i), vertices->Position3(i));
        EXPECT_NEAR(out->Position3(4 + i)[0], float(i) + 0.0001f, 1e-6f);
        EXPECT_NEAR(out->Position3(4 + i)[2], 2.0001f, 1e-6f);
        EXPECT_EQ(out->Normal3(4 + i), vertices->Normal3(i));
    }
    const oxIndexBuffer* indices = mesh->getIndexBuffer();
    ASSERT_EQ(indices->GetIndexQuantity(), 12);
    std::vector<int> got;
    for (int i = 0; i < 12; ++i)
        got.push_back((*indices)[i]);
    // Each entry becomes (neighbour, point, point + 4): point 0 with neighbours 1 and 2 gives 1,
    // 0, 4 and 2, 0, 4. Point 1 has no neighbours and adds nothing.
    EXPECT_EQ(got, (std::vector<int>{1, 0, 4, 2, 0, 4, 3, 2, 6, 0, 3, 7}));

    const oxPointer<oxTriMesh> empty = Processing::KNNToMesh(utilKnn({{}, {}, {}, {}}), vertices.get());
    EXPECT_EQ(empty->getIndexBuffer()->GetIndexQuantity(), 0);
    // The vertices are doubled even when there is no link to draw.
    EXPECT_EQ(empty->getVertexBuffer()->GetVertexQuantity(), 8);
}

TEST(PointSetUtilities, MeshSphereBuildsTheSphereOfTheCoefficients)
{
    // |x|^2 - 2x - 3 = 0: centre (1, 0, 0), radius 2.
    const double u[5] = {-3.0, -2.0, 0.0, 0.0, 1.0};
    const oxPointer<oxTriMesh> mesh = Processing::MeshSphere(u);
    ASSERT_TRUE(mesh.get());
    const oxVertexBuffer* vertices = mesh->getVertexBuffer();
    EXPECT_EQ(vertices->GetVertexQuantity(), 9 * 10 + 2);
    EXPECT_EQ(vertices->GetAttributes().GetNormalChannels(), 0);
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const Wm4::Vector3<float> p = vertices->Position3(i);
        EXPECT_NEAR(std::sqrt((p[0] - 1) * (p[0] - 1) + p[1] * p[1] + p[2] * p[2]), 2.0f, 1e-5f) << i;
    }

    const double flat[5] = {1.0, 1.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(Processing::MeshSphere(flat).get(), nullptr) << "no quadratic term";
    // The squared radius would be 0 - 1 / 1 = -1, so no real sphere exists and the result is null.
    const double imaginary[5] = {1.0, 0.0, 0.0, 0.0, 1.0};
    EXPECT_EQ(Processing::MeshSphere(imaginary).get(), nullptr) << "|x|^2 + 1 = 0";
}

} // namespace
} // namespace ox
