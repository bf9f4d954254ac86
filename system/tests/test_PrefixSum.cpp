#include "system/oxPrefixSum.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

// Each slot becomes where its bucket starts; empty buckets share the start
// of the next, and the total is where a further bucket would start.
TEST(PrefixSum, EachCountBecomesTheStartOfItsBucket)
{
    std::array<uint32_t, 5> counts{3, 0, 2, 0, 1};
    EXPECT_EQ(ox::exclusivePrefixSum(counts), 6u);
    EXPECT_EQ(counts, (std::array<uint32_t, 5>{0, 3, 3, 5, 5}));

    std::vector<uint64_t> none;
    EXPECT_EQ(ox::exclusivePrefixSum(none), 0u);
}
