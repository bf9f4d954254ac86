/*
 * Checks that a point set query prepares an oriented cloud and then answers nearest-vertex and
 * sphere-count questions correctly. Each test fills a vertex buffer, hands it to a query and calls
 * computePointRadii before it puts a geometric question. When the layout has a point size, this
 * preparation moves and rescales the vertices of the caller's own buffer, so positions and indices
 * are read back afterwards. Answers are compared with a reference tree over the prepared
 * positions, with distances worked out by hand, or with the original shape recovered through
 * centre and scale.
 */
#include "meshlib/pointset/oxPointSetQuery.h"
#include "meshlib/pointset/detail/oxPointMark.h"
#include "meshlib/testsupport/oxPointSetSamples.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace ox {
namespace {

using Vec3 = Wm4::Vector3<float>;

// An oriented cloud as a vertex buffer: positions, normals (the direction
// from `centre`), optionally a point size and a colour set.
oxPointer<oxVertexBuffer> queryBuffer(const test::PointCloud& cloud, bool pointSize, bool colours = false,
                                      const Vec3& centre = Vec3(0.0f, 0.0f, 0.0f))
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    if (colours)
        layout.SetColorChannels(0, 3);
    // The point size channel decides which path a query takes: with it the buffer is prepared in
    // place, without it the query makes a buffer of its own.
    if (pointSize)
        layout.SetPSizeChannels(1);
    oxPointer<oxVertexBuffer> buffer(new oxVertexBuffer(layout, int(cloud.size())));
    for (std::uint32_t i = 0; i < cloud.size(); ++i) {
        const float* p = cloud.point(i);
        const Vec3 position(p[0], p[1], p[2]);
        buffer->Position3(int(i)) = position;
        const Vec3 radial = position - centre;
        // The direction is defined only for points away from `centre`, so tests that read normals
        // pass the centre of their sphere.
        buffer->Normal3(int(i)) = radial / radial.Length();
        if (colours)
            buffer->Color3(0, int(i)) = Wm4::ColorRGB(0.5f, 0.25f, 1.0f);
    }
    return buffer;
}

// Copies the positions in their current order. Called after preparation, it gives a reference tree
// the same indices that the query answers with.
test::PointCloud queryPositions(const oxVertexBuffer& buffer)
{
    test::PointCloud cloud;
    for (int i = 0; i < buffer.GetVertexQuantity(); ++i) {
        const Vec3 p = buffer.Position3(i);
        cloud.add(p[0], p[1], p[2]);
    }
    return cloud;
}

TEST(PointSetQuery, PreparationNormalisesReordersAndGivesRadii)
{
    test::PointCloud cloud = test::sphereSurface(5000, 21, 3.0, 10.0, -4.0, 2.0);
    oxPointer<oxVertexBuffer> buffer = queryBuffer(cloud, true, false, Vec3(10.0f, -4.0f, 2.0f));
    oxPointSetQuery query(buffer.get());
    EXPECT_EQ(query.getDensityToRadiusRatio(), 4.0f);
    query.computePointRadii();
    ASSERT_EQ(query.getVertices(), buffer.get()) << "a buffer with a point size is kept";
    ASSERT_NE(query.getBVH(), nullptr) << "a query over a buffer alone owns its hierarchy";
    ASSERT_NE(query.getKNN(), nullptr);
    EXPECT_TRUE(query.getBVH()->check());
    EXPECT_EQ(query.getKNN()->lists.size(), 2u * 5000u);

    // Starting from the infinities lets the first point set both bounds, whatever its coordinates
    // are.
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 5000; ++i) {
        const Vec3 p = buffer->Position3(i);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
        // Normals moved with their points.
        const Vec3 original = query.getCentre() + p * query.getScale() - Vec3(10.0f, -4.0f, 2.0f);
        // `original` undoes the normalisation and is measured from the sphere's centre, so it is
        // the direction the normal was built from. A dot product above 0.9999 means they differ by
        // less than about 0.82 degrees; a normal left behind in the reordering would fail here.
        EXPECT_GT(buffer->Normal3(i).Dot(original / original.Length()), 0.9999f) << i;
        EXPECT_GT(buffer->PSize1(i), 0.0f);
        // The mark is looked up in the position's own floats, so no stored position may still
        // count as marked when preparation is over.
        ASSERT_FALSE(detail::isMarked(&buffer->Position3(i)[0]));
    }
    const float longest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    EXPECT_NEAR(longest, 2.0f, 1e-6f);
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(low[a], -1.0f);
        EXPECT_LE(high[a], 1.0f);
    }
    // The scale is half the longest extent: a sphere of radius 3 spans nearly 6, and 6 / 2 = 3.
    // The samples need not reach the poles exactly, hence the tolerance.
    EXPECT_NEAR(query.getScale(), 3.0f, 0.01f);

    // Node boxes hold each point's cube.
    const auto* bvh = query.getBVH();
    const oxBBox& root = bvh->getNodeBBox(0);
    for (int i = 0; i < 5000; ++i) {
        const Vec3 p = buffer->Position3(i);
        const float r = buffer->PSize1(i);
        // The box is axis aligned, so holding these two opposite corners means holding the whole
        // cube of half side r.
        ASSERT_TRUE(root.contains(p + Vec3(r, r, r)) && root.contains(p - Vec3(r, r, r)));
    }

    // A copy shares the hierarchy and outlives the original.
    auto copy = std::make_unique<oxPointSetQuery>(query);
    EXPECT_EQ(copy->getBVH(), query.getBVH());
    // Counted while `query` and `copy` are both alive. The move must hand its reference over
    // without adding one, and the end of the inner block must release exactly that one.
    const int references = buffer->GetReferences();
    {
        oxPointSetQuery moved(std::move(query));
        EXPECT_EQ(buffer->GetReferences(), references);
    }
    EXPECT_EQ(buffer->GetReferences(), references - 1);
    // By now the object that took over the original's state is destroyed, so this answer depends
    // on what the copy itself keeps alive.
    EXPECT_EQ(copy->getNearestVertex(buffer->Position3(17), oxPointSetQuery::kNoVertex), 17u);
}

TEST(PointSetQuery, NearestAndSphereCountsMatchTheReferenceTree)
{
    test::PointCloud cloud = test::clustered(20000, 8);
    oxPointer<oxVertexBuffer> buffer = queryBuffer(cloud, true);
    oxPointSetQuery query(buffer.get());
    query.computePointRadii();
    const test::PointCloud prepared = queryPositions(*buffer);
    // Built over the prepared positions and not over `cloud`, whose order and scale no longer
    // match the buffer.
    const test::ReferenceTree reference(prepared.data.data(), prepared.size(), 3);

    std::mt19937 random(4);
    // The prepared points lie within [-1, 1], so a range of 1.2 also puts some locations outside
    // the whole set.
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    std::uniform_real_distribution<float> r(0.001f, 0.3f);
    // Mismatches are summed and checked once after the loop, so a broken search gives three
    // failures and not thousands.
    std::uint32_t nearestMismatches = 0, excludedMismatches = 0, countMismatches = 0;
    for (int t = 0; t < 10000; ++t) {
        const Vec3 q(u(random), u(random), u(random));
        const std::vector<std::uint32_t> nearest = reference.nearest(&q[0], 2);
        nearestMismatches += query.getNearestVertex(q, oxPointSetQuery::kNoVertex) != nearest[0];
        // Excluding the true nearest vertex must yield the second entry of the reference answer.
        excludedMismatches += query.getNearestVertex(q, nearest[0]) != nearest[1];
        const float radius = r(random);
        // The reference takes a squared radius, the query a plain one.
        countMismatches += query.getNoPointsInSphere(q, radius) != reference.countWithin(&q[0], radius * radius);
    }
    EXPECT_EQ(nearestMismatches, 0u);
    EXPECT_EQ(excludedMismatches, 0u);
    EXPECT_EQ(countMismatches, 0u);

    // At a point of the set, excluding it gives the second nearest.
    const Vec3 at = buffer->Position3(1234);
    EXPECT_EQ(query.getNearestVertex(at, oxPointSetQuery::kNoVertex), 1234u);
    // The reference's first answer is the point itself at distance 0, so entry 1 is its closest
    // other point.
    EXPECT_EQ(query.getNearestVertex(at, 1234), reference.nearest(&at[0], 2)[1]);
}

TEST(PointSetQuery, APointExactlyOnTheSphereIsNotCounted)
{
    // A grid of binary fractions: preparation leaves it as it is, and the
    // distances below are exact.
    test::PointCloud grid;
    for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j)
            for (int k = -4; k <= 4; ++k)
                grid.add(i * 0.25, j * 0.25, k * 0.25);
    // The grid has 9 * 9 * 9 = 729 points from -1 to 1 in steps of 0.25, so its centre is 0 and
    // half its extent is 1.
    oxPointer<oxVertexBuffer> buffer = queryBuffer(grid, true);
    oxPointSetQuery query(buffer.get());
    query.computePointRadii();
    const Vec3 q(0.125f, 0.0f, 0.0f);
    EXPECT_EQ(query.getNoPointsInSphere(q, 0.125f), 0u) << "(0, 0, 0) and (0.25, 0, 0) lie on it";
    // A slightly larger radius takes in both points at distance 0.125. The next ones, such as (0,
    // 0.25, 0), are about 0.28 away.
    EXPECT_EQ(query.getNoPointsInSphere(q, 0.12501f), 2u);
    EXPECT_EQ(query.getNoPointsInSphere(Vec3(0, 0, 0), 0.25f), 1u);
    // The centre point and its six axis neighbours at 0.25; the diagonal neighbours start at about
    // 0.354. With a radius of exactly 0.25 only the centre counts.
    EXPECT_EQ(query.getNoPointsInSphere(Vec3(0, 0, 0), 0.2501f), 7u);
    // Equidistant points: one of the two, and the other when it is excluded.
    const unsigned first = query.getNearestVertex(q, oxPointSetQuery::kNoVertex);
    // Which of the two comes first is left open, so the test only asks that the second call gives
    // a different vertex at the same distance.
    const unsigned second = query.getNearestVertex(q, first);
    EXPECT_NE(first, second);
    EXPECT_FLOAT_EQ((buffer->Position3(int(first)) - q).Length(), 0.125f);
    EXPECT_FLOAT_EQ((buffer->Position3(int(second)) - q).Length(), 0.125f);
}

TEST(PointSetQuery, ABufferWithoutPointSizeIsReplaced)
{
    test::PointCloud cloud = test::sphereSurface(3000, 6, 2.0, 1.0, 1.0, 1.0);
    oxPointer<oxVertexBuffer> buffer = queryBuffer(cloud, false, true, Vec3(1.0f, 1.0f, 1.0f));
    // Taken before the query exists, so that an equal count later shows that the query holds no
    // reference any more.
    const int references = buffer->GetReferences();
    oxPointSetQuery query(buffer.get());
    query.computePointRadii();
    const oxVertexBuffer* replaced = query.getVertices();
    ASSERT_NE(replaced, buffer.get());
    EXPECT_EQ(buffer->GetReferences(), references) << "the query let the caller's buffer go";
    EXPECT_EQ(replaced->GetVertexQuantity(), 3000);
    EXPECT_TRUE(replaced->GetAttributes().HasPSize());
    EXPECT_TRUE(replaced->GetAttributes().HasColor(0));
    EXPECT_TRUE(query.getBVH()->check());
    for (int i = 0; i < 3000; ++i) {
        // The new buffer keeps the colour channel but not its contents: the source held (0.5,
        // 0.25, 1) and these read as black.
        EXPECT_EQ(replaced->Color3(0, i), Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
        EXPECT_GT(replaced->PSize1(i), 0.0f);
        const Vec3 original = query.getCentre() + replaced->Position3(i) * query.getScale() - Vec3(1.0f, 1.0f, 1.0f);
        EXPECT_NEAR(original.Length(), 2.0f, 1e-4f) << "centre and scale lead back to the caller's coordinates";
        EXPECT_GT(replaced->Normal3(i).Dot(original / original.Length()), 0.9999f);
    }
    // The replaced buffer answers queries.
    const Vec3 at = replaced->Position3(42);
    EXPECT_EQ(query.getNearestVertex(at, oxPointSetQuery::kNoVertex), 42u);

    // With a hierarchy and a table from the caller, and nothing at all.
    oxPointSetProcessing::oxMiniBVH bvh;
    oxPointSetProcessing::KNN knn;
    test::PointCloud small = test::uniformCube(500, 2);
    oxPointer<oxVertexBuffer> given = queryBuffer(small, true);
    float* positions = given->PositionTuple(0);
    // The stride is in floats, not bytes: 3 for position, 3 for normal and 1 for point size make
    // 28 bytes, and 28 / 4 = 7.
    const std::uint32_t stride = std::uint32_t(given->GetVertexSizeByte()) / 4;
    bvh.build(positions, 500, stride, 21, 16);
    oxPointSetProcessing::ComputeKNN(positions, 500, stride, bvh, 16, knn, nullptr);
    // The query keeps the address of the caller's hierarchy, so `bvh` and `knn` are declared
    // before it and outlive it.
    oxPointSetQuery supplied(given.get(), &bvh, &knn);
    supplied.computePointRadii();
    EXPECT_EQ(supplied.getBVH(), &bvh);
    EXPECT_EQ(supplied.getNearestVertex(given->Position3(7), oxPointSetQuery::kNoVertex), 7u);

    oxPointer<oxVertexBuffer> none = queryBuffer(test::PointCloud(), true);
    oxPointSetQuery empty(none.get());
    empty.computePointRadii();
    // An empty set answers 0 and not kNoVertex, so a caller must check the vertex count before
    // using the index.
    EXPECT_EQ(empty.getNearestVertex(Vec3(0, 0, 0), oxPointSetQuery::kNoVertex), 0u);
    EXPECT_EQ(empty.getNoPointsInSphere(Vec3(0, 0, 0), 10.0f), 0u);
}

} // namespace
} // namespace ox
