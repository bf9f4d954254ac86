/*
 * Checks that EXPRESS text is parsed into entities with supertypes and attributes, that queries by
 * entity name return the right attribute lists, and that failures return false and leave the
 * expected log record. Queries take names as the schema spells them, while the resulting lists are
 * keyed in upper case. A query for one entity gives a single list with the inherited attributes
 * merged in; a query for several gives one list per entity, including their supertypes.
 */
#include "drivers/meshdrivers/step/ExpressSchema.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

namespace ox::test {
namespace {

using express::Attribute;
using express::AttributeLists;
using express::ExpressSchema;

std::vector<std::string> attributeNames(const std::vector<Attribute>& attributes)
{
    std::vector<std::string> out;
    for (const Attribute& a : attributes)
        out.push_back(a.name);
    return out;
}

TEST(ExpressSchemaReader, ReadsEntityBlocks)
{
    oxTestLogCapture log;
    oxTestTempDir dir("express");
    ExpressSchema schema;
    ASSERT_TRUE(schema.loadSchema(dir.write(
        "tiny.exp",
        "(* x *) ENTITY e; a : INTEGER; END_ENTITY; (* y *)\n"
        "ENTITY plain; END_ENTITY;\n"
        "ENTITY two SUBTYPE OF (p, q ); b : OPTIONAL REAL; c : ARRAY [1:3] OF OPTIONAL REAL;\n"
        "  DERIVE d : REAL := 1.0; SELF\\p.q : REAL := 2.0; END_ENTITY;\n"
        "ENTITY tail ABSTRACT SUPERTYPE; x, y : REAL; WHERE wr1 : x > 0; END_ENTITY;\n"
        "ENTITY inv; z : REAL; INVERSE i : SET OF e FOR a; END_ENTITY;\n"
        "ENTITY uni; w : REAL; UNIQUE ur1 : w; END_ENTITY;\n")));
    // The six are e, plain, two, tail, inv and uni. Entity e stands between two comments on one
    // line, so it would be lost if a comment ran on to the last closing mark.
    ASSERT_EQ(schema.entities.size(), 6u);

    const auto& e = schema.entities.at("e");
    EXPECT_TRUE(e.supertypes.empty());
    ASSERT_EQ(e.attributes.size(), 1u) << "lazy comments keep the text between them";
    EXPECT_EQ(e.attributes[0].name, "a");
    EXPECT_EQ(e.attributes[0].entity, "e");
    EXPECT_FALSE(e.attributes[0].isOptional);
    EXPECT_TRUE(schema.entities.at("plain").attributes.empty());

    const auto& two = schema.entities.at("two");
    EXPECT_EQ(two.supertypes, (std::vector<std::string>{"p", "q"}));
    ASSERT_EQ(attributeNames(two.attributes), (std::vector<std::string>{"b", "c", "q"}))
        << "DERIVE drops plain attributes, keeps SELF\\ redeclarations";
    EXPECT_TRUE(two.attributes[0].isOptional);
    EXPECT_TRUE(two.attributes[1].isOptional) << "OPTIONAL is found as plain text";
    // SELF\p.q is split at the dot: q becomes the attribute's name and p the entity it is
    // redeclared from.
    const Attribute& q = two.attributes[2];
    EXPECT_TRUE(q.isDerived && q.isRedeclaration);
    EXPECT_EQ(q.redeclaredFrom, "p");

    // Names that share one colon stay a single attribute, spelled as in the text. WHERE, INVERSE
    // and UNIQUE each end the attribute section, so wr1, i and ur1 don't appear in these three
    // lists.
    EXPECT_EQ(attributeNames(schema.entities.at("tail").attributes), (std::vector<std::string>{"x, y"}));
    EXPECT_EQ(attributeNames(schema.entities.at("inv").attributes), (std::vector<std::string>{"z"}));
    EXPECT_EQ(attributeNames(schema.entities.at("uni").attributes), (std::vector<std::string>{"w"}));
}

// Entities s and k share the supertype p, and s redeclares p's d as derived. Entity e has two
// supertypes, which fixes the order in which they are merged: r from g, t from h, then its own u.
const char* const kUnits = "ENTITY p; d : INTEGER; END_ENTITY;\n"
                           "ENTITY s SUBTYPE OF (p); v : REAL; DERIVE SELF\\p.d : INTEGER := 1; END_ENTITY;\n"
                           "ENTITY k SUBTYPE OF (p); END_ENTITY;\n"
                           "ENTITY g; r : REAL; END_ENTITY;\n"
                           "ENTITY h; t : REAL; END_ENTITY;\n"
                           "ENTITY e SUBTYPE OF (g, h); u : REAL; END_ENTITY;\n";

TEST(ExpressSchemaReader, AnswersAttributeQueries)
{
    ExpressSchema schema;
    ASSERT_TRUE(schema.parseSchema(kUnits));
    AttributeLists lists;

    ASSERT_TRUE(schema.getAttributeList({"e"}, lists));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(attributeNames(lists.at("E")), (std::vector<std::string>{"r", "t", "u"})) << "supertypes first";

    ASSERT_TRUE(schema.getAttributeList({"k", "s"}, lists));
    // The lists are K, P and S: the shared supertype appears once, and E from the query before is
    // gone.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_TRUE(lists.at("K").empty());
    ASSERT_EQ(lists.at("P").size(), 1u);
    // With a list of its own for p, the redeclaration in s marks d there as derived, and the copy
    // of d in S is skipped, so that d counts only once.
    EXPECT_TRUE(lists.at("P")[0].writeAsDerived);
    ASSERT_EQ(attributeNames(lists.at("S")), (std::vector<std::string>{"v", "d"}));
    EXPECT_FALSE(lists.at("S")[0].isSkipped);
    EXPECT_TRUE(lists.at("S")[1].isSkipped);

    ASSERT_TRUE(schema.getAttributeList({"s"}, lists));
    const std::vector<Attribute>& s = lists.at("S");
    // Asked for alone, s gets p's attributes in its own list, so d occurs twice. Now the inherited
    // d is skipped and the redeclared one at the end counts, the reverse of the query above.
    ASSERT_EQ(attributeNames(s), (std::vector<std::string>{"d", "v", "d"}));
    EXPECT_TRUE(s[0].isSkipped);
    EXPECT_EQ(s[0].entity, "p");
    EXPECT_FALSE(s[2].isSkipped);
    EXPECT_TRUE(s[2].isDerived);

    EXPECT_FALSE(schema.getAttributeList({}, lists));
    EXPECT_FALSE(schema.getAttributeList({"S"}, lists)) << "names are case-sensitive";
    // One unknown name fails the whole query, although k exists.
    EXPECT_FALSE(schema.getAttributeList({"k", "nothing"}, lists));

    // A schema whose supertypes form a cycle answers no query instead of
    // recursing without end.
    ExpressSchema cyclic;
    // Parsing accepts the cycle; it is the query that detects it, for one name as well as for
    // several.
    ASSERT_TRUE(cyclic.parseSchema("ENTITY a SUBTYPE OF (b); END_ENTITY; ENTITY b SUBTYPE OF (a); END_ENTITY;"));
    EXPECT_FALSE(cyclic.getAttributeList({"a"}, lists));
    EXPECT_FALSE(cyclic.getAttributeList({"a", "b"}, lists));
}

TEST(ExpressSchemaReader, ReportsEachFailure)
{
    oxTestLogCapture log;
    oxTestTempDir dir("express");
    struct Row {
        const char* name;
        std::string text;
        std::string record;
    };
    // The first text lacks the colon after a, the second names no attribute after SELF\p, and the
    // third declares e twice.
    const Row rows[] = {
        {"parse", "ENTITY e; a INTEGER; END_ENTITY;", "Fail to parse entity e"},
        {"SELF\\", "ENTITY e; DERIVE SELF\\p : INTEGER := 1; END_ENTITY;", "Fail to analyze derived attribute p of entity e"},
        {"duplicate", "ENTITY e; END_ENTITY; ENTITY e; END_ENTITY;", "Duplicated ENTITY e"},
    };
    for (const Row& row : rows) {
        // The log is emptied for each row, so the count of 1 belongs to that row alone.
        log.clear();
        ExpressSchema schema;
        EXPECT_FALSE(schema.loadSchema(dir.write("bad.exp", row.text))) << "case " << row.name;
        EXPECT_EQ(log.count(row.record), 1) << "case " << row.name;
    }
    log.clear();
    ExpressSchema schema;
    EXPECT_FALSE(schema.loadSchema(dir.file("missing.exp")));
    EXPECT_EQ(log.count("Fail to open " + dir.file("missing.exp")), 1);

    // A redeclaration whose original is not there fails the query.
    log.clear();
    // Parsing succeeds although p has x and no d. The original of a redeclaration is looked up
    // only when a query needs it.
    ASSERT_TRUE(schema.parseSchema("ENTITY p; x : INTEGER; END_ENTITY;\n"
                                   "ENTITY s SUBTYPE OF (p); DERIVE SELF\\p.d : INTEGER := 1; END_ENTITY;"));
    AttributeLists lists;
    EXPECT_FALSE(schema.getAttributeList({"s"}, lists));
    EXPECT_EQ(log.count("Fail to find original attribute 'd' declared in supertype 'p' and redeclared in 's'"), 1);
}

} // namespace
} // namespace ox::test
