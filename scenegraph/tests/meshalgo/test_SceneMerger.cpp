/*
 * Checks how oxSceneMerger flattens a node tree into one geometry in world space. The trees are
 * built by hand, their transforms are updated, and the merged buffers are compared with the source
 * meshes taken in visit order. Failing input must leave the output pointer as it was, and the
 * material search is tested on its own with meshes that have no faces.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/meshalgo/oxSceneMerger.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ox::oxGeometry;
using ox::oxNode;
using ox::oxPointer;
using ox::oxSceneMerger;
using SmgVec3 = Wm4::Vector3<float>;

class SceneMergerTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// The normals may be fewer than the positions, or none, in which case the remaining vertices keep
// what makeTestVertices gave them. There must not be more normals than positions, as each one is
// written to the vertex of the same number.
oxPointer<oxGeometry> mergerMesh(const std::vector<SmgVec3>& positions, const std::vector<SmgVec3>& normals,
                                 const std::vector<int>& indices)
{
    oxPointer<ox::oxVertexBuffer> vb = ox::test::makeTestVertices(positions, {});
    for (size_t i = 0; i < normals.size(); ++i)
        vb->Normal3(int(i)) = normals[i];
    return new oxGeometry(vb.get(), ox::test::makeTestIndices(indices).get(), false, -2);
}

TEST_F(SceneMergerTest, MeshesAreCopiedInWorldSpaceInVisitOrder)
{
    oxPointer<oxNode> root = new oxNode();
    oxPointer<oxGeometry> a = mergerMesh({SmgVec3(0, 0, 0), SmgVec3(1, 0, 0), SmgVec3(0, 1, 0)},
                                         {SmgVec3(0, 0, 1), SmgVec3(0, 0, 1), SmgVec3(0, 0, 1)}, {0, 1, 2});
    oxPointer<oxGeometry> b =
        mergerMesh({SmgVec3(0, 0, 0), SmgVec3(1, 0, 0), SmgVec3(1, 1, 0), SmgVec3(0, 1, 0)},
                   {SmgVec3(1, 0, 0), SmgVec3(0, 1, 0), SmgVec3(0, 0, 1), SmgVec3(0, 0, 0)}, {0, 1, 2, 0, 2, 3});
    root->attachChild(a.get());
    root->attachChild(new oxNode());
    root->attachChild(b.get());
    // Empties the middle slot but keeps it in the child list, so the merger has to step over a
    // null child between the two meshes.
    root->setChild(1, nullptr);
    ASSERT_EQ(root->getNbChildren(), 3);
    ASSERT_EQ(root->getChild(1), nullptr);
    b->editLocalTransform(true).SetUniformScale(2.0f);
    b->editLocalTransform(true).SetTranslate(SmgVec3(10, 20, 30));
    // Has to follow the transform edits, because the merge places vertices by world transforms.
    root->UpdateGS(true);

    int vertices = -1, indices = -1, nodes = -1;
    oxSceneMerger::GetNbVerticesAndIndices(root.get(), vertices, indices, nodes);
    // The meshes have 3 + 4 vertices and 3 + 6 indices. The three nodes are the root and the two
    // geometries; the empty slot does not count.
    EXPECT_EQ(vertices, 7);
    EXPECT_EQ(indices, 9);
    EXPECT_EQ(nodes, 3);

    oxGeometry* merged = nullptr;
    ASSERT_TRUE(oxSceneMerger::CreateFusionNode(merged, root.get(), false));
    // Takes a reference to the raw result, so the geometry is released when the test ends.
    oxPointer<oxGeometry> hold = merged;
    const ox::oxVertexBuffer& vb = *merged->getVertexBuffer();
    const ox::oxIndexBuffer& ib = *merged->getIndexBuffer();
    ASSERT_EQ(vb.GetVertexQuantity(), 7);
    ASSERT_EQ(ib.GetIndexQuantity(), 9);
    EXPECT_EQ(ib.GetIndexType(), ox::oxIndexBuffer::IBT_32);
    // The second mesh starts after the 3 vertices of the first, so its indices 0, 1, 2, 0, 2, 3
    // become 3, 4, 5, 3, 5, 6.
    const std::vector<int> expected{0, 1, 2, 3, 4, 5, 3, 5, 6};
    EXPECT_EQ(std::vector<int>(ib.getData(), ib.getData() + 9), expected);
    EXPECT_EQ(vb.Position3(1), SmgVec3(1, 0, 0));
    // This is vertex 2 of the second mesh: (1, 1, 0) doubled and moved by (10, 20, 30).
    EXPECT_EQ(vb.Position3(5), SmgVec3(12, 22, 30));
    // Normals come out of the scaled transformation with unit length (zero stays zero).
    EXPECT_NEAR((vb.Normal3(3) - SmgVec3(1, 0, 0)).Length(), 0.0f, 1e-6f);
    EXPECT_NEAR((vb.Normal3(5) - SmgVec3(0, 0, 1)).Length(), 0.0f, 1e-6f);
    EXPECT_EQ(vb.Normal3(6), SmgVec3(0, 0, 0));
    EXPECT_EQ(merged->getParent(), nullptr);
    // The corners at the origin and at (12, 22, 30) are about 39 apart, so a sphere around both
    // has a radius above 19. A bound left unset or taken from one small mesh would fail.
    EXPECT_GT(merged->getModelBound().getRadius(), 10.0f);
}

TEST_F(SceneMergerTest, NestedTransformedSolidsKeepTriangleCountsAndWorldPositions)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxStandardMesh builder(layout, false, nullptr);
    oxPointer<oxNode> root = new oxNode();
    oxPointer<oxNode> group = new oxNode();
    root->attachChild(group.get());
    // Listed in visit order, the two under group before the torus under root. The running offset
    // below depends on this.
    std::vector<oxPointer<oxGeometry>> solids{builder.Box(1, 2, 3), builder.Sphere(8, 12, 1.5f),
                                              builder.Torus(10, 6, 2.0f, 0.5f)};
    group->attachChild(solids[0].get());
    group->attachChild(solids[1].get());
    root->attachChild(solids[2].get());
    Wm4::Matrix3<float> turn;
    turn.FromAxisAngle(SmgVec3(0, 0, 1), 0.7f);
    group->editLocalTransform(true).SetRotate(turn);
    group->editLocalTransform(true).SetTranslate(SmgVec3(-3, 1, 4));
    // The uneven scale below a rotated parent stretches normals by different amounts, so unit
    // length in the merged mesh shows that they were normalised again.
    solids[1]->editLocalTransform(true).SetScale(SmgVec3(1, 3, 0.5f));
    solids[2]->editLocalTransform(true).SetUniformScale(0.25f);
    root->UpdateGS(true);

    // Positions, normal lengths and triangle counts have to hold whether normals are carried over
    // or recomputed.
    for (bool recompute : {false, true}) {
        oxGeometry* merged = nullptr;
        ASSERT_TRUE(oxSceneMerger::CreateFusionNode(merged, root.get(), recompute));
        oxPointer<oxGeometry> hold = merged;
        int triangles = 0, offset = 0;
        for (const oxPointer<oxGeometry>& solid : solids) {
            triangles += solid->GetTriangleQuantity();
            const ox::oxVertexBuffer& source = *solid->getVertexBuffer();
            for (int i = 0; i < source.GetVertexQuantity(); ++i) {
                const SmgVec3 world = solid->getWorldTransform().ApplyForward(source.Position3(i), true);
                ASSERT_NEAR((merged->getVertexBuffer()->Position3(offset + i) - world).Length(), 0.0f, 1e-4f);
                ASSERT_NEAR(merged->getVertexBuffer()->Normal3(offset + i).Length(), 1.0f, 1e-4f);
            }
            // The next solid's vertices begin right after this one's in the merged buffer.
            offset += source.GetVertexQuantity();
        }
        EXPECT_EQ(merged->GetTriangleQuantity(), triangles) << recompute;
    }
}

TEST_F(SceneMergerTest, NothingToMergeFailsAndLeavesTheOutputAlone)
{
    oxPointer<oxNode> empty = new oxNode();
    oxPointer<oxNode> withEmptyMesh = new oxNode();
    withEmptyMesh->attachChild(mergerMesh({}, {}, {}).get());
    oxPointer<oxNode> withoutIndices = new oxNode();
    withoutIndices->attachChild(mergerMesh({SmgVec3(0, 0, 0)}, {}, {}).get());
    struct Case {
        const char* name;
        oxNode* root;
    };
    for (const Case& c :
         {Case{"null root", nullptr}, Case{"no mesh", empty.get()}, Case{"mesh without vertices", withEmptyMesh.get()},
          Case{"mesh without indices", withoutIndices.get()}}) {
        // A non-null marker that is only compared, never followed. It reveals a failing call that
        // overwrites the pointer, even with null.
        oxGeometry* out = reinterpret_cast<oxGeometry*>(&empty);
        EXPECT_FALSE(oxSceneMerger::CreateFusionNode(out, c.root, true)) << c.name;
        EXPECT_EQ(out, reinterpret_cast<oxGeometry*>(&empty)) << c.name;
    }
    // Unlike the pointer above, the counts are written for a null root: all three must go from 5
    // to 0.
    int v = 5, i = 5, n = 5;
    oxSceneMerger::GetNbVerticesAndIndices(nullptr, v, i, n);
    EXPECT_EQ(v + i + n, 0);
}

TEST_F(SceneMergerTest, FirstMaterialIsCopiedAndLaterMeshesAreLeftAlone)
{
    oxPointer<oxNode> root = new oxNode();
    // The material search does not need faces, so one vertex per mesh will do.
    oxPointer<oxGeometry> plain = mergerMesh({SmgVec3(0, 0, 0)}, {}, {});
    oxPointer<oxGeometry> coloured = mergerMesh({SmgVec3(0, 0, 0)}, {}, {});
    oxPointer<oxGeometry> later = mergerMesh({SmgVec3(0, 0, 0)}, {}, {});
    root->attachChild(plain.get());

    oxPointer<ox::oxMaterialState> targetState = new ox::oxMaterialState();
    ox::oxMaterialState& target = *targetState;
    target.setDiffuse(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
    target.setSpecularLevel(0.75f);
    // Starts as true, so the call has to write false itself when no mesh has a material.
    bool found = true;
    oxSceneMerger::GetFirstMaterial(root.get(), &target, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(target.getDiffuse(), Wm4::ColorRGB(0.1f, 0.2f, 0.3f));

    oxPointer<ox::oxMaterialState> first = new ox::oxMaterialState();
    first->setDiffuse(Wm4::ColorRGB(1, 0, 0));
    first->setShininess(42.0f);
    first->setSpecularLevel(0.1f);
    coloured->setMaterialState(first.get(), false);
    oxPointer<ox::oxMaterialState> second = new ox::oxMaterialState();
    second->setDiffuse(Wm4::ColorRGB(0, 1, 0));
    later->setMaterialState(second.get(), false);
    root->attachChild(coloured.get());
    root->attachChild(later.get());
    // The mesh without a material is passed over, the red one is taken, and the green one after it
    // must not replace it.
    oxSceneMerger::GetFirstMaterial(root.get(), &target, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(target.getDiffuse(), Wm4::ColorRGB(1, 0, 0));
    EXPECT_EQ(target.getShininess(), 42.0f);
    // The specular level is not part of the copy: the target keeps its own 0.75 although the
    // source has 0.1.
    EXPECT_EQ(target.getSpecularLevel(), 0.75f);
}

} // namespace
