/*
 * Runs ten mesh repairs in a row over forty seeded random triangle soups and checks after each
 * step that the indices still fit the vertex buffer. The repairs share one mesh per seed, so each
 * works on what the step before left behind. Once the list is through, the result is read back and
 * searched for degenerate faces and unused vertices. Output on the standard streams is swallowed
 * for the whole run.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/meshalgo/oxMeshRepair.h"
#include "scenegraph/testsupport/oxTestRepairMeshes.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

namespace {

using ox::oxMeshRepair;
using RandomVec3 = Wm4::Vector3<float>;

class MeshRepairRandomTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    // Runs after the test body has returned, so meshes held by locals there are released while the
    // scene graph is still up.
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Sends the standard output and error streams nowhere while it lives, also
// when a failed assertion leaves the test early.
class RandomRepairQuiet {
public:
    // Passing a new buffer to rdbuf returns the old one, which is kept for the destructor. mSink
    // is declared first and so is already built when its buffer is installed.
    RandomRepairQuiet() : mOut(std::cout.rdbuf(mSink.rdbuf())), mErr(std::cerr.rdbuf(mSink.rdbuf())) {}
    RandomRepairQuiet(const RandomRepairQuiet&) = delete;
    RandomRepairQuiet& operator=(const RandomRepairQuiet&) = delete;
    // The streams get their buffers back before mSink is destroyed, so neither is left pointing at
    // a dead buffer.
    ~RandomRepairQuiet()
    {
        std::cout.rdbuf(mOut);
        std::cerr.rdbuf(mErr);
    }

private:
    std::ostringstream mSink;
    std::streambuf* mOut;
    std::streambuf* mErr;
};

// A soup on a coarse grid, so that positions repeat, edges are shared by
// several faces, corners repeat within faces and some vertices stay unused.
ox::oxPointer<ox::oxGeometry> makeRandomRepairSoup(std::mt19937& random)
{
    // Gives 8 to 47 vertices and 4 to 83 faces, on a grid of 4 x 4 x 3 = 48 positions.
    const int vertexCount = 8 + int(random() % 40);
    const int faceCount = 4 + int(random() % 80);
    std::vector<RandomVec3> positions;
    for (int i = 0; i < vertexCount; ++i)
        positions.emplace_back(float(random() % 4), float(random() % 4), float(random() % 3) * 0.5f);
    std::vector<int> faces;
    for (int i = 0; i < faceCount * 3; ++i)
        faces.push_back(int(random() % unsigned(vertexCount)));
    return ox::test::makeRepairMesh(positions, faces, {true, false, 1, 1});
}

TEST_F(MeshRepairRandomTest, EveryRepairKeepsEveryIndexInsideTheVertexBuffer)
{
    // The order matters: removing degenerate faces can leave vertices without a face, so isolated
    // vertices go last. The weld distance of 0.2 is below the smallest grid step of 0.5.
    const std::vector<std::pair<const char*, std::function<void(ox::oxTriMesh*)>>> steps = {
        {"duplicates", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveDuplicatedVertices(m, false); }},
        {"weld", [](ox::oxTriMesh* m) { oxMeshRepair::WeldVertices(m, false, 0.2f); }},
        {"edges", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveNonManifoldEdges(m, false); }},
        {"vertices", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveNonManifoldVertices(m, false); }},
        {"t-junctions", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveTJunction(m, false, true); }},
        {"orientation", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveFlipFace(m, false); }},
        {"overlap", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveOverlap(m, false); }},
        {"smoothing", [](ox::oxTriMesh* m) { oxMeshRepair::NormalSmoothing(m); }},
        {"degenerate", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveDegeneratedFaces(m, false); }},
        {"isolated", [](ox::oxTriMesh* m) { oxMeshRepair::RemoveIsolateVertices(m, false); }},
    };
    // The repairs' own diagnostics are not what is checked here.
    const RandomRepairQuiet quiet;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        auto mesh = makeRandomRepairSoup(random);
        for (const auto& [name, step] : steps) {
            step(mesh.get());
            // Stops at the first bad step, since the next repair and the used table below both
            // rely on indices in range.
            ASSERT_TRUE(ox::test::repairIndicesInRange(*mesh)) << "seed " << seed << " after " << name;
        }
        // The last two steps leave no degenerate face and no unused vertex.
        const std::vector<int> faces = ox::test::repairMeshIndices(*mesh);
        std::vector<char> used(size_t(mesh->getVertexBuffer()->GetVertexQuantity()), 0);
        // Adding 2 to i, not subtracting it from the unsigned size, keeps the loop from running
        // when there are no faces.
        for (size_t i = 0; i + 2 < faces.size(); i += 3) {
            EXPECT_TRUE(faces[i] != faces[i + 1] && faces[i + 1] != faces[i + 2] && faces[i] != faces[i + 2])
                << "seed " << seed << " face " << i / 3;
            used[size_t(faces[i])] = used[size_t(faces[i + 1])] = used[size_t(faces[i + 2])] = 1;
        }
        // If the repairs removed every face, the vertex buffer must be empty too, or this loop
        // reports each vertex left over.
        for (size_t v = 0; v < used.size(); ++v)
            EXPECT_TRUE(used[v]) << "seed " << seed << " vertex " << v;
    }
}

} // namespace
