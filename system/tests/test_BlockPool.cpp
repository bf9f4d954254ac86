#include "system/oxBlockPool.h"
#include "system/oxVariant.h"
#include "system/testsupport/oxTestDisjointBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ox {
namespace {

using ox::test::expectDisjoint;

// Blocks rounded as any scalar, and blocks of a record's own size when the
// pool is told the record's smaller alignment.
class BlockPoolAlignment : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BlockPoolAlignment, BlocksFreedOnOtherThreadsOrByEndedThreadsServeAgainWithoutOverlap)
{
    const std::size_t alignment = GetParam();
    oxBlockPool pool(104, alignment);
    EXPECT_EQ(pool.blockSize(), alignment == alignof(std::max_align_t) ? 112u : 104u);
    // More than one slab's worth, made on a thread that then ends with
    // blocks of its own still free.
    std::vector<unsigned char*> blocks(20000);
    std::thread maker([&] {
        for (auto& block : blocks)
            block = static_cast<unsigned char*>(pool.allocate());
        void* spare = pool.allocate();
        pool.release(spare);
    });
    maker.join();
    expectDisjoint(blocks, pool.blockSize());
    for (unsigned char* block : blocks)
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);

    // Half freed here, then made again beside the other half.
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        pool.release(blocks[i]);
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        blocks[i] = static_cast<unsigned char*>(pool.allocate());
    expectDisjoint(blocks, pool.blockSize());

    // Freed on a thread that ends: its list goes to the others.
    std::thread freer([&] {
        for (unsigned char* block : blocks)
            pool.release(block);
    });
    freer.join();
    for (auto& block : blocks)
        block = static_cast<unsigned char*>(pool.allocate());
    expectDisjoint(blocks, pool.blockSize());
    for (unsigned char* block : blocks)
        pool.release(block);
}

INSTANTIATE_TEST_SUITE_P(BlockPool, BlockPoolAlignment, ::testing::Values(alignof(std::max_align_t), std::size_t(8)));

// A loader makes records and the model's owner frees them: the blocks must
// come back to the loader while the owner lives on, or every load would take
// fresh memory.
TEST(BlockPool, BlocksFreedOnALiveThreadServeTheThreadThatMadeThem)
{
    // Under AddressSanitizer every block is the sanitizer's, which hands a
    // freed one out again only after its quarantine: the reuse is the pool's.
    if (oxBlockPool::kFromGlobalAllocator)
        GTEST_SKIP() << "blocks come from the global allocator in this build";
    oxBlockPool pool(72);
    std::vector<void*> blocks(200000);
    for (auto& block : blocks)
        block = pool.allocate();
    const std::set<void*> first(blocks.begin(), blocks.end());

    std::promise<void> freed, remade;
    std::thread owner([&] {
        for (void* block : blocks)
            pool.release(block);
        freed.set_value();
        remade.get_future().wait();
    });
    freed.get_future().wait();
    for (auto& block : blocks)
        block = pool.allocate();
    remade.set_value();
    owner.join();

    std::size_t reused = 0;
    for (void* block : blocks)
        reused += first.count(block);
    // The owner keeps a few slabs' worth to itself, no more.
    EXPECT_GE(reused, blocks.size() - 5 * (std::size_t(1) << 20) / pool.blockSize());
    for (void* block : blocks)
        pool.release(block);
}

// Variant maps draw their entries and their string and map payloads from the
// pools: maps made on a thread that ends, then freed and made again on another,
// never lose an entry to a block given out twice.
TEST(BlockPool, VariantMapsOutliveTheThreadThatMadeThemAndFreeOnAnother)
{
    const auto entryText = [](int map, int entry) { return "value-of-a-long-entry-" + std::to_string(map * 10 + entry); };
    std::vector<oxVariantMapImpl> maps(3000);
    std::thread maker([&] {
        for (int m = 0; m < int(maps.size()); ++m)
            for (int e = 0; e < 5; ++e) {
                maps[m]["k" + std::to_string(e)] = oxVariant(entryText(m, e));
                maps[m].editValuePath("nested/a/b", oxVariant(int64_t(m)));
            }
    });
    maker.join();
    // Every other map freed here; the blocks serve the copies made next.
    std::vector<oxVariantMapImpl> copies;
    for (std::size_t m = 0; m < maps.size(); m += 2) {
        maps[m].clear();
        copies.push_back(maps[m + 1]);
    }
    for (int m = 1; m < int(maps.size()); m += 2) {
        const oxVariantMapImpl& copy = copies[std::size_t(m / 2)];
        ASSERT_EQ(copy, maps[std::size_t(m)]) << "map " << m;
        ASSERT_EQ(copy.size(), 6u) << "map " << m;
        for (int e = 0; e < 5; ++e)
            ASSERT_EQ(copy.getValue("k" + std::to_string(e)).getString(), entryText(m, e)) << "map " << m;
        ASSERT_EQ(copy.getValuePath("nested/a/b").toInteger(), m) << "map " << m;
    }

    // Arrays take the global allocator, single elements the pool: a vector
    // growing from one element frees each through the path it came from.
    std::vector<std::string, oxPoolAllocator<std::string>> grown;
    for (int i = 0; i < 100; ++i)
        grown.push_back(entryText(i, 0));
    EXPECT_EQ(grown.back(), entryText(99, 0));
}

} // namespace
} // namespace ox
