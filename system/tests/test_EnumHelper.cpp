/*
 * Checks how EnumHelperInterface turns the text of an enumerator list into a table from value to
 * names, and how helpers convert between values and text with it. tableOf builds the tables, and
 * ColorHelper supplies the type name that appears in the error texts.
 */
#include "system/EnumHelperInterface.h"

#include <gtest/gtest.h>

namespace {

using Table = ox::EnumHelperInterface::NameTable;

class ColorHelper : public ox::EnumHelperInterface {
public:
    ColorHelper(int value, const Table& table) : EnumHelperInterface(value, table, "Color") {}
    ColorHelper(const std::string& text, const Table& table) : EnumHelperInterface(text, table, "Color") {}
};

Table tableOf(const std::string& list)
{
    Table table;
    ox::EnumHelperInterface::__GetEnumToStringMap(table, list);
    return table;
}

TEST(EnumHelperTable, BuiltFromTheEnumeratorList)
{
    // Red starts at 0 and Blue follows Green as 5. Any is 0 | 4 | 5 = 5, so it joins Blue's entry.
    const Table colors = tableOf("Red, Green = 4, Blue, Any = Red | Green | Blue");
    EXPECT_EQ(colors, (Table{{0, {"Red"}}, {4, {"Green"}}, {5, {"Blue", "Any"}}}));
    EXPECT_EQ(tableOf("A = 0x10, B"), (Table{{16, {"A"}}, {17, {"B"}}}));
    // A leading zero means octal: 010 is 8.
    EXPECT_EQ(tableOf("A = -2, B = 010"), (Table{{-2, {"A"}}, {8, {"B"}}}));
    struct Row {
        const char* name;
        const char* list;
    };
    const Row faulty[] = {{"two equals", "A = 1 = 2"}, {"blank entry", "A, , B"}, {"unknown name", "A = Other, B"}};
    for (const Row& row : faulty) {
        // The old entry shows that a faulty list empties the table.
        Table table{{9, {"Old"}}};
        ox::EnumHelperInterface::__GetEnumToStringMap(table, row.list);
        EXPECT_TRUE(table.empty()) << "case " << row.name;
    }
}

TEST(EnumHelperConversion, ValuesTextsAndFlags)
{
    const Table colors = tableOf("Red, Green = 4, Blue, Any = Red | Green | Blue");
    EXPECT_EQ(ColorHelper(5, colors).getStringVal(), "Blue | Any");
    EXPECT_EQ(static_cast<std::string>(ColorHelper(4, colors)), "Green (4)");
    // Neither value can be combined from 0, 4 and 5: 9 needs bit 8, and 6 needs bit 2.
    for (int invalid : {9, 6}) {
        const ColorHelper helper(invalid, colors);
        EXPECT_FALSE(helper.isValid()) << invalid;
        EXPECT_EQ(helper.getStringVal(), "Unknown enum value (" + std::to_string(invalid) + ") of Color");
    }

    const Table flags = tableOf("None, A, B");
    // 3 has no entry of its own, so it splits into 1 | 2; None, being 0, is listed too.
    EXPECT_EQ(ColorHelper(3, flags).getStringVal(), "None | A | B");
    const ColorHelper zero(0, tableOf("A = 1"));
    EXPECT_TRUE(zero.isValid());
    EXPECT_EQ(zero.getStringVal(), "");

    EXPECT_EQ(ColorHelper("A|B", flags).getVal(), 3);
    const ColorHelper blanks("A | B", flags);
    EXPECT_FALSE(blanks.isValid()) << "names keep their blanks";
    EXPECT_EQ(blanks.getVal(), 0);
    EXPECT_EQ(blanks.getStringVal(), "Unknown enum value (A | B) of Color");
    const ColorHelper empty("", flags);
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.getVal(), 0);
    EXPECT_FALSE(ColorHelper("Red", Table()).isValid());
}

} // namespace
