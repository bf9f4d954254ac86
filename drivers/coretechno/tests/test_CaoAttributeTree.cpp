/*
 * Feeds scripted attribute trees through HBranchSaxParserToVariant and checks the variant map that
 * comes out: how repeated fields merge, which variant kind a leaf becomes, and which trees are
 * refused. A reader serves one annotation: startDocument first, then parseNode for the
 * annotation's children in index order, then takeResult. The trees are built in a scripted kernel,
 * which LinkingCtKernel extends with cyclic, shared and unfetchable children.
 */
#include "drivers/coretechno/pmi/HBranchSaxParser.h"

#include "drivers/coretechno/testsupport/oxScriptedCtKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace ox::test {

namespace {

using TreeId = oxCoreTechnoInterface::Id;

// Reads an annotation the way the driver does: root, then each child in order.
oxVariantMapImpl treeRead(oxScriptedCtKernel& kernel, TreeId annotation, const oxVariantMapImpl& metadata = {})
{
    HBranchSaxParserToVariant reader(&kernel);
    EXPECT_TRUE(reader.startDocument("Note", metadata, kernel.getNodeTypeName(annotation)));
    // The annotation's own branch is not passed to parseNode. Its type goes in through
    // startDocument and only its children are parsed, so their fields land at the top level of the
    // result.
    for (int i = 0; i < kernel.getBranchChildCount(annotation); ++i) {
        TreeId child = 0;
        if (kernel.getBranchChild(annotation, unsigned(i), child))
            EXPECT_TRUE(reader.parseNode(annotation, unsigned(i), child));
    }
    return reader.takeResult();
}

} // namespace

// The kind of a field depends on how often it occurs under its parent: one "item" is a MAP, two
// are a LIST of maps. Code that reads the tree has to accept both, as oxPmiCollect does.
TEST(CaoAttributeTree, OneItemIsAMapAndTwoAreAList)
{
    oxScriptedCtKernel kernel;
    const TreeId single = kernel.addBranch(0, "", "MARKUP_TEXT");
    const TreeId singleLines = kernel.addBranch(single, "Lines");
    kernel.addLeaf(kernel.addBranch(singleLines, "item"), "Text", "LEAFSTRING", oxVariant("a"));

    const TreeId twice = kernel.addBranch(0, "", "MARKUP_TEXT");
    const TreeId lines = kernel.addBranch(twice, "Lines");
    kernel.addLeaf(kernel.addBranch(lines, "item"), "Text", "LEAFSTRING", oxVariant("a"));
    kernel.addLeaf(kernel.addBranch(lines, "item"), "Text", "LEAFSTRING", oxVariant("b"));

    // Caller metadata is kept below "_Metadata", apart from the fields of the tree, next to
    // "_Name" and "_Type".
    oxVariantMapImpl metadata;
    metadata["Owner"] = oxVariant("me");
    const oxVariantMapImpl one = treeRead(kernel, single, metadata);
    EXPECT_EQ(one.getValue("_Name").toString(), "Note");
    EXPECT_EQ(one.getValue("_Type").toString(), "MARKUP_TEXT");
    EXPECT_EQ(one.findPath("_Metadata/Owner")->toString(), "me");
    ASSERT_NE(one.findPath("Lines/item"), nullptr);
    EXPECT_EQ(one.findPath("Lines/item")->getType(), oxVariant::MAP);
    EXPECT_EQ(one.findPath("Lines/item/Text")->toString(), "a");

    const oxVariantMapImpl two = treeRead(kernel, twice);
    const oxVariant* items = two.findPath("Lines/item");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->getType(), oxVariant::LIST);
    ASSERT_EQ(items->getList().size(), 2u);
    EXPECT_EQ(items->getList()[1].getMap().getValue("Text").toString(), "b");
}

TEST(CaoAttributeTree, LeavesArriveAsTheirVariantKinds)
{
    oxScriptedCtKernel kernel;
    const TreeId root = kernel.addBranch(0, "", "MARKUP_DIMENSION_DISTANCE");
    kernel.addLeaf(root, "Count", "LEAFINTEGER", oxVariant(int64_t(3)));
    kernel.addLeaf(root, "Byte", "LEAFCHAR", oxVariant(int64_t(200)));
    kernel.addLeaf(root, "Real", "LEAFDOUBLE", oxVariant(2.5));
    kernel.addLeaf(root, "Flag", "LEAFBOOL", oxVariant(true));
    kernel.addLeaf(root, "Shape", "GEOMETRY", oxVariant(int64_t(42)));
    const double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    kernel.addLeaf(root, "Matrix", "LEAFMATRIX", oxVariant(matrix, 16));
    // Two strings under one name merge into a STRINGLIST, unlike repeated branches, which become a
    // LIST.
    kernel.addLeaf(root, "Word", "LEAFSTRING", oxVariant("x"));
    kernel.addLeaf(root, "Word", "LEAFSTRING", oxVariant("y"));
    // A leaf of an unknown type is left out without failing the parse; the fields after it must
    // still arrive.
    kernel.addLeaf(root, "Odd", "LEAFPICTURE", oxVariant("ignored"));
    kernel.addBranch(root, "Empty");
    kernel.addLeaf(root, "After", "LEAFDOUBLE", oxVariant(1.0));

    const oxVariantMapImpl tree = treeRead(kernel, root);
    // Integer and char leaves both arrive as REAL. The GEOMETRY leaf is the one that stays
    // INTEGER.
    EXPECT_EQ(tree.getValue("Count").getType(), oxVariant::REAL);
    EXPECT_EQ(tree.getValue("Count").toReal(), 3.0);
    EXPECT_EQ(tree.getValue("Byte").getType(), oxVariant::REAL);
    // The char is taken as a signed 8-bit value: 200 - 256 = -56.
    EXPECT_EQ(tree.getValue("Byte").toReal(), -56.0);
    EXPECT_EQ(tree.getValue("Real").toReal(), 2.5);
    EXPECT_EQ(tree.getValue("Flag").getType(), oxVariant::BOOL);
    EXPECT_EQ(tree.getValue("Shape").getType(), oxVariant::INTEGER);
    EXPECT_EQ(tree.getValue("Shape").toInteger(), 42);
    ASSERT_EQ(tree.getValue("Matrix").getType(), oxVariant::MAT4D);
    // Element 13 is the middle one of the translation (5, 6, 7), so the order of the sixteen
    // numbers is kept.
    EXPECT_EQ(tree.getValue("Matrix").getMat4d()[13], 6.0);
    ASSERT_EQ(tree.getValue("Word").getType(), oxVariant::STRINGLIST);
    EXPECT_EQ(tree.getValue("Word").getStringList(), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(tree.contains("Odd"));
    ASSERT_EQ(tree.getValue("Empty").getType(), oxVariant::MAP);
    EXPECT_TRUE(tree.getValue("Empty").getMap().empty());
    // Found at the top level, which shows that the childless branch before it was closed again and
    // did not swallow its next sibling.
    EXPECT_EQ(tree.getValue("After").toReal(), 1.0);
}

namespace {

// The scripted tree with extra children appended to some branches, under
// the field name "link": a branch may so hang below itself, or two fields
// may lead to one branch.
class LinkingCtKernel : public oxScriptedCtKernel {
public:
    // Extra children per branch, numbered after the branch's own.
    std::map<TreeId, std::vector<TreeId>> links;
    // Children a branch claims past its links, none of which can be fetched.
    std::map<TreeId, int> unreachable;

    // The sum has to fit an int, so a branch that claims the largest int in unreachable must have
    // no children and no links.
    int getBranchChildCount(TreeId branch) override
    {
        const auto claimed = unreachable.find(branch);
        const int extra = claimed == unreachable.end() ? 0 : claimed->second;
        return oxScriptedCtKernel::getBranchChildCount(branch) + int(linksOf(branch).size()) + extra;
    }
    // Own children come first, then the links, then the indexes that fail. With 2 own children and
    // 1 link, 0 and 1 go to the base class, 2 is the link and 3 returns false. getBranchFieldName
    // splits the indexes at the same place, and the two must stay in step.
    bool getBranchChild(TreeId branch, unsigned index, TreeId& child) override
    {
        const unsigned own = unsigned(oxScriptedCtKernel::getBranchChildCount(branch));
        if (index < own)
            return oxScriptedCtKernel::getBranchChild(branch, index, child);
        if (index - own >= linksOf(branch).size())
            return false;
        child = linksOf(branch)[index - own];
        return true;
    }
    const char* getBranchFieldName(TreeId branch, unsigned index) override
    {
        const unsigned own = unsigned(oxScriptedCtKernel::getBranchChildCount(branch));
        return index < own ? oxScriptedCtKernel::getBranchFieldName(branch, index) : "link";
    }

private:
    const std::vector<TreeId>& linksOf(TreeId branch)
    {
        // Static because a reference to it is returned. The lookup uses find, so asking about a
        // branch adds no entry to links.
        static const std::vector<TreeId> kNone;
        const auto found = links.find(branch);
        return found == links.end() ? kNone : found->second;
    }
};

// A chain of depth branches below the annotation, a leaf at its end.
TreeId treeChain(oxScriptedCtKernel& kernel, unsigned depth)
{
    // The root does not count towards depth: a depth of 2 gives Nested/Nested/End, and 0 puts the
    // leaf directly under the root.
    const TreeId root = kernel.addBranch(0, "", "MARKUP_TEXT");
    TreeId branch = root;
    for (unsigned i = 0; i < depth; ++i)
        branch = kernel.addBranch(branch, "Nested");
    kernel.addLeaf(branch, "End", "LEAFDOUBLE", oxVariant(1.0));
    return root;
}

} // namespace

// The tree comes from a model file: a deep, cyclic or endlessly shared one
// is refused instead of exhausting the load thread's stack or time, and
// nothing of it reaches the annotation builder.
TEST(CaoAttributeTree, DeepCyclicAndSharedTreesAreRefusedWithAnEmptyResult)
{
    // build fills the kernel and returns the annotation's branch. refused is the verdict expected
    // from parseNode, from refused() and from the emptiness of the result.
    struct Row {
        const char* name;
        std::function<TreeId(LinkingCtKernel&)> build;
        bool refused;
    };
    // The first two rows pin the depth limit from both sides: kMaxDepth nested branches pass, one
    // more is refused.
    const std::vector<Row> rows{
        {"as deep as allowed",
         [](LinkingCtKernel& kernel) { return treeChain(kernel, HBranchSaxParserToVariant::kMaxDepth); }, false},
        {"one deeper",
         [](LinkingCtKernel& kernel) { return treeChain(kernel, HBranchSaxParserToVariant::kMaxDepth + 1); }, true},
        {"a hundred thousand deep", [](LinkingCtKernel& kernel) { return treeChain(kernel, 100000); }, true},
        {"a branch below itself",
         [](LinkingCtKernel& kernel) {
             const TreeId root = kernel.addBranch(0, "", "MARKUP_TEXT");
             const TreeId loop = kernel.addBranch(root, "Loop");
             // The annotation itself has just one child, so the loop in this test ends; the cycle
             // is met only inside parseNode.
             kernel.links[loop] = {loop};
             return root;
         },
         true},
        // Two fields to the next branch, forty times: 2^40 paths of fewer
        // than a hundred branches.
        {"children shared level by level",
         [](LinkingCtKernel& kernel) {
             const TreeId root = kernel.addBranch(0, "", "MARKUP_TEXT");
             TreeId branch = kernel.addBranch(root, "Shared");
             for (int i = 0; i < 40; ++i) {
                 // Created under parent 0, so the walk reaches it only through the two links set
                 // next.
                 const TreeId next = kernel.addBranch(0, "");
                 kernel.links[branch] = {next, next};
                 branch = next;
             }
             return root;
         },
         true},
        {"a branch claiming 2^31 - 1 children that cannot be fetched",
         [](LinkingCtKernel& kernel) {
             const TreeId root = kernel.addBranch(0, "", "MARKUP_TEXT");
             // The claim sits on a child, not on the annotation, because the test's own loop would
             // otherwise run through all those indexes. Each fetch fails, so a limit that counted
             // only fetched children would not stop the reader.
             kernel.unreachable[kernel.addBranch(root, "Hollow")] = std::numeric_limits<int>::max();
             return root;
         },
         true},
    };
    for (const Row& row : rows) {
        LinkingCtKernel kernel;
        const TreeId annotation = row.build(kernel);
        HBranchSaxParserToVariant reader(&kernel);
        ASSERT_TRUE(reader.startDocument("Note", {}, "MARKUP_TEXT"));
        bool walked = true;
        // Stops at the first child that parseNode turns down, as nothing more may be fed to a
        // reader that has refused.
        for (int i = 0; walked && i < kernel.getBranchChildCount(annotation); ++i) {
            TreeId child = 0;
            if (kernel.getBranchChild(annotation, unsigned(i), child))
                walked = reader.parseNode(annotation, unsigned(i), child);
        }
        EXPECT_EQ(walked, !row.refused) << "case " << row.name;
        EXPECT_EQ(reader.refused(), row.refused) << "case " << row.name;
        const oxVariantMapImpl tree = reader.takeResult();
        // Empty includes "_Name" and "_Type": what startDocument was given is gone as well once a
        // tree is refused.
        EXPECT_EQ(tree.empty(), row.refused) << "case " << row.name;
        // Shows that the leaf at the deepest allowed level was kept and not cut off. The path fits
        // the treeChain row, the only accepted one; another accepted row would need its own check.
        if (!row.refused) {
            std::string path;
            for (unsigned i = 0; i < HBranchSaxParserToVariant::kMaxDepth; ++i)
                path += "Nested/";
            ASSERT_NE(tree.findPath(path + "End"), nullptr) << "case " << row.name;
        }
    }
}

} // namespace ox::test
