/*
 * Checks what a renderable node keeps besides its place in the tree: render flags, the id derived
 * from its identifier text, and optional shader texts. Equal identifiers share an id from a common
 * table, so the tests compare ids with each other and never with fixed numbers. Cloning has to
 * carry the id and the texts over.
 */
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
    // The qualified name calls the base class version, not the leaf's override. It has no object
    // to fill here and must refuse, leaving the pointer null.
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
    // C is the next new text after A, so its id is one higher; b reused A's id and consumed none.
    EXPECT_EQ(c->getHashId(), a->getHashId() + 1);

    // A cleared table starts again, but the numbering goes on.
    oxDescriptionInterface::ClearHashes();
    oxDescriptionInterface::CreateHashes();
    a->buildIdentifier("#define A\n");
    EXPECT_GT(a->getHashId(), c->getHashId());
}

namespace {

class TextLeaf : public oxTestLeaf {
public:
    // Calls setCustomTexts from inside a derived class, so that the test can set both texts
    // directly.
    void setTexts(const std::string& defines, const std::string& name) { setCustomTexts(defines, name); }
};

} // namespace

// The shader texts are kept apart from the node until a description sets
// them: clones must carry them, and clear a target's when there are none.
TEST(RenderableSpatial, ShaderTextsTravelWithClones)
{
    oxPointer<TextLeaf> described = new TextLeaf;
    oxPointer<TextLeaf> plain = new TextLeaf;
    EXPECT_EQ(plain->getCustomDefines(), "");
    EXPECT_EQ(plain->getCustomName(), "");
    described->setTexts("#define A\n", "VariantA");

    oxPointer<TextLeaf> target = new TextLeaf;
    oxRttiInterface* t = target.get();
    ASSERT_TRUE(described->Clone(t));
    EXPECT_EQ(target->getCustomDefines(), "#define A\n");
    EXPECT_EQ(target->getCustomName(), "VariantA");

    // The target still holds VariantA from the first clone, so this shows that a source without
    // texts erases them.
    ASSERT_TRUE(plain->Clone(t));
    EXPECT_EQ(target->getCustomDefines(), "");
    EXPECT_EQ(target->getCustomName(), "");
    // Clearing the target must not reach back into the node it was first cloned from.
    EXPECT_EQ(described->getCustomName(), "VariantA");
}
