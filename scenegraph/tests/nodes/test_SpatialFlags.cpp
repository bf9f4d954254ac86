/*
 * Checks how marks travel through a small scene tree and what the update pass, the metadata list
 * and Clone do with a spatial's state. Chain builds a settled tree whose flags are zero, so what a
 * test reads later stems from its own calls. Marks are set on a lower node, read on the way up to
 * the root, and then consumed by UpdateGS_Flags called on the root. Two words are involved: that
 * pass clears the update flags it has served, while the dirtiness flags stay until Clean_Flags.
 */
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

// root -> middle -> leaf, plus a sibling leaf under root; flags cleaned.
struct Chain {
    // Only the root has a smart pointer here. The raw pointers rely on the tree and must not be
    // used once the root is released.
    oxPointer<oxNode> root = new oxNode;
    oxNode* middle = new oxNode;
    oxTestLeaf* leaf = new oxTestLeaf;
    oxTestLeaf* sibling = new oxTestLeaf;

    Chain()
    {
        root->attachChild(middle);
        root->attachChild(sibling);
        middle->attachChild(leaf);
        // Both leaves get a box of half size 1 around the origin, so the world bounds of the
        // parents can be worked out by hand.
        for (oxTestLeaf* l : {leaf, sibling}) {
            oxBoundingVolume bound;
            bound.setBoxExtent(Vector3<float>(1, 1, 1));
            l->setModelBound(bound);
        }
        // The update runs before the cleaning, so the tree is up to date when its marks are wiped.
        // New objects start out marked, and without the cleaning the exact flag values below would
        // not hold.
        root->UpdateGS(true);
        root->Clean_Flags();
    }
};

} // namespace

TEST(SpatialFlags, NewNodesAndCleaning)
{
    oxPointer<oxTestLeaf> leaf = new oxTestLeaf;
    EXPECT_EQ(leaf->getDirtinessFlags(), 1u);
    EXPECT_EQ(leaf->getUpdateFlags(), 1u);
    EXPECT_EQ(leaf->getCullingMode(), 0);

    Chain chain;
    // The two words are joined with OR, so a zero result proves both are zero. Reading the leaf
    // shows that Clean_Flags on the root reaches down the tree.
    for (const oxSpatial* s :
         {static_cast<const oxSpatial*>(chain.root.get()), static_cast<const oxSpatial*>(chain.leaf)})
        EXPECT_EQ(s->getDirtinessFlags() | s->getUpdateFlags(), 0u);
}

TEST(SpatialFlags, BitsClimbToTheRootInBothWordsAndNotSideways)
{
    Chain chain;
    chain.leaf->setDirty(0x200, false, false);
    for (const oxSpatial* s : {static_cast<const oxSpatial*>(chain.leaf), static_cast<const oxSpatial*>(chain.middle),
                               static_cast<const oxSpatial*>(chain.root.get())}) {
        EXPECT_TRUE(s->getDirtinessFlags() & 0x200u);
        EXPECT_TRUE(s->getUpdateFlags() & 0x200u);
    }
    EXPECT_EQ(chain.sibling->getDirtinessFlags(), 0u);

    // Marking down adds the node kind's own bits before they climb.
    chain.root->Clean_Flags();
    // With true the edit marks the leaf itself; with false, as used further down, it changes the
    // transform silently.
    chain.leaf->editLocalTransform(true);
    EXPECT_EQ(chain.leaf->getDirtinessFlags(), 0x9u);
    EXPECT_EQ(chain.root->getDirtinessFlags(), 0x9u);
    chain.root->Clean_Flags();
    // No bits are passed in, so what shows up comes from the node kinds: the leaf has 0x40, the
    // middle node 0x41, which includes the leaf's bit, and the root receives 0x41.
    chain.middle->setDirty(0, true, true);
    EXPECT_EQ(chain.leaf->getDirtinessFlags(), 0x40u);
    EXPECT_EQ(chain.middle->getDirtinessFlags(), 0x41u);
    EXPECT_EQ(chain.root->getDirtinessFlags(), 0x41u);
}

TEST(SpatialFlags, CullingModeChangesMarkOnce)
{
    Chain chain;
    chain.leaf->setCullingMode(oxSpatial::CULLING_HIDDEN);
    EXPECT_EQ(chain.leaf->getDirtinessFlags(), uint32_t(SF_CULLING_HIDDEN));
    EXPECT_EQ(chain.root->getDirtinessFlags(), uint32_t(SF_CULLING_HIDDEN));
    chain.root->Clean_Flags();
    // Setting the mode it already has must leave the root unmarked, or repeated calls would cause
    // needless work.
    chain.leaf->setCullingMode(oxSpatial::CULLING_HIDDEN);
    EXPECT_EQ(chain.root->getDirtinessFlags(), 0u);
    // Mode 3 is stored as given but marks nothing, unlike the two named modes, which each bring
    // their own flag.
    chain.leaf->setCullingMode(3);
    EXPECT_EQ(chain.leaf->getCullingMode(), 3);
    EXPECT_EQ(chain.root->getDirtinessFlags(), 0u);
    chain.leaf->setCullingMode(oxSpatial::CULLING_SHOWN);
    EXPECT_EQ(chain.middle->getDirtinessFlags(), uint32_t(SF_CULLING_SHOWN));
}

TEST(SpatialUpdates, FlagsRecomputeOnlyWhatTheyAsk)
{
    Chain chain;
    // Chain has already run one update, so the counters are compared with these starting values
    // and not with zero.
    const int leafBounds = chain.leaf->boundUpdates();
    const int siblingBounds = chain.sibling->boundUpdates();

    // The bound bit alone: bounds recomputed, transforms left as they are.
    chain.leaf->editLocalTransform(false).SetTranslate(Vector3<float>(10, 0, 0));
    chain.leaf->setDirty(SF_WORLD_BOUND, false, false);
    chain.root->UpdateGS_Flags();
    EXPECT_EQ(chain.leaf->boundUpdates(), leafBounds + 1);
    EXPECT_EQ(chain.sibling->boundUpdates(), siblingBounds) << "unmarked paths are left alone";
    EXPECT_EQ(chain.leaf->getWorldTransform().GetTranslate()[0], 0.0f) << "no transform update asked";
    for (const oxSpatial* s : {static_cast<const oxSpatial*>(chain.leaf), static_cast<const oxSpatial*>(chain.middle),
                               static_cast<const oxSpatial*>(chain.root.get())}) {
        EXPECT_EQ(s->getUpdateFlags() & 0x41u, 0u);
        EXPECT_TRUE(s->getDirtinessFlags() & SF_WORLD_BOUND) << "dirty flags stay for the renderers";
    }

    // The world-data bit: the transform follows, and the parents' bounds grow.
    chain.leaf->setDirty(SF_WORLD_DATA, false, false);
    chain.root->UpdateGS_Flags();
    EXPECT_EQ(chain.leaf->getWorldTransform().GetTranslate()[0], 10.0f);
    // The leaf's box now spans 9 to 11 and the sibling's -1 to 1. Together they span -1 to 11,
    // which gives centre 5 and half size 6.
    EXPECT_NEAR(chain.root->getWorldBound().getCenter()[0], 5.0f, 1e-5f);
    EXPECT_NEAR(chain.root->getWorldBound().getExtent()[0], 6.0f, 1e-5f);
    EXPECT_EQ(chain.sibling->boundUpdates(), siblingBounds);

    // Nothing marked: nothing done.
    const int before = chain.leaf->boundUpdates();
    chain.root->UpdateGS_Flags();
    EXPECT_EQ(chain.leaf->boundUpdates(), before);
}

TEST(SpatialUpdates, IgnoredAndControlledNodesKeepTheirWorldTransform)
{
    for (bool ignored : {true, false}) {
        Chain chain;
        oxGenericTransformation<float> world;
        world.SetTranslate(Vector3<float>(7, 0, 0));
        // The world transform is written directly while the local one stays untouched. A normal
        // update would derive it from the local transform again and lose the 7.
        chain.leaf->editWorldTransform(false) = world;
        if (ignored)
            chain.leaf->forceIgnore(true, false, false);
        else
            chain.leaf->setSpatialControlled(true);
        chain.root->UpdateGS(true);
        EXPECT_EQ(chain.leaf->getWorldTransform().GetTranslate()[0], 7.0f) << (ignored ? "ignored" : "controlled");
    }
}

TEST(SpatialMetadata, OneEntryPerIdSortedById)
{
    oxPointer<oxTestLeaf> leaf = new oxTestLeaf;
    // The extra smart pointer keeps this object alive after it is replaced, so its reference count
    // can still be read.
    oxPointer<oxTestMetadataB> first = new oxTestMetadataB(1);
    leaf->setMetadata(first.get());
    leaf->setMetadata(new oxTestMetadataA(2));
    oxTestMetadataB* second = new oxTestMetadataB(3);
    leaf->setMetadata(second);
    leaf->setMetadata(new oxTestMetadataC(4));
    // Null adds no entry. Of the four real objects the second B takes the place of the first,
    // which leaves three.
    leaf->setMetadata(nullptr);
    ASSERT_EQ(leaf->getMetadataQuantity(), 3u);
    EXPECT_EQ(leaf->getMetadata(0)->MetadataType, -3);
    EXPECT_EQ(leaf->getMetadata(1)->MetadataType, 1);
    EXPECT_EQ(leaf->getMetadata(2), second);
    EXPECT_EQ(first->GetReferences(), 1) << "the replaced object lost the node's reference";
    EXPECT_EQ(leaf->findMetadata(3), second);

    oxPointer<oxTestLeaf> other = new oxTestLeaf;
    other->setMetadata(new oxTestMetadataB(9));
    // The target's own B object gives way to the source's, so it ends with the same three entries
    // and not four.
    leaf->copyMdPtrToSpatial(other.get(), false);
    EXPECT_EQ(other->getMetadataQuantity(), 3u);
    EXPECT_EQ(other->findMetadata(3), second) << "shared, not copied";

    // Any two metadata objects are equal at this level.
    EXPECT_TRUE(oxTestMetadataA(1).oxMetadataInterface::Equals(first.get()));
    oxRttiInterface* target = nullptr;
    EXPECT_FALSE(static_cast<const oxMetadataInterface&>(*first).oxMetadataInterface::Clone(target));
    EXPECT_EQ(target, nullptr);
}

TEST(SpatialClone, TransformsModeAndBoundCopiedParentNot)
{
    Chain chain;
    chain.leaf->setCullingMode(oxSpatial::CULLING_SHOWN);
    chain.leaf->setMetadata(new oxTestMetadataA(1));
    oxPointer<oxTestLeaf> target = new oxTestLeaf;
    // Clone takes the pointer by reference; when it already points to an object, that object is
    // filled in.
    oxRttiInterface* t = target.get();
    ASSERT_TRUE(chain.leaf->Clone(t));
    EXPECT_EQ(target->getCullingMode(), oxSpatial::CULLING_SHOWN);
    EXPECT_EQ(target->getParent(), nullptr);
    EXPECT_EQ(target->getMetadataQuantity(), 1u);
    // Equality does not cover the parent: the source hangs under the middle node and the target
    // under none.
    EXPECT_TRUE(target->Equals(chain.leaf));

    oxPointer<oxTestLeaf> kept = new oxTestLeaf;
    kept->editWorldBound().setBoxExtent(Vector3<float>(2, 2, 2));
    oxPointer<oxTestLeaf> empty = new oxTestLeaf;
    t = kept.get();
    ASSERT_TRUE(empty->Clone(t));
    EXPECT_TRUE(kept->getWorldBound().isValid()) << "an empty bound is not copied";
    // Metadata follows another rule than the bound: an empty list in the source does clear the
    // target's list.
    kept->setMetadata(new oxTestMetadataA(5));
    t = kept.get();
    ASSERT_TRUE(empty->Clone(t));
    EXPECT_EQ(kept->getMetadataQuantity(), 0u) << "the target kept metadata its source does not have";
    // The base version needs an existing target and reports failure on null.
    oxRttiInterface* none = nullptr;
    EXPECT_FALSE(chain.leaf->oxSpatial::Clone(none));
}
