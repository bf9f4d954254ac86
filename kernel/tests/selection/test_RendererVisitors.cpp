/*
 * Runs three visitors over small hand-built scene graphs and checks what they leave on the nodes
 * or add up. One attaches render state and reads instance ids from node names, one changes a
 * single flag down the tree, and one gathers the centres of drawn geometries. Each visitor is a
 * functor wrapped in an oxSceneGraphVisitor that is applied to the root, so the tests also pin
 * down where a traversal shares state, stops or skips a branch.
 */
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/selection/AddRendererMetadataVisitor.h"
#include "kernel/selection/KydGetCenterVisitor.h"
#include "kernel/selection/SetRendererMetadataVisitor.h"

#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

// Gives null for a node without render state, so callers that dereference it must know that the
// node has some.
RendererMetaData* metadataOf(ox::oxSpatial* node)
{
    return ox::oxStaticCast<RendererMetaData>(node->findMetadata(RendererMetaData::MetadataTypeId));
}

TEST(AddRendererMetadataVisitor, InstanceIdOnlyFromTheExactPattern)
{
    struct Row {
        const char* name;
        uint32_t id;
    };
    // The prefix must start the name and be followed by digits alone, up to the largest 32-bit
    // value. Anything else gives 0, so "-1" does not turn into 4294967295. An explicit id of 0
    // looks the same as no id.
    const Row rows[] = {
        {"#kyd::i#42", 42},
        {"#kyd::i#0", 0},
        {"#kyd::i#4294967295", 4294967295u},
        {"#kyd::i#4294967296", 0},
        {"#kyd::i#-1", 0},
        {"#kyd::i#+5", 0},
        {"#kyd::i# 5", 0},
        {"#kyd::i#5 ", 0},
        {"#kyd::i#5abc", 0},
        {"#kyd::i#", 0},
        {"kyd::i#5", 0},
        {"part #kyd::i#5", 0},
        {"", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AddRendererMetadataVisitor::InstanceIdFromName(row.name).id, row.id) << "case '" << row.name << "'";
}

TEST(AddRendererMetadataVisitor, LevelsShareTheirParentsStateAndOldStateStays)
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    auto* lod = new ox::oxLODNode;
    lod->SetName("#kyd::i#9");
    auto* fine = new ox::oxNode;
    auto* coarse = new ox::oxNode;
    lod->attachLODChild(0, fine);
    lod->attachLODChild(1, coarse);
    root->attachChild(lod);
    auto* kept = new ox::oxNode;
    auto* existing = new RendererMetaData;
    existing->setSelected(true);
    kept->setMetadata(existing);
    root->attachChild(kept);

    AddRendererMetadataVisitor functor;
    ox::oxSceneGraphVisitor(functor).apply(root.get());

    RendererMetaData* shared = metadataOf(lod);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getInstanceId().id, 9u);
    // The levels must hold the very same object as their LOD node, not a copy, so a flag set on
    // one is seen by all three.
    EXPECT_EQ(metadataOf(fine), shared);
    EXPECT_EQ(metadataOf(coarse), shared);
    EXPECT_EQ(metadataOf(kept), existing);
    EXPECT_TRUE(existing->isSelected());
    ASSERT_NE(metadataOf(root.get()), nullptr);
    EXPECT_EQ(metadataOf(root.get())->getInstanceId().id, 0u);
}

TEST(SetRendererMetadataVisitor, EachMaskReachesItsFlagAndStopsAtBareNodes)
{
    struct Row {
        const char* name;
        int mask;
        uint8_t after;
    };
    // Mask n clears bit n of the flags: starting from 0b111, mask 1 leaves 0b101. A number outside
    // the known masks changes nothing.
    const Row rows[] = {
        {"ghosted", 0, 0b110}, {"selected", 1, 0b101}, {"x-ray", 2, 0b011}, {"unknown mask", 3, 0b111}};
    for (const Row& row : rows) {
        ox::oxPointer<ox::oxNode> root = new ox::oxNode;
        // The middle node has no render state, which ends the traversal there. The node below it
        // has all flags set, so any change to it would show.
        auto* bare = new ox::oxNode;
        auto* below = new ox::oxNode;
        bare->attachChild(below);
        root->attachChild(bare);
        for (ox::oxSpatial* node : {static_cast<ox::oxSpatial*>(root.get()), static_cast<ox::oxSpatial*>(below)}) {
            auto* md = new RendererMetaData;
            md->setGhosted(true);
            md->setSelected(true);
            md->setXRay(true);
            node->setMetadata(md);
        }
        SetRendererMetadataVisitor functor(SetRendererMetadataVisitor::BitMask(row.mask), false);
        ox::oxSceneGraphVisitor(functor).apply(root.get());
        EXPECT_EQ(metadataOf(root.get())->getFlags(), row.after) << "case " << row.name;
        EXPECT_EQ(metadataOf(below)->getFlags(), 0b111) << "case " << row.name << ": behind a bare node";
    }
}

TEST(KydGetCenterVisitor, AveragesDrawnGeometriesOnly)
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    auto addGeometry = [](ox::oxNode* parent, const Wm4::Vector3<float>& centre) {
        ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry(Wm4::Vector3<float>(1, 1, 1));
        geometry->editLocalTransform(true).SetTranslate(centre);
        parent->attachChild(geometry.get());
        // The local smart pointer ends here, but the parent holds a reference, so the raw pointer
        // stays valid.
        return geometry.get();
    };
    addGeometry(root.get(), {0, 0, 0});
    addGeometry(root.get(), {4, 2, 0});
    addGeometry(root.get(), {100, 0, 0})->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    auto* hiddenGroup = new ox::oxNode;
    hiddenGroup->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    addGeometry(hiddenGroup, {-100, 0, 0});
    root->attachChild(hiddenGroup);
    // The centres are set as local transforms, so the world data has to be updated before the
    // visitor runs.
    root->UpdateGS(true);

    KydGetCenterVisitor functor;
    ox::oxSceneGraphVisitor(functor).apply(root.get());
    // The two hidden boxes at x = 100 and x = -100 would cancel out in the sum, so it is the count
    // that reveals them if both were included. The average of the drawn two is (2, 1, 0).
    ASSERT_EQ(functor.getCount(), 2u);
    EXPECT_EQ(functor.getSum(), Wm4::Vector3<float>(4, 2, 0));
}

} // namespace
} // namespace kyd
