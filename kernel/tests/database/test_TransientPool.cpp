/*
 * Takes 5000 blocks from a DMTransientPool on one thread, exchanges half of them on the test's own
 * thread and frees them all on a third, checking overlap and the pool's counters on the way. Each
 * thread is joined before the pool is used again, so the threads take turns. The second round
 * shows that a pool which gave everything back can serve again.
 */
#include "kernel/database/detail/DMTransientPool.h"

#include "system/oxSystemApi.h"
#include "system/testsupport/oxTestDisjointBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace kyd::detail {
namespace {

using ox::test::expectDisjoint;

TEST(TransientPool, BlocksFreedElsewhereServeAgainAndTheLastFreedGivesThePagesBack)
{
    // 136 is not a multiple of 16, the usual strictest alignment on 64-bit platforms, so there the
    // block size cannot stay as asked.
    DMTransientPool pool(136);
    EXPECT_EQ(pool.blockSize() % alignof(std::max_align_t), 0u);
    for (int load = 0; load < 2; ++load) {
        std::vector<unsigned char*> blocks(5000);
        std::thread maker([&] {
            for (auto& block : blocks)
                block = static_cast<unsigned char*>(pool.allocate());
        });
        maker.join();
        expectDisjoint(blocks, pool.blockSize());
#if !defined(OX_ADDRESS_SANITIZER)
        EXPECT_EQ(pool.liveBlocks(), blocks.size()) << "load " << load;
        const std::size_t held = pool.heldBytes();
        EXPECT_GE(held, blocks.size() * pool.blockSize()) << "load " << load;
        // Freed blocks serve again while others live: the pool does not grow.
        for (std::size_t i = 0; i < blocks.size(); i += 2)
            pool.release(blocks[i]);
        for (std::size_t i = 0; i < blocks.size(); i += 2)
            blocks[i] = static_cast<unsigned char*>(pool.allocate());
        EXPECT_EQ(pool.heldBytes(), held) << "load " << load;
        expectDisjoint(blocks, pool.blockSize());
#endif
        std::thread freer([&] {
            for (unsigned char* block : blocks)
                pool.release(block);
        });
        freer.join();
        EXPECT_EQ(pool.liveBlocks(), 0u) << "load " << load;
        EXPECT_EQ(pool.heldBytes(), 0u) << "load " << load;
    }
}

} // namespace
} // namespace kyd::detail
