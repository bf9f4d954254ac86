/*
 * Writes entity instances through Part21Writer into a memory device and compares the resulting
 * bytes. A small EXPRESS schema decides which attributes an instance has, in which order, and
 * which of them are optional or derived. The tests follow the writer's order of calls: begin, hand
 * out an id, write the instance under that id, end. The writer remembers an error for good, so
 * cases that must not affect each other use separate fixtures.
 */
#include "drivers/meshdrivers/step/StepExchangeWriter.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <cmath>
#include <limits>

namespace ox::test {
namespace {

using step::Part21Writer;
using step::Part21WriterUserData;

// holder has one required and one optional attribute, enough to show a value, a $ and a missing
// value. si_unit and derived_holder redeclare an inherited attribute as derived, which the writer
// must show as *.
const char* const kSchema =
    "ENTITY named_unit; dimensions : dimensional_exponents; END_ENTITY;\n"
    "ENTITY length_unit SUBTYPE OF (named_unit); END_ENTITY;\n"
    "ENTITY si_unit SUBTYPE OF (named_unit); prefix : OPTIONAL si_prefix; name : si_unit_name;\n"
    "  DERIVE SELF\\named_unit.dimensions : dimensional_exponents := dimensions_for_si_unit(name); END_ENTITY;\n"
    "ENTITY holder; value : REAL; note : OPTIONAL STRING; END_ENTITY;\n"
    "ENTITY derived_holder SUBTYPE OF (holder); DERIVE SELF\\holder.value : REAL := 1.0; END_ENTITY;\n";

const std::string kCrLf = "\r\n";

// Holds a writer that has already begun a file. The schema and the device are declared before the
// writer, which works on pointers to them, so they are destroyed after it.
struct WriterFixture {
    express::ExpressSchema schema;
    oxTestMemoryDevice device;
    Part21Writer writer;
    WriterFixture()
    {
        EXPECT_TRUE(schema.parseSchema(kSchema));
        EXPECT_TRUE(writer.beginWritePart21("model's", &schema, &device));
    }
    std::string text() const { return std::string(device.bytes().begin(), device.bytes().end()); }
    // The DATA section's lines, without the header and the footer.
    std::string data() const
    {
        // "DATA;\r\n" is 7 characters long, hence the offset. Once endWritePart21 has run, the
        // result also holds the closing ENDSEC and END-ISO-10303-21 lines.
        const std::string all = text();
        const size_t begin = all.find("DATA;\r\n");
        return begin == std::string::npos ? std::string() : all.substr(begin + 7);
    }
};

oxVariantMapImpl holderValue(const oxVariant& value)
{
    oxVariantMapImpl values;
    values["value"] = value;
    return values;
}

TEST(Part21Writer, HeaderFooterAndIds)
{
    oxTestLogCapture log;
    WriterFixture f;
    EXPECT_TRUE(f.writer.endWritePart21());
    const std::string text = f.text();
    // The 70 characters are three whole lines with their CR LF: 15 + 9 + 46. The second FILE_NAME
    // field falls between the next two searches and is not compared.
    EXPECT_EQ(text.substr(0, 70), "ISO-10303-21;\r\nHEADER;\r\nFILE_DESCRIPTION(('No description'), '2;1');\r\n");
    EXPECT_NE(text.find("FILE_NAME('model''s','"), std::string::npos);
    EXPECT_NE(text.find("',(''),(''),'KORVANE Part21 Writer v3.0.0.9799 2020-3','KORVANE','');\r\n"), std::string::npos);
    EXPECT_NE(text.find("FILE_SCHEMA(('AUTOMOTIVE_DESIGN','AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF',"
                        "'AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 }'));\r\nENDSEC;\r\n\r\nDATA;\r\n"),
              std::string::npos);
    EXPECT_EQ(f.data(), "ENDSEC;\r\nEND-ISO-10303-21;\r\n");

    // Ids: one handed out twice, one never written.
    WriterFixture g;
    const Part21WriterUserData a = g.writer.generateEntityId();
    const Part21WriterUserData b = g.writer.generateEntityId();
    EXPECT_EQ(a.getRef(), 1u);
    EXPECT_EQ(b.getRef(), 2u);
    EXPECT_TRUE(g.writer.writeEntity("holder", holderValue(1.5), a));
    // Id 2 was handed out but got no instance. The end must fail, because a reference to #2 would
    // point at nothing.
    EXPECT_FALSE(g.writer.endWritePart21());
    EXPECT_EQ(log.count("Entities were not streamed"), 1);

    WriterFixture h;
    for (int i = 0; i < 4; ++i)
        (void)h.writer.generateEntityId();
    EXPECT_FALSE(h.writer.writeEntity("holder", holderValue(1.0), Part21WriterUserData(uint64_t(5))));
    EXPECT_EQ(log.count("Invalid entity id 5"), 1);
    WriterFixture k;
    const Part21WriterUserData id = k.writer.generateEntityId();
    EXPECT_TRUE(k.writer.writeEntity("holder", holderValue(1.0), id));
    EXPECT_FALSE(k.writer.writeEntity("holder", holderValue(1.0), id));
    EXPECT_EQ(log.count("Entity 1 was already streamed"), 1);
    EXPECT_TRUE(k.writer.isWriteError());
    EXPECT_FALSE(k.writer.endWritePart21()) << "the error sticks";
}

TEST(Part21Writer, ValuesAreWrittenExactly)
{
    oxTestLogCapture log;
    auto list = [](std::initializer_list<oxVariant> items) {
        oxVariant::oxVariantListImpl out;
        for (const oxVariant& item : items)
            out.push_back(item);
        return oxVariant(out);
    };
    const double up[3] = {0, 0, 1};
    struct Row {
        const char* name;
        oxVariant value;
        std::string expected; // empty: the value fails
    };
    const Row rows[] = {
        {"refs", list({Part21WriterUserData(uint64_t(1)).toVariant(), Part21WriterUserData(uint64_t(2)).toVariant()}),
         "(#1,#2)"},
        {"empty list", list({}), "()"},
        {"nested list", list({oxVariant(int64_t(1)), list({oxVariant("x")})}), "(1,('x'))"},
        {"vector", oxVariant(up, 3), "(0.,0.,1.)"},
        {"true", oxVariant(true), ".T."},
        {"false", oxVariant(false), ".F."},
        {"enum", Part21WriterUserData(std::string("MILLI")).toVariant(), ".MILLI."},
        {"dot identifier", Part21WriterUserData(Part21WriterUserData::DotIdentifier).toVariant(), "IDENTIFIER('.')"},
        {"integer", oxVariant(int64_t(-42)), "-42"},
        {"2.", oxVariant(2.0), "2."},
        {"1.", oxVariant(1.0), "1."},
        {"-0.", oxVariant(-0.0), "-0."},
        {"0.5", oxVariant(0.5), "0.5"},
        {"1e20", oxVariant(1e20), "100000000000000000000."},
        {"0.1", oxVariant(0.1), "0.1000000000000000055511151231257827021181583404541015625"},
        {"1e-05", oxVariant(1e-05), "1.0000000000000000818030539140313095458623138256371021270751953125E-05"},
        {"infinity", oxVariant(std::numeric_limits<double>::infinity()), "1.79769E+308"},
        {"minus infinity", oxVariant(-std::numeric_limits<double>::infinity()), "-1.79769E+308"},
        {"NaN", oxVariant(std::nan("")), ""},
        {"quote", oxVariant("it's"), "'it''s'"},
        {"tab", oxVariant("a\tb"), "'a\\X2\\0009\\X0\\b'"},
        {"emoji", oxVariant("\xF0\x9F\x98\x80"), "'\\X4\\0001F600\\X0\\'"},
        {"accents", oxVariant("l'\xC3\xA9t\xC3\xA9"), "'l''\\X2\\00E9\\X0\\t\\X2\\00E9\\X0\\'"},
        {"reverse solidus", oxVariant("\\"), "'\\\\'"},
        {"truncated UTF-8", oxVariant("ab\xC3"), ""},
        {"dangling ref", Part21WriterUserData(uint64_t(99)).toVariant(), ""},
        {"date", oxVariant(oxVariant::DateTime{0}), ""},
    };
    for (const Row& row : rows) {
        WriterFixture f;
        // Two ids are handed out so that the references #1 and #2 resolve, while 99 does not. Id 2
        // never gets an instance, so the good rows compare the text without ending the file.
        const Part21WriterUserData a = f.writer.generateEntityId();
        (void)f.writer.generateEntityId();
        oxVariantMapImpl values;
        values["value"] = row.value;
        const bool ok = f.writer.writeEntity("holder", values, a);
        if (row.expected.empty()) {
            EXPECT_FALSE(ok) << "case " << row.name;
            EXPECT_TRUE(f.writer.isWriteError()) << "case " << row.name;
            EXPECT_FALSE(f.writer.endWritePart21()) << "case " << row.name;
            continue;
        }
        EXPECT_TRUE(ok) << "case " << row.name;
        EXPECT_EQ(f.data(), "#1=HOLDER(" + row.expected + ",$);" + kCrLf) << "case " << row.name;
    }
}

TEST(Part21Writer, InstancesFollowTheSchema)
{
    oxTestLogCapture log;
    WriterFixture f;
    for (int i = 0; i < 9; ++i)
        (void)f.writer.generateEntityId();
    oxVariantMapImpl unit;
    unit["prefix"] = Part21WriterUserData(std::string("MILLI")).toVariant();
    unit["name"] = Part21WriterUserData(std::string("METRE")).toVariant();
    // No entity of the instance has such an attribute; the value is dropped without an error.
    unit["ignored"] = oxVariant(int64_t(3));
    // Two names give one complex instance. The writer adds the supertype named_unit, sorts the
    // parts by name and gives each part only the attributes it declares itself.
    EXPECT_TRUE(f.writer.writeEntity({"length_unit", "si_unit"}, unit, Part21WriterUserData(uint64_t(9))));

    oxVariantMapImpl values;
    values["value"] = oxVariant(7.0);
    values["note"] = oxVariant("n");
    // The 7.0 does not reach the file: derived_holder derives value, so * is written in its place,
    // while note is kept.
    EXPECT_TRUE(f.writer.writeEntity({"holder", "derived_holder"}, values, Part21WriterUserData(uint64_t(1))));
    EXPECT_EQ(f.data(), "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\r\n"
                        "#1=(DERIVED_HOLDER()HOLDER(*,'n'));\r\n");

    EXPECT_FALSE(f.writer.writeEntity("holder", oxVariantMapImpl(), Part21WriterUserData(uint64_t(2))));
    EXPECT_EQ(log.count("Missing value for attribute 'value' while writing entity '[holder]'"), 1);
}

TEST(Part21Writer, DeviceFailuresFailTheFile)
{
    oxTestLogCapture log;
    express::ExpressSchema schema;
    ASSERT_TRUE(schema.parseSchema(kSchema));
    Part21Writer writer;
    oxTestMemoryDevice tiny;
    // Twenty bytes end inside the header's second line, so the failure shows in beginWritePart21
    // itself.
    tiny.setWriteLimit(20);
    EXPECT_FALSE(writer.beginWritePart21("x", &schema, &tiny));
    EXPECT_EQ(log.count("Fail to write header"), 1);
    EXPECT_FALSE(writer.beginWritePart21("x", &schema, nullptr));

    oxTestMemoryDevice halfway;
    halfway.setWriteLimit(400);
    ASSERT_TRUE(writer.beginWritePart21("x", &schema, &halfway));
    bool ok = true;
    // A holder line takes at least 18 bytes, as #1=HOLDER(0.,$); does with its CR LF. Forty of
    // them need 720 or more, so the limit of 400 is reached within the loop.
    for (int i = 0; i < 40 && ok; ++i)
        ok = writer.writeEntity("holder", holderValue(double(i)), writer.generateEntityId());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(writer.endWritePart21());
}

} // namespace
} // namespace ox::test
