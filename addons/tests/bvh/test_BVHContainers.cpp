/*
 * Checks the two containers that turn meshes into builder items, then the reports a finished
 * hierarchy gives about itself. The container tests run on the mesh fixture, because they create
 * real meshes and need the libraries started; the diagnostics tests work on plain box soups and go
 * without it. sahOver builds the hierarchies for the diagnostics. Part of the reporting goes
 * straight to standard output, so those tests capture it around the call and compare the text.
 */
#include "addons/bvh/oxBVHMeshContainer.h"
#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxGenericBVHBuilder.h"

#include "addons/tests/bvh/oxBVHChecks.h"
#include "addons/tests/bvh/oxMeshFixtures.h"


#include <gtest/gtest.h>

#include <sstream>

using namespace ox;
using V3 = Wm4::Vector3<float>;

namespace {

using BVHContainers = test::MeshTest;

oxGenericBVH sahOver(const test::BoxSoup<oxBBox>& soup)
{
    oxGenericBVHBuilder builder(soup);
    oxGenericBVH bvh;
    builder.build(bvh);
    return bvh;
}

// Two clusters of 16 items far apart: the root splits once, into two leaves.
test::BoxSoup<oxBBox> twoClusters()
{
    test::BoxSoup<oxBBox> soup;
    for (int i = 0; i < 32; ++i) {
        // The minima run from 0 to 1.5 and from 100 to 101.5. With a width of 0.5 the whole soup
        // spans x from 0 to 102, the root box the dump test expects.
        const float x = (i < 16 ? 0.0f : 100.0f) + float(i % 16) * 0.1f;
        soup.boxes.push_back(oxBBox::Make(x, 0, 0, x + 0.5f, 1, 1));
    }
    return soup;
}

} // namespace

TEST_F(BVHContainers, TriangleItemsFromAnIndexedMesh)
{
    // Seven indices give two triangles, 0 1 2 and 3 3 3, with the last index left over. The second
    // triangle collapses to one point on purpose.
    const oxPointer<oxTriMesh> mesh =
        test::positionMesh({V3(0, 0, 0), V3(1, 2, 0), V3(-1, 0, 3), V3(5, 5, 5)}, {0, 1, 2, 3, 3, 3, 1});
    const oxBVHTriangleContainer fromMesh(*mesh);
    const oxBVHTriangleContainer fromBuffers(mesh->getVertexBuffer(), mesh->getIndexBuffer());
    EXPECT_EQ(fromMesh.getQuantity(), 2u) << "the seventh index is ignored";
    EXPECT_EQ(fromBuffers.getQuantity(), 2u);
    const oxBBox first = fromBuffers.getBBox(0);
    EXPECT_EQ(first.getMinPoint(), V3(-1, 0, 0));
    EXPECT_EQ(first.getMaxPoint(), V3(1, 2, 3));
    const oxBBox point = fromMesh.getBBox(1);
    EXPECT_EQ(point.getMinPoint(), V3(5, 5, 5));
    EXPECT_EQ(point.getMaxPoint(), V3(5, 5, 5));
    // A collapsed triangle still has a box of one point, so it remains an item the builder must
    // place.
    EXPECT_FALSE(point.isEmpty());

    // The builders take the container directly.
    const oxPointer<oxTriMesh> soup = test::randomTriangleSoup(200, 3);
    const oxBVHTriangleContainer triangles(*soup);
    oxGenericBVHBuilder builder(triangles);
    oxGenericBVH bvh;
    builder.build(bvh);
    test::BoxSoup<oxBBox> boxes;
    // checkHierarchy compares against a BoxSoup, so the triangle boxes are copied into one in the
    // same index order.
    for (unsigned i = 0; i < triangles.getQuantity(); ++i)
        boxes.boxes.push_back(triangles.getBBox(i));
    test::checkHierarchy(bvh, boxes);
}

TEST_F(BVHContainers, MeshItemsCoverEveryVertex)
{
    EXPECT_EQ(oxBVHMeshContainer(std::vector<oxTriMesh*>{}).getQuantity(), 0u);
    // The last vertex of the first mesh is named by no index and still counts.
    const oxPointer<oxTriMesh> first = test::positionMesh({V3(0, 0, 0), V3(1, 1, 1), V3(0, 1, 0), V3(-4, 2, 9)}, {0, 1, 2});
    const oxPointer<oxTriMesh> empty = test::positionMesh({}, {});
    const oxBVHMeshContainer meshes({first.get(), empty.get()});
    ASSERT_EQ(meshes.getQuantity(), 2u);
    // The -4 and the 9 come only from the vertex that no index names; a box taken over the indexed
    // vertices would end at 0 and 1 there.
    EXPECT_EQ(meshes.getBBox(0).getMinPoint(), V3(-4, 0, 0));
    EXPECT_EQ(meshes.getBBox(0).getMaxPoint(), V3(1, 2, 9));
    // A mesh without vertices keeps its slot with an empty box, so item numbers still match the
    // list of meshes.
    EXPECT_TRUE(meshes.getBBox(1).isEmpty());
    const oxBVHMeshContainer copy = meshes;
    EXPECT_EQ(copy.getBBox(0).getMaxPoint(), V3(1, 2, 9));
}

TEST(BVHDiagnostics, StatisticsOfASingleLeaf)
{
    const oxGenericBVH bvh = sahOver(test::randomSoup(10, 1));
    int nodes, leaves, minLeaf, maxLeaf;
    float average;
    // getBVHInfo prints the level of the largest leaf besides filling its arguments. Each capture
    // has to be closed by GetCapturedStdout before the next one starts.
    testing::internal::CaptureStdout();
    bvh.getBVHInfo(nodes, leaves, minLeaf, maxLeaf, average);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "max at lvl:0\n");
    EXPECT_EQ(nodes, 1);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(minLeaf, 10);
    EXPECT_EQ(maxLeaf, 10);
    EXPECT_EQ(average, 10.0f);
}

TEST(BVHDiagnostics, StatisticsWithEmptyLeavesNameTheFirstLargestLeaf)
{
    // The median chain of equal centroids: 32 empty right leaves and one leaf
    // of every item at depth 32.
    test::BoxSoup<oxBBox> soup;
    for (int i = 0; i < 1100; ++i)
        soup.boxes.push_back(oxBBox::Make(-float(i % 7), 0, 0, float(i % 7), 0, 0));
    const oxGenericBVH bvh = sahOver(soup);
    int nodes, leaves, minLeaf, maxLeaf;
    float average;
    testing::internal::CaptureStdout();
    bvh.getBVHInfo(nodes, leaves, minLeaf, maxLeaf, average);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "max at lvl:32\n");
    // One root plus two children for each of 32 splits gives 65 nodes, 33 of them leaves. The
    // empty leaves count in the average, which is why it is 1100 / 33.
    EXPECT_EQ(nodes, 65);
    EXPECT_EQ(leaves, 33);
    EXPECT_EQ(minLeaf, 0);
    EXPECT_EQ(maxLeaf, 1100);
    EXPECT_FLOAT_EQ(average, 1100.0f / 33.0f);
}

TEST(BVHDiagnostics, DumpSummaryAndMemory)
{
    const test::BoxSoup<oxBBox> soup = twoClusters();
    const oxGenericBVH bvh = sahOver(soup);
    ASSERT_EQ(bvh.getNoNodes(), 3);

    testing::internal::CaptureStdout();
    bvh.print();
    const std::string dump = testing::internal::GetCapturedStdout();
    std::istringstream lines(dump);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    // The five rows are one for the root and two for each leaf, a header and its list of indices.
    // Comparing rfind at position 0 with 0 tests how a row starts.
    ASSERT_EQ(rows.size(), 5u) << dump;
    EXPECT_EQ(rows[0], "N ID 0 (0,0,0)(102,1,1)");
    EXPECT_EQ(rows[1].rfind("|L ID 1 (", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("|", 0), 0u);
    EXPECT_EQ(std::count(rows[2].begin(), rows[2].end(), ' '), 16) << "each index followed by one blank";
    EXPECT_EQ(rows[3].rfind("|L ID 2 (", 0), 0u) << rows[3];

    std::ostringstream summary;
    // The summary goes into the string stream, but the level line still goes to standard output,
    // so both are checked.
    testing::internal::CaptureStdout();
    summary << bvh;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "max at lvl:1\n");
    EXPECT_EQ(summary.str(), "3 nodes. 2(16,16,16) leaves (max, min, avg):");

    const oxGenericBVH hundred = sahOver(test::randomSoup(100, 2));
    // Even 100 items pay for a full block of 1024 nodes: 32768 + 400 + 8 = 33176 bytes at least.
    // The exact figure follows capacity, not the number of nodes in use.
    EXPECT_GE(hundred.getMemoryUsed(), 32u * 1024u + 4u * 100u + 8u);
    EXPECT_EQ(hundred.getMemoryUsed(), 32u * hundred.getNodes().capacity() + 4u * hundred.getPrimitives().capacity() + 8u);
}
