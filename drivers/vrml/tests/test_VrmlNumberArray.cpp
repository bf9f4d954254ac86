#include "drivers/vrml/detail/VrmlNumberArray.h"
#include "drivers/vrml/detail/VrmlParseTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ox::vrml {
namespace {

// Two million entries pass from malloc'd blocks into a mapping of their own
// and through several remaps; every value must survive each move.
TEST(VrmlNumberArray, LongListsKeepEveryValueAcrossTheirMoves)
{
    constexpr int64_t kCount = 2'000'000;
    VrmlNumberArray<int64_t> list;
    for (int64_t i = 0; i < kCount; ++i)
        list.push_back(i * 3 - 7);
    ASSERT_EQ(list.size(), size_t(kCount));
    int64_t wrong = 0;
    for (int64_t i = 0; i < kCount; ++i)
        wrong += list[size_t(i)] != i * 3 - 7;
    EXPECT_EQ(wrong, 0);
    list.clear();
    EXPECT_TRUE(list.empty());
    list.push_back(5);
    EXPECT_EQ(list[0], 5);
}

// A real after a long integer run turns the whole list into floats, in order.
TEST(VrmlNumberArray, FirstRealTurnsALongIntegerListIntoFloats)
{
    tNumericArrayElement numbers;
    for (int64_t i = 0; i < 1'500'000; ++i)
        numbers.appendInteger(i % 1000);
    ASSERT_TRUE(numbers.isInteger);
    numbers.appendReal(0.5f);
    numbers.appendInteger(7);
    ASSERT_FALSE(numbers.isInteger);
    ASSERT_EQ(numbers.size(), size_t(1'500'002));
    EXPECT_TRUE(numbers.integers.empty());
    EXPECT_EQ(numbers.asFloat(999), 999.0f);
    EXPECT_EQ(numbers.asFloat(1'499'999), 999.0f);
    EXPECT_EQ(numbers.asFloat(1'500'000), 0.5f);
    EXPECT_EQ(numbers.asFloat(1'500'001), 7.0f);
}

// Integers are kept narrow while they fit: one beyond 32 bits must widen the
// list without losing or truncating any entry, and index views and floats
// must read the same values in either width.
TEST(VrmlNumberArray, AnIntegerBeyond32BitsWidensTheListAndKeepsEveryValue)
{
    const int64_t big = int64_t(1) << 40;
    const std::vector<int64_t> values = {0, -1, 2147483647, -2147483648LL, 7, big, -big, 12};
    tNumericArrayElement numbers;
    for (size_t i = 0; i < 5; ++i)
        numbers.appendInteger(values[i]);
    EXPECT_FALSE(numbers.isWide);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(numbers.integerList()[i], values[i]) << i;
    for (size_t i = 5; i < values.size(); ++i)
        numbers.appendInteger(values[i]);
    ASSERT_TRUE(numbers.isWide);
    const VrmlIntegerList list = numbers.integerList();
    ASSERT_EQ(list.size(), values.size());
    std::vector<int64_t> read(list.begin(), list.end());
    EXPECT_EQ(read, values);
    EXPECT_EQ(numbers.asFloat(5), float(big));
    numbers.appendReal(0.5f);
    EXPECT_TRUE(numbers.integerList().empty());
    EXPECT_EQ(numbers.asFloat(6), float(-big));
    EXPECT_EQ(numbers.asFloat(8), 0.5f);
}

} // namespace
} // namespace ox::vrml
