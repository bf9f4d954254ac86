#include "meshlib/simplification/oxSortedIndexSet.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace ox {
namespace {

// Random inserts, repeats and erasures, each checked against the ordered
// containers the arrays stand in for: the collapse order rests on walking
// them in the same order.
TEST(SortedIndexSet, WalksAndErasesAsAnOrderedSetDoes)
{
    std::mt19937 random(5);
    for (const uint32_t range : {4u, 40u, 4000u}) {
        oxSortedIndexSet flat;
        std::set<uint32_t> reference;
        std::uniform_int_distribution<uint32_t> pick(0, range - 1);
        for (int step = 0; step < 2000; ++step) {
            const uint32_t v = pick(random);
            if (step % 3 == 2) {
                flat.erase(v);
                reference.erase(v);
            } else {
                flat.insert(v);
                reference.insert(v);
            }
        }
        const std::vector<uint32_t> more = {range / 2, 0u, range - 1, range / 2};
        flat.insert(more.begin(), more.end());
        reference.insert(more.begin(), more.end());
        EXPECT_EQ(std::vector<uint32_t>(flat.begin(), flat.end()),
                  std::vector<uint32_t>(reference.begin(), reference.end()))
            << "range " << range;
        EXPECT_EQ(flat.contains(range - 1), true);
        flat.clear();
        EXPECT_TRUE(flat.empty());
    }
}

TEST(SortedIndexSet, TheMapKeepsOneEntryPerKeyAndTheLastValueWritten)
{
    std::mt19937 random(9);
    std::uniform_int_distribution<uint32_t> pick(0, 30);
    oxSortedIndexMap flat;
    std::map<uint32_t, uint32_t> reference;
    for (uint32_t step = 0; step < 500; ++step) {
        const uint32_t key = pick(random);
        flat[key] = step;
        reference[key] = step;
    }
    ASSERT_EQ(flat.size(), reference.size());
    auto it = reference.begin();
    for (const auto& [key, value] : flat) {
        EXPECT_EQ(key, it->first);
        EXPECT_EQ(value, it->second);
        ++it;
    }
}

} // namespace
} // namespace ox
