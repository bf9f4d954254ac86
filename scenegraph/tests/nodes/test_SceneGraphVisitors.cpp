#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphUpdateVisitor.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <set>

using namespace ox;
using namespace ox::test;

namespace {

oxNode* named(oxNode* node, const std::string& name)
{
    node->SetName(name);
    return node;
}

oxTestLeaf* leaf(const std::string& name)
{
    oxTestLeaf* l = new oxTestLeaf;
    l->SetName(name);
    return l;
}

// root[a[x, null, y], b, c[z]]
oxPointer<oxNode> buildTree()
{
    oxPointer<oxNode> root = named(new oxNode, "root");
    oxNode* a = named(new oxNode, "a");
    root->attachChild(a);
    a->attachChild(leaf("x"));
    a->setNbChildren(2);
    a->attachChild(leaf("y"));
    root->attachChild(leaf("b"));
    oxNode* c = named(new oxNode, "c");
    root->attachChild(c);
    c->attachChild(leaf("z"));
    return root;
}

struct Recorder : oxSceneGraphVisitor::Functor {
    std::vector<std::string> seen;
    std::set<std::string> refused;
    void onObject(oxSpatial* s) override { seen.push_back(s->GetName()); }
    bool acceptObject(oxSpatial* s) override { return !refused.count(s->GetName()); }
};

} // namespace

TEST(SceneGraphVisitors, PreOrderWalkSkipsRefusedSubtreesAndEmptySlots)
{
    oxPointer<oxNode> root = buildTree();
    Recorder all;
    oxSceneGraphVisitor(all).apply(root.get());
    EXPECT_EQ(all.seen, (std::vector<std::string>{"root", "a", "x", "y", "b", "c", "z"}));

    Recorder noA;
    noA.refused = {"a"};
    oxSceneGraphVisitor(noA).preApply(root.get());
    EXPECT_EQ(noA.seen, (std::vector<std::string>{"root", "b", "c", "z"}));

    Recorder noRoot;
    noRoot.refused = {"root"};
    oxSceneGraphVisitor(noRoot).preApply(root.get());
    EXPECT_TRUE(noRoot.seen.empty());

    Recorder one;
    oxPointer<oxTestLeaf> single = leaf("single");
    oxSceneGraphVisitor(one).preApply(single.get());
    EXPECT_EQ(one.seen, std::vector<std::string>{"single"});
}

TEST(SceneGraphVisitors, PostOrderWalkLetsTheFunctorReplaceNodes)
{
    struct Replacer : oxSceneGraphUpdateVisitor::Functor {
        std::vector<std::string> seen;
        oxPointer<oxNode> replacement = named(new oxNode, "new");
        void onObject(oxSpatial*& s) override
        {
            seen.push_back(s->GetName());
            if (s->GetName() == "root" || s->GetName() == "b")
                s = replacement.get();
        }
    } functor;
    oxPointer<oxNode> root = buildTree();
    oxSpatial* pointer = root.get();
    oxSceneGraphUpdateVisitor(functor).postApply(pointer);
    EXPECT_EQ(functor.seen, (std::vector<std::string>{"x", "y", "a", "b", "z", "c", "root"}));
    EXPECT_EQ(pointer, functor.replacement.get()) << "the caller's pointer sees the new root";
    EXPECT_EQ(root->getChild(1)->GetName(), "b") << "a child swap reaches its parent only if the functor sets it";
}
