/*
 * Runs the two tree walks over a small named tree and compares the order of visits. The pre-order
 * walk asks the functor whether it accepts an object before going into it; the post-order walk
 * passes the pointer by reference, so the functor can exchange it. The triangle counter is itself
 * a functor for the pre-order walk and adds up its totals as meshes come by.
 */
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphUpdateVisitor.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxTriangleCountVisitor.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <set>

using namespace ox;
using namespace ox::test;

namespace {

// Returns its argument, so a node can be created, named and stored in one expression.
oxNode* named(oxNode* node, const std::string& name)
{
    node->SetName(name);
    return node;
}

// The leaf comes back without an owner; the caller attaches it or stores it in an oxPointer.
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
    // Growing a to two slots leaves slot 1 empty, and y is then appended behind it. The walks must
    // step over that gap.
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
    // Refusing a name leaves out that object and everything below it: without a, neither x nor y
    // is seen.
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
        // Owned here, because onObject hands it out as a raw pointer that owns nothing.
        oxPointer<oxNode> replacement = named(new oxNode, "new");
        void onObject(oxSpatial*& s) override
        {
            seen.push_back(s->GetName());
            if (s->GetName() == "root" || s->GetName() == "b")
                s = replacement.get();
        }
    } functor;
    oxPointer<oxNode> root = buildTree();
    // The walk changes this raw pointer, while root goes on owning the original tree. That keeps
    // the tree alive for the last check after the pointer has moved on.
    oxSpatial* pointer = root.get();
    oxSceneGraphUpdateVisitor(functor).postApply(pointer);
    // Children come before their parent, so the functor can swap a node after its subtree is done.
    EXPECT_EQ(functor.seen, (std::vector<std::string>{"x", "y", "a", "b", "z", "c", "root"}));
    EXPECT_EQ(pointer, functor.replacement.get()) << "the caller's pointer sees the new root";
    EXPECT_EQ(root->getChild(1)->GetName(), "b") << "a child swap reaches its parent only if the functor sets it";
}

// Only triangle meshes count; the per-mesh value is the caller's.
TEST(TriangleCountVisitor, CountsMeshesTrianglesAndTheCallersValue)
{
    auto mesh = [](int triangles) {
        // Three indices make one triangle. This pointer ends with the lambda, so the mesh has to
        // hold its own reference to the buffer.
        oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(3 * triangles, oxIndexBuffer::IBT_32);
        return new oxTriMesh(nullptr, indices.get(), false, -2);
    };
    oxPointer<oxNode> root = new oxNode;
    oxNode* inner = new oxNode;
    root->attachChild(inner);
    inner->attachChild(mesh(4));
    root->attachChild(leaf("not a mesh"));
    oxTriMesh* last = mesh(10);
    root->attachChild(last);

    // The callback gives three per triangle: 4 * 3 + 10 * 3 = 42, beside the plain total of 4 + 10
    // = 14. The leaf adds to neither.
    oxTriangleCountVisitor counter([](const oxTriMesh& m) { return uint64_t(m.GetTriangleQuantity()) * 3; });
    oxSceneGraphVisitor(counter).apply(root.get());
    EXPECT_EQ(counter.getMeshCount(), 2u);
    EXPECT_EQ(counter.getTriangleCount(), 14u);
    EXPECT_EQ(counter.getCallbackSum(), 42u);
    EXPECT_EQ(counter.getLastMesh(), last);

    oxTriangleCountVisitor plain;
    // A null root is an empty walk: nothing is visited and the counter keeps its starting values.
    oxSceneGraphVisitor(plain).apply(nullptr);
    EXPECT_EQ(plain.getMeshCount(), 0u);
    EXPECT_EQ(plain.getLastMesh(), nullptr);
}
