#include "meshlib/dualoctree/oxHashTbl.h"
#include "meshlib/dualoctree/oxOctreeMesher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ox {
namespace {

// A policy that sends every key to one bucket, so chains are easy to build.
struct HashTblAllToOne {
    static std::uint32_t hash(unsigned) { return 0; }
};
// A policy that sends every key to the last of 5 buckets (n = 4).
struct HashTblAllToLast {
    static std::uint32_t hash(unsigned) { return 4; }
};

TEST(DualOctreeHashTable, HashesMatchTheWorkedValues)
{
    EXPECT_EQ(tDefaultHash<unsigned>::hash(0u), 0x00017E19u);
    EXPECT_EQ(tDefaultHash<unsigned>::hash(1u), 0x2352A18Bu);
    EXPECT_EQ(tDefaultHash<tVertexKey>::hash(tVertexKey(1, 2, 3, 4)), 0x82DF7F09u);
    EXPECT_EQ(tDefaultHash<tVertexKey>::hash(tVertexKey()), 0u);
    EXPECT_EQ(tDefaultHash<tEdgeKey>::hash(tEdgeKey()), 0u);
    EXPECT_EQ(tDefaultHash<tEdgeKey>::hash(tEdgeKey::FromValues(1, 2)), 0xE1B14CDDu);
    EXPECT_EQ(tDefaultHash<unsigned>::hash(1u, 7), 0x2352A18Bu % 7u);
}

TEST(DualOctreeHashTable, EdgeKeysAreSymmetric)
{
    int a = 0, b = 0;
    EXPECT_EQ(tEdgeKey(&a, &b), tEdgeKey(&b, &a));
    EXPECT_LT(tEdgeKey(&a, &b).first, tEdgeKey(&a, &b).second);
}

TEST(DualOctreeHashTable, EmptyTableFindsNothingAndBeginIsEnd)
{
    oxHashTbl<unsigned, int> table(10);
    EXPECT_EQ(table.getNoBuckets(), 11u);
    EXPECT_EQ(table.find(3u), table.end());
    EXPECT_EQ(table.find(3u).bucket(), 10u);
    EXPECT_EQ(table.find(3u).node(), nullptr);
    EXPECT_EQ(table.begin(), table.end());
    EXPECT_EQ(table.getNoElements(), 0u);
}

TEST(DualOctreeHashTable, OverwriteKeepsTheCountAndTheAddress)
{
    oxHashTbl<unsigned, int> table(100);
    int* first = table.set(7u, 1);
    table.set(8u, 2);
    int* again = table.set(7u, 3);
    EXPECT_EQ(first, again);
    EXPECT_EQ(*again, 3);
    EXPECT_EQ(table.getNoElements(), 2u);
    EXPECT_EQ(table.find(7u).value(), 3);
}

TEST(DualOctreeHashTable, ChainsKeepInsertionOrderAndTheLastBucketIsVisited)
{
    oxHashTbl<unsigned, int, HashTblAllToOne> chained(4);
    for (unsigned k : {5u, 1u, 9u, 3u})
        chained.set(k, int(k));
    std::vector<unsigned> order;
    for (auto it = chained.begin(); it != chained.end(); ++it)
        order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<unsigned>{5, 1, 9, 3}));

    oxHashTbl<unsigned, int, HashTblAllToLast> last(4);
    last.set(11u, 1);
    last.set(12u, 2);
    auto found = last.find(12u);
    ASSERT_NE(found, last.end());
    EXPECT_EQ(found.bucket(), 4u);
    order.clear();
    for (auto it = last.begin(); it != last.end(); ++it)
        order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<unsigned>{11, 12}));
}

TEST(DualOctreeHashTable, IterationVisitsEveryEntryOnceAndMovesTransferOwnership)
{
    oxHashTbl<tVertexKey, int> table(50);
    for (unsigned i = 0; i < 500; ++i) // long chains, released by the destructor
        table.set(tVertexKey(i, i * 3, i * 7, i % 5), int(i));
    EXPECT_EQ(table.getNoElements(), 500u);
    std::vector<int> seen(500, 0);
    for (auto it = table.begin(); it != table.end(); ++it)
        ++seen[std::size_t(it.value())];
    for (int s : seen)
        EXPECT_EQ(s, 1);
    oxHashTbl<tVertexKey, int> moved(std::move(table));
    EXPECT_EQ(moved.getNoElements(), 500u);
    EXPECT_EQ(moved.find(tVertexKey(2, 6, 14, 2)).value(), 2);
    EXPECT_EQ(table.getNoElements(), 0u);
    EXPECT_EQ(table.find(tVertexKey(2, 6, 14, 2)), table.end());
}

} // namespace
} // namespace ox

namespace ox {
namespace {

// Edge keys are addresses of records packed in memory, which share their
// high bytes: the mesher's crossing table must still keep its chains short,
// or every crossing lookup walks dozens of nodes.
TEST(DualOctreeHashTable, CrossingTableSpreadsNeighbouringRecordAddresses)
{
    struct Record {
        float data[8];
    };
    std::vector<Record> records(20000);
    tMesherContext::tEdgeTable table(3 * records.size());
    for (std::size_t i = 0; i + 3 < records.size(); ++i)
        for (std::size_t d = 1; d <= 3; ++d)
            table.set(tEdgeKey(&records[i], &records[i + d]), {unsigned(table.getNoElements()), nullptr});
    std::vector<unsigned> chain(table.getNoBuckets(), 0);
    unsigned longest = 0;
    for (auto it = table.begin(); it != table.end(); ++it)
        longest = std::max(longest, ++chain[it.bucket()]);
    EXPECT_EQ(table.getNoElements(), 3u * (records.size() - 3));
    // One entry per bucket on average: a well spread hash still leaves a
    // chain of 8 to 10 somewhere among 60,000 buckets, depending on where the
    // vector lands; a hash that clumps the addresses gives chains of thousands.
    EXPECT_LE(longest, 16u);
}

// Nodes are handed out from blocks: every address set returned must keep its
// value through later blocks and a move, and values with a destructor are
// destroyed once, by the table that owns them last.
TEST(DualOctreeHashTable, NodeAddressesOutliveLaterBlocksAndValuesAreReleasedOnce)
{
    auto counted = std::make_shared<int>(7);
    std::vector<std::shared_ptr<int>*> addresses;
    {
        oxHashTbl<unsigned, std::shared_ptr<int>> table(100);
        for (unsigned i = 0; i < 20000; ++i)
            addresses.push_back(table.set(i, counted));
        EXPECT_EQ(counted.use_count(), 20001);
        // An overwrite reuses the node.
        EXPECT_EQ(table.set(123, counted), addresses[123]);
        oxHashTbl<unsigned, std::shared_ptr<int>> moved(std::move(table));
        for (unsigned i = 0; i < 20000; i += 997) {
            auto it = moved.find(i);
            ASSERT_NE(it, moved.end());
            EXPECT_EQ(&it.value(), addresses[i]);
            EXPECT_EQ(*addresses[i]->get(), 7);
        }
        EXPECT_EQ(counted.use_count(), 20001);
    }
    EXPECT_EQ(counted.use_count(), 1);
}

// A large table is mapped rather than allocated: it must come back zeroed,
// hold its entries and release them like a small one.
TEST(DualOctreeHashTable, LargeTableStartsEmptyAndKeepsItsEntries)
{
    oxHashTbl<tVertexKey, int> table(std::size_t(1) << 20);
    EXPECT_EQ(table.begin(), table.end());
    for (unsigned i = 0; i < 1000; ++i)
        table.set(tVertexKey(i, 2 * i, 3 * i, 0), int(i));
    for (unsigned i = 0; i < 1000; ++i) {
        auto it = table.find(tVertexKey(i, 2 * i, 3 * i, 0));
        ASSERT_NE(it, table.end());
        EXPECT_EQ(it.value(), int(i));
    }
    oxHashTbl<tVertexKey, int> moved(std::move(table));
    EXPECT_EQ(moved.getNoElements(), 1000u);
    EXPECT_EQ(table.getNoElements(), 0u);
}

} // namespace
} // namespace ox
