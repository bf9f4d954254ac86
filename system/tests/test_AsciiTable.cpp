#include "system/AsciiTableBuilder.h"

#include <gtest/gtest.h>

namespace {

using ox::AsciiTableBuilder;

TEST(AsciiTableRendering, FramesRowsAndPadsCells)
{
    AsciiTableBuilder table;
    table << "a"
          << "bb" << AsciiTableBuilder::EndOfRow() << "ccc";
    const std::string expected = "┌─────┬────┐\n│ a   │ bb │\n├─────┼────┤\n│ ccc │    │\n└─────┴────┘";
    EXPECT_EQ(table.toString(), expected);
    EXPECT_EQ(table.toString(), expected) << "rendering twice gives the same text";

    AsciiTableBuilder single;
    single << "x" << AsciiTableBuilder::EndOfRow();
    EXPECT_EQ(single.toString(), "┌───┐\n│ x │\n└───┘");

    AsciiTableBuilder blankRow;
    blankRow << "é" << AsciiTableBuilder::EndOfRow() << AsciiTableBuilder::EndOfRow() << "e";
    EXPECT_EQ(blankRow.toString(), "┌───┐\n│ é │\n├───┤\n│   │\n├───┤\n│ e │\n└───┘");
}

TEST(AsciiTableRendering, EmptyTablesAndMoves)
{
    AsciiTableBuilder empty;
    EXPECT_EQ(empty.toString(), "##Empty Table##");
    AsciiTableBuilder onlyEmpty;
    onlyEmpty << AsciiTableBuilder::EndOfRow() << AsciiTableBuilder::EndOfRow();
    EXPECT_EQ(onlyEmpty.toString(), "##Empty Table##");

    AsciiTableBuilder source;
    source << "k" << 42;
    AsciiTableBuilder copy(source);
    AsciiTableBuilder moved(std::move(source));
    EXPECT_EQ(copy.toString(), moved.toString());
    EXPECT_EQ(source.toString(), "##Empty Table##");
    source << "again";
    EXPECT_EQ(source.toString(), "┌───────┐\n│ again │\n└───────┘");
}

} // namespace
