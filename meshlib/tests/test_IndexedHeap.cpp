/*
 * Checks two heaps that hold at most one entry per key and give back the cheapest first. Short
 * fixed sequences pin how equal costs are ordered, and long seeded runs repeat every update,
 * removal and pop on standard containers and compare after each step. The two heaps differ in
 * their promise on ties: the candidate heap is held to the exact key, while the seeded run on the
 * indexed heap checks only the cost.
 */
#include "meshlib/core/oxCandidateHeap.h"
#include "meshlib/core/oxIndexedHeap.h"

#include <gtest/gtest.h>

#include <limits>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace ox {
namespace {

std::vector<uint32_t> popAll(oxIndexedHeap& heap)
{
    std::vector<uint32_t> keys;
    while (!heap.empty())
        keys.push_back(heap.pop().key);
    return keys;
}

TEST(IndexedHeap, EqualCostsComeOutInAFixedOrder)
{
    // The collapse loops' results depend on this order: it is part of the
    // behaviour, kept here as a fixture.
    oxIndexedHeap heap(8);
    for (uint32_t k = 0; k < 8; ++k)
        heap.update(k, 1.0f);
    // Keys went in as 0 to 7 at one cost, yet 4 comes out before 1: the order follows neither key
    // nor age, but the heap's shape.
    EXPECT_EQ(popAll(heap), (std::vector<uint32_t>{0, 2, 4, 6, 1, 5, 3, 7}));
    EXPECT_EQ(heap.root(), nullptr);
}

TEST(IndexedHeap, TiesNeverDisplaceAndRemovalPromotesTheRightChild)
{
    oxIndexedHeap heap(4);
    heap.update(0, 1.0f);
    heap.update(1, 1.0f);
    EXPECT_EQ(heap.top().key, 0u) << "an equal cost does not become the root";
    heap.update(2, 1.0f);
    // Root 0 with two children of equal cost: the right one comes up.
    const auto* root = heap.root();
    ASSERT_TRUE(root->left && root->right);
    // The key is copied out before the removal, so nothing is read through root once the heap has
    // been rearranged.
    const uint32_t right = root->right->key;
    heap.remove(0);
    EXPECT_EQ(heap.top().key, right);

    oxIndexedHeap single(2);
    single.remove(1);
    EXPECT_EQ(single.size(), 0u) << "an absent key changes nothing";
    single.update(1, 3.0f);
    single.remove(1);
    EXPECT_EQ(single.size(), 0u);
    EXPECT_EQ(single.root(), nullptr);
    // A heap that has been emptied must take entries again, here under a key it has not held
    // before.
    single.update(0, 2.0f);
    EXPECT_EQ(single.top().key, 0u);
    single.update(0, 5.0f);
    EXPECT_EQ(single.size(), 1u) << "an update of a present key re-costs it";
    EXPECT_EQ(single.top().cost, 5.0f);
}

TEST(IndexedHeap, SeededOperationsMatchASortedReference)
{
    constexpr uint32_t kKeys = 500;
    oxIndexedHeap heap(kKeys);
    std::map<uint32_t, float> reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> key(0, kKeys - 1);
    std::uniform_int_distribution<int> cost(0, 50);
    for (int step = 0; step < 100000; ++step) {
        // Of every seven steps four update, two remove and one pops, so the heap fills up while
        // still losing entries by both routes.
        const int kind = step % 7;
        if (kind < 4) {
            const uint32_t k = key(random);
            const float c = float(cost(random));
            heap.update(k, c);
            reference[k] = c;
        } else if (kind < 6) {
            const uint32_t k = key(random);
            heap.remove(k);
            reference.erase(k);
        } else if (!reference.empty()) {
            // Costs run from 0 to 50, so this start lies above them all. With 51 costs for 500
            // keys ties are common, and any key that holds the least cost is accepted.
            float least = 1e30f;
            for (const auto& [k, c] : reference)
                least = std::min(least, c);
            ASSERT_FALSE(heap.empty());
            const auto top = heap.pop();
            ASSERT_EQ(top.cost, least) << "step " << step;
            ASSERT_EQ(reference.at(top.key), least);
            reference.erase(top.key);
        }
        ASSERT_EQ(heap.size(), reference.size());
    }
    for (const auto& [k, c] : reference)
        ASSERT_TRUE(heap.contains(k));
}

// The collapse loops' heap: cost first, then the oldest insertion or
// re-costing first.
TEST(CandidateHeap, SeededOperationsPopByCostThenAge)
{
    constexpr uint32_t kKeys = 700;
    oxCandidateHeap heap(kKeys);
    // (cost, age) of every key held; both zeros are one cost.
    std::set<std::pair<float, uint64_t>> reference;
    // held finds a key's entry and keyOfAge finds the key of an entry; both must change together
    // with reference, or the expected key would be wrong.
    std::map<uint32_t, std::pair<float, uint64_t>> held;
    std::map<uint64_t, uint32_t> keyOfAge;
    // Each update takes a fresh age, so no two entries compare equal and the set's first one is
    // the cheapest, then the oldest.
    uint64_t age = 0;
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> key(0, kKeys - 1);
    // Few distinct costs, negatives among them: ties are the common case.
    const float costs[] = {-2.5f, -0.0f, 0.0f, 1.0f, 3.0f, 1e30f, std::numeric_limits<float>::infinity()};
    std::uniform_int_distribution<size_t> pick(0, std::size(costs) - 1);
    // Does nothing for a key that is not held. The entry in held goes last because the iterator
    // into it supplies the other two keys.
    auto forget = [&](uint32_t k) {
        if (const auto it = held.find(k); it != held.end()) {
            reference.erase(it->second);
            keyOfAge.erase(it->second.second);
            held.erase(it);
        }
    };
    for (int step = 0; step < 60000; ++step) {
        const int kind = step % 5;
        if (kind < 3) {
            const uint32_t k = key(random);
            const float c = costs[pick(random)];
            heap.update(k, c);
            // The old entry has to go before the new one is added, or a re-costed key would stand
            // in reference twice and the sizes would part.
            forget(k);
            // -0.0f == 0.0f, so a key given -0.0f at age 10 must come out before one given 0.0f at
            // age 12, and the other way round.
            const std::pair<float, uint64_t> entry{c == 0.0f ? 0.0f : c, age++};
            reference.insert(entry);
            held[k] = entry;
            keyOfAge[entry.second] = k;
        } else if (kind == 3) {
            const uint32_t k = key(random);
            heap.remove(k);
            forget(k);
        } else if (!reference.empty()) {
            const auto expected = *reference.begin();
            const uint32_t expectedKey = keyOfAge.at(expected.second);
            ASSERT_EQ(heap.top().key, expectedKey) << "step " << step;
            const auto top = heap.pop();
            ASSERT_EQ(top.key, expectedKey) << "step " << step;
            ASSERT_EQ(top.cost, expected.first);
            forget(top.key);
        }
        ASSERT_EQ(heap.size(), reference.size());
        ASSERT_EQ(heap.empty(), reference.empty());
    }
    for (const auto& [k, entry] : held) {
        ASSERT_TRUE(heap.contains(k));
        EXPECT_EQ(heap.costOf(k), entry.first);
    }
    EXPECT_FALSE(heap.contains(kKeys)) << "a key past the capacity is never held";
    // Keys run from 0 to 699, so 700 is the first one past the end; the call only has to return
    // without touching memory outside the heap's tables.
    heap.remove(kKeys);
}

TEST(CandidateHeap, AFilledHeapPopsAsOneUpdatedKeyByKeyAndNaNComesLast)
{
    constexpr uint32_t kKeys = 300;
    oxCandidateHeap filled(kKeys), updated(kKeys);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> cost(-20, 20);
    // Keys enter from the highest down, so among equal costs the higher key
    // is the older one and comes out first.
    for (uint32_t k = kKeys; k-- > 0;) {
        const float c = k == 17 ? std::numeric_limits<float>::quiet_NaN() : float(cost(random));
        filled.append(k, c);
        updated.update(k, c);
    }
    // The appended entries are put in order once, after the last append and before the first pop.
    filled.order();
    float previous = -std::numeric_limits<float>::infinity();
    uint32_t previousKey = kKeys;
    for (uint32_t n = 0; n < kKeys; ++n) {
        const auto a = filled.pop(), b = updated.pop();
        ASSERT_EQ(a.key, b.key);
        // NaN compares false with everything, so the order check below would fail on it; the last
        // pop is tested by key and leaves the loop.
        if (n + 1 == kKeys) {
            EXPECT_EQ(a.key, 17u);
            EXPECT_TRUE(std::isnan(a.cost));
            break;
        }
        ASSERT_TRUE(a.cost > previous || (a.cost == previous && a.key < previousKey)) << n;
        previous = a.cost;
        previousKey = a.key;
    }
    EXPECT_TRUE(filled.empty());

    // Re-costing to the same cost makes an entry the youngest of its cost.
    oxCandidateHeap ties(3);
    for (uint32_t k = 0; k < 3; ++k)
        ties.update(k, 1.0f);
    // Key 0 was the oldest of the three; the update moves it behind 1 and 2 although its cost
    // stays the same.
    ties.update(0, 1.0f);
    EXPECT_EQ(ties.pop().key, 1u);
    EXPECT_EQ(ties.pop().key, 2u);
    EXPECT_EQ(ties.pop().key, 0u);
}

} // namespace
} // namespace ox
