#include "drivers/coretechno/pmi/HBranchSaxParser.h"

#include "drivers/coretechno/testsupport/oxScriptedCtKernel.h"

#include <gtest/gtest.h>

namespace ox::test {

namespace {

using TreeId = oxCoreTechnoInterface::Id;

// Reads an annotation the way the driver does: root, then each child in order.
oxVariantMapImpl treeRead(oxScriptedCtKernel& kernel, TreeId annotation, const oxVariantMapImpl& metadata = {})
{
    HBranchSaxParserToVariant reader(&kernel);
    EXPECT_TRUE(reader.startDocument("Note", metadata, kernel.getNodeTypeName(annotation)));
    for (int i = 0; i < kernel.getBranchChildCount(annotation); ++i) {
        TreeId child = 0;
        if (kernel.getBranchChild(annotation, unsigned(i), child))
            EXPECT_TRUE(reader.parseNode(annotation, unsigned(i), child));
    }
    return reader.takeResult();
}

} // namespace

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
    kernel.addLeaf(root, "Word", "LEAFSTRING", oxVariant("x"));
    kernel.addLeaf(root, "Word", "LEAFSTRING", oxVariant("y"));
    kernel.addLeaf(root, "Odd", "LEAFPICTURE", oxVariant("ignored"));
    kernel.addBranch(root, "Empty");
    kernel.addLeaf(root, "After", "LEAFDOUBLE", oxVariant(1.0));

    const oxVariantMapImpl tree = treeRead(kernel, root);
    EXPECT_EQ(tree.getValue("Count").getType(), oxVariant::REAL);
    EXPECT_EQ(tree.getValue("Count").toReal(), 3.0);
    EXPECT_EQ(tree.getValue("Byte").getType(), oxVariant::REAL);
    EXPECT_EQ(tree.getValue("Byte").toReal(), -56.0);
    EXPECT_EQ(tree.getValue("Real").toReal(), 2.5);
    EXPECT_EQ(tree.getValue("Flag").getType(), oxVariant::BOOL);
    EXPECT_EQ(tree.getValue("Shape").getType(), oxVariant::INTEGER);
    EXPECT_EQ(tree.getValue("Shape").toInteger(), 42);
    ASSERT_EQ(tree.getValue("Matrix").getType(), oxVariant::MAT4D);
    EXPECT_EQ(tree.getValue("Matrix").getMat4d()[13], 6.0);
    ASSERT_EQ(tree.getValue("Word").getType(), oxVariant::STRINGLIST);
    EXPECT_EQ(tree.getValue("Word").getStringList(), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(tree.contains("Odd"));
    ASSERT_EQ(tree.getValue("Empty").getType(), oxVariant::MAP);
    EXPECT_TRUE(tree.getValue("Empty").getMap().empty());
    EXPECT_EQ(tree.getValue("After").toReal(), 1.0);
}

} // namespace ox::test
