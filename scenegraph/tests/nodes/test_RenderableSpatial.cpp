#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;

TEST(RenderableSpatial, FlagsStartFalseAndCloneNeedsATarget)
{
    oxPointer<oxTestLeaf> leaf = new oxTestLeaf;
    EXPECT_FALSE(leaf->isRenderable(true));
    EXPECT_FALSE(leaf->isRenderable(false));
    EXPECT_FALSE(leaf->areResourcesUpToDate());
    oxRttiInterface* none = nullptr;
    EXPECT_FALSE(leaf->oxRenderableSpatial::Clone(none));
    EXPECT_EQ(none, nullptr);

    leaf->buildIdentifier("clone-me");
    oxPointer<oxTestLeaf> target = new oxTestLeaf;
    oxRttiInterface* t = target.get();
    ASSERT_TRUE(leaf->Clone(t));
    EXPECT_EQ(target->getHashId(), leaf->getHashId());
}

TEST(RenderableSpatial, EqualIdentifiersShareDenseIdsNeverReused)
{
    oxPointer<oxTestLeaf> a = new oxTestLeaf;
    oxPointer<oxTestLeaf> b = new oxTestLeaf;
    oxPointer<oxTestLeaf> c = new oxTestLeaf;
    a->buildIdentifier("#define A\n");
    b->buildIdentifier("#define A\n");
    c->buildIdentifier("#define C\n");
    EXPECT_EQ(a->getHashId(), b->getHashId());
    EXPECT_EQ(c->getHashId(), a->getHashId() + 1);

    // A cleared table starts again, but the numbering goes on.
    oxDescriptionInterface::ClearHashes();
    oxDescriptionInterface::CreateHashes();
    a->buildIdentifier("#define A\n");
    EXPECT_GT(a->getHashId(), c->getHashId());
}
