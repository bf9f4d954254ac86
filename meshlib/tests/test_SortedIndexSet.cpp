/*
 * Runs the same operations on the flat sorted set and map and on std::set and std::map, then
 * checks copies, assignments and moves. Fixed seeds repeat the same operations from run to run, so
 * a failure can be reproduced. Contents are compared by walking from begin to end, which tests
 * order and content together.
 */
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
    // The range sets how often values repeat: with 4 values inserts soon become repeats, with 4000
    // many inserts are new and many erasures ask for a value that is absent.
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
        // Unsorted and with a repeat, for range 4 the values 2, 0, 3, 2, so the bulk insert has to
        // order them and drop the duplicate itself. It also makes sure that range - 1 is present
        // for the check below.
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
        // The value is the step number, so no two writes are alike and an older value left in
        // place would show.
        flat[key] = step;
        reference[key] = step;
    }
    // Stops the test on a mismatch, because the loop below advances the reference iterator without
    // testing for its end.
    ASSERT_EQ(flat.size(), reference.size());
    auto it = reference.begin();
    for (const auto& [key, value] : flat) {
        EXPECT_EQ(key, it->first);
        EXPECT_EQ(value, it->second);
        ++it;
    }
}

// Copies and moves on both sides of the size kept in the object itself: the
// collapse copies a merged map into a vertex's own and grows sets past it.
TEST(SortedIndexSet, CopiesAndMovesKeepTheItemsInsideAndOutsideTheObject)
{
    for (const uint32_t count : {0u, 1u, 7u, 8u, 14u, 15u, 40u}) {
        oxSortedIndexSet set;
        oxSortedIndexMap map;
        std::vector<uint32_t> expected;
        // Counts down, so new items go in front of those already stored: for count 3 the keys
        // arrive as 6, 3, 0. Comparing before the decrement ends the unsigned loop correctly at 0.
        for (uint32_t i = count; i-- > 0;) {
            set.insert(3 * i);
            map[3 * i] = i;
        }
        for (uint32_t i = 0; i < count; ++i)
            expected.push_back(3 * i);
        auto itemsOf = [](const oxSortedIndexSet& s) { return std::vector<uint32_t>(s.begin(), s.end()); };
        auto keysOf = [](const oxSortedIndexMap& m) {
            std::vector<uint32_t> keys;
            for (const auto& [key, value] : m) {
                EXPECT_EQ(value * 3, key);
                keys.push_back(key);
            }
            return keys;
        };
        oxSortedIndexSet copied(set);
        // Assigns over existing content, first onto one item and then onto 30. The keys from 1000
        // up lie above the largest expected key, 3 * 39 = 117, so leftovers would show.
        oxSortedIndexSet small;
        small.insert(99u);
        small = set;
        oxSortedIndexSet large;
        for (uint32_t i = 0; i < 30; ++i)
            large.insert(1000 + i);
        large = set;
        oxSortedIndexSet moved(std::move(copied));
        oxSortedIndexMap mapCopy;
        // Key 5 with value 5 breaks the rule that keysOf checks, so an entry that survived the
        // assignment would be caught.
        mapCopy[5] = 5;
        mapCopy = map;
        oxSortedIndexMap mapMoved(std::move(mapCopy));
        EXPECT_EQ(itemsOf(set), expected) << count;
        EXPECT_EQ(itemsOf(small), expected) << count;
        EXPECT_EQ(itemsOf(large), expected) << count;
        EXPECT_EQ(itemsOf(moved), expected) << count;
        EXPECT_EQ(keysOf(map), expected) << count;
        EXPECT_EQ(keysOf(mapMoved), expected) << count;
        // The moved-from ones are empty and usable.
        EXPECT_TRUE(copied.empty());
        copied.insert(4u);
        EXPECT_EQ(itemsOf(copied), std::vector<uint32_t>{4u});
        EXPECT_TRUE(mapCopy.empty());
    }
}

} // namespace
} // namespace ox
