/*
 * Checks how the VRML grammar treats whole scene bodies: which statements leave nodes behind, how
 * DEF and USE share or copy them, what messages come out and how number lists are typed. Each test
 * hands text to the fixture's load and looks at the resulting root object and message list.
 * Messages are matched by code, line and text, and the reported line is one more than the line
 * within the body.
 */
#include "drivers/vrml/tests/VrmlTestFixture.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"

using namespace ox;
using ox::test::oxVrmlLoad;

namespace {

class VrmlGrammarTest : public ox::test::oxVrmlDriverTest {};

// Returns null for a null node, an index past the end or a child that is not a geometry, so
// callers can test one pointer. The index must not be negative.
const oxGeometry* geometryChild(const oxNode* node, int index = 0)
{
    return node && index < node->getNbChildren() ? oxStaticCast<oxGeometry>(node->getChild(index)) : nullptr;
}

} // namespace

TEST_F(VrmlGrammarTest, ValidFilesLoadAndTheirStatementsAreKeptOrDropped)
{
    struct Row {
        const char* name;
        const char* body;
        int children; // of the root node
    };
    // Where a Group or Transform is the one top node left, it is the root itself, so a count of 0
    // also shows that the statement beside it added no node. A kept PROTO body, for instance,
    // would put a second top node next to the Group, and the root would then have children.
    const Row rows[] = {
        {"empty file", "", 0},
        {"bare single-node field", "Group { children Shape { geometry Box { size 1 2 3 } } }", 1},
        {"bracketed list", "Group { children [ Shape { geometry Box { size 1 2 3 } } ] }", 1},
        {"empty children list", "Group { children [ ] }", 0},
        {"script is dropped", "Group { children [ Script { url \"a.js\" field SFBool on TRUE } ] }", 0},
        {"route is dropped", "DEF T Transform { } ROUTE T.translation_changed TO T.set_translation", 0},
        {"proto with one node", "PROTO P [ field SFFloat x 1 ] { Box { } } Group { }", 0},
        {"proto with a DEF first", "PROTO P [ ] { DEF B Box { } Group { } } Group { }", 0},
        {"externproto", "EXTERNPROTO E [ field SFFloat x ] \"e.wrl\" Group { }", 0},
        {"empty body gives the defaults", "Group { children [ Shape { geometry Box { } } ] }", 1},
    };
    for (const Row& row : rows) {
        const oxVrmlLoad result = load(row.body);
        // The assertions end the whole test at the first row that fails to load, whereas a wrong
        // child count lets the later rows run.
        ASSERT_TRUE(result.ok) << "case " << row.name;
        const auto* root = result.root<oxNode>();
        ASSERT_TRUE(root) << "case " << row.name;
        EXPECT_EQ(root->getNbChildren(), row.children) << "case " << row.name;
    }
}

TEST_F(VrmlGrammarTest, EmptyBodiesReachTheirParsers)
{
    const oxVrmlLoad result = load("Shape { appearance Appearance { material Material { } } geometry Box { } }");
    ASSERT_TRUE(result.ok);
    const auto* box = result.root<oxGeometry>();
    ASSERT_TRUE(box);
    // The largest y over the vertices is half the box's height, so the default size of 2 gives 1.
    float extent = 0.0f;
    for (int v = 0; v < box->getVertexBuffer()->GetVertexQuantity(); ++v)
        extent = std::max(extent, box->getVertexBuffer()->Position3(v)[1]);
    EXPECT_FLOAT_EQ(extent, 1.0f);
    ASSERT_TRUE(box->getMaterialState());
    // 0.8 is the default diffuse value, which shows that the empty Material braces still produced
    // a material instead of nothing.
    EXPECT_FLOAT_EQ(box->getMaterialState()->getDiffuse()[0], 0.8f);
}

TEST_F(VrmlGrammarTest, DefAndUse)
{
    // A USE before its DEF yields nothing and names itself.
    oxVrmlLoad result = load("Group { children [\n USE A ] }\nDEF A Group { }");
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.has(2, 3, "A"));

    // The first definition of a name stays in force.
    result = load("DEF A Transform { translation 1 0 0 }\nDEF A Transform { translation 2 0 0 }\n"
                  "Group { children [ USE A ] }");
    ASSERT_TRUE(result.ok);
    const auto* root = result.root<oxNode>();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getNbChildren(), 2); // the first A belongs to the group, which takes it
    const auto* group = oxStaticCast<oxNode>(root->getChild(1));
    ASSERT_TRUE(group && group->getNbChildren() == 1);
    // A translation of 1 tells the first A from the second, which has 2 and stays behind as a top
    // node.
    EXPECT_EQ(group->getChild(0)->getLocalTransform().GetTranslate()[0], 1.0f);

    // A placed node is copied; a geometry always, without its render states.
    result = load("Group { children [ DEF T Transform { children Shape { appearance Appearance { material "
                  "Material { } } geometry DEF G Box { } } } USE T ] }\n"
                  "Group { children [ USE T Shape { geometry USE G } ] }");
    // The two USE T differ in timing. Within the first list T has no parent yet, so the USE names
    // the very same node; by the second Group T is placed, so the USE makes a copy.
    ASSERT_TRUE(result.ok);
    root = result.root<oxNode>();
    ASSERT_TRUE(root && root->getNbChildren() == 2);
    const auto* first = oxStaticCast<oxNode>(root->getChild(0));
    const auto* second = oxStaticCast<oxNode>(root->getChild(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getNbChildren(), 1); // the second entry shares the unplaced node: refused
    ASSERT_EQ(second->getNbChildren(), 2);
    const auto* original = oxStaticCast<oxNode>(first->getChild(0));
    const auto* copy = oxStaticCast<oxNode>(second->getChild(0));
    ASSERT_TRUE(original && copy);
    EXPECT_NE(original, copy);
    // The copy cannot keep the name T, which the original holds, so it gets the first free suffix.
    EXPECT_EQ(copy->GetName(), "T_|0");
    EXPECT_EQ(geometryChild(copy)->getVertexBuffer(), geometryChild(original)->getVertexBuffer());
    EXPECT_EQ(geometryChild(copy)->getMaterialState(), geometryChild(original)->getMaterialState());
    const oxGeometry* reused = geometryChild(second, 1);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->getVertexBuffer(), geometryChild(original)->getVertexBuffer());
    // G was given its material by the Shape around it, not by its own definition, so a second
    // Shape without an appearance gets the buffers but no material.
    EXPECT_FALSE(reused->getMaterialState());
}

TEST_F(VrmlGrammarTest, MessagesByKindAndLine)
{
    oxVrmlLoad result = load("PROTO P [ ] { Box { } Group { } }\nGroup { children [\n"
                             " Viewpoint { position 0 0 1 }\n P { } ] }");
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.has(0, 4, "Viewpoint"));
    EXPECT_TRUE(result.has(0, 5, "P"));

    // The bracket stands where the Transform's closing brace belongs, on the third line of the
    // body. Unlike the messages above, this one makes the load fail.
    result = load("Transform {\n translation 1 2 3\n ]");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.has(4, 4, "syntax error"));
}

// The parser stacks grow as far as the deepest scene takes; a file cut
// short inside groups nested past it is refused for its nesting, the groups
// read so far counted.
TEST_F(VrmlGrammarTest, NestingPastTheStackLimitIsReported)
{
    // None of the 5000 groups is closed, so the text is also cut short; the single message
    // expected below means that the nesting is reported in place of a syntax error. The count is
    // the full 5000, not the 4000 at which the limit lies.
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += "Group { children [ ";
    const oxVrmlLoad result = load(body);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].code, 5);
    EXPECT_EQ(result.messages[0].text, "nodes nest 5000 levels deep, more than 4000");
}

TEST_F(VrmlGrammarTest, NumbersKeepIntegerModeUntilTheFirstReal)
{
    // A real number in coordIndex turns the list to reals: it is no index list then.
    const char* shape = "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1.5 0 ] } "
                        "coordIndex [ 0 1 %s -1 ] } }";
    char text[256];
    // The shape text is the format string, so it must keep exactly one %s and no other percent
    // sign.
    std::snprintf(text, sizeof(text), shape, "2");
    oxVrmlLoad result = load(text);
    ASSERT_TRUE(result.root<oxGeometry>());
    // The point list starts with integers and turns to reals at 1.5; the third point's y shows
    // that the value was not cut to 1.
    EXPECT_EQ(result.root<oxGeometry>()->getVertexBuffer()->Position3(2)[1], 1.5f);
    std::snprintf(text, sizeof(text), shape, "2.0");
    result = load(text);
    ASSERT_TRUE(result.ok);
    // The file is valid, so the load succeeds, but without an index list the face set gives no
    // geometry.
    EXPECT_FALSE(result.root<oxGeometry>());
}
