#include "system/oxParallelSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// The parallel sort gives std::sort's order under a total order: below the
// serial size, at it, across uneven parts, and with many equal keys (the
// merges must take every item exactly once).
TEST(ParallelSort, MatchesTheSerialSortAtEverySize)
{
    struct Row {
        const char* name;
        size_t count;
        uint32_t range;
    };
    const Row rows[] = {{"empty", 0, 10},
                        {"serial", 1000, 1u << 30},
                        {"at the serial size", size_t(1) << 15, 1u << 30},
                        {"parts of unequal length", (size_t(1) << 17) + 13, 1u << 30},
                        {"many equal keys", 200001, 7}};
    std::mt19937 random(7);
    for (const Row& row : rows) {
        std::uniform_int_distribution<uint32_t> key(0, row.range - 1);
        std::vector<uint64_t> items(row.count);
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = uint64_t(key(random)) << 32 | i;
        std::vector<uint64_t> expected = items;
        std::sort(expected.begin(), expected.end());
        ox::parallelSort(items, [](uint64_t l, uint64_t r) { return l < r; });
        EXPECT_EQ(items, expected) << "case " << row.name;
    }
}
