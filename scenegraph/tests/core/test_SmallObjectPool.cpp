#include "scenegraph/core/detail/oxSmallObjectPool.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using ox::detail::allocateSmallObject;
using ox::detail::freeSmallObject;

namespace {

struct Block {
    void* data;
    std::size_t size;
};

bool aligned16(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

} // namespace

// Sizes on both sides of each class edge and past the largest class: every
// block is aligned, whole and apart from the others, also once freed blocks
// are handed out again.
TEST(SmallObjectPool, BlocksOfEverySizeAreAlignedAndDisjoint)
{
    const std::size_t sizes[] = {1, 15, 16, 17, 31, 32, 33, 100, 232, 511, 512, 513, 4096};
    for (int round = 0; round < 2; ++round) {
        std::vector<Block> blocks;
        for (int copy = 0; copy < 300; ++copy)
            for (const std::size_t size : sizes) {
                void* p = allocateSmallObject(size);
                ASSERT_TRUE(aligned16(p)) << "size " << size;
                std::memset(p, int(blocks.size() & 0xff), size);
                blocks.push_back({p, size});
            }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto* bytes = static_cast<const unsigned char*>(blocks[i].data);
            for (std::size_t k = 0; k < blocks[i].size; ++k)
                ASSERT_EQ(bytes[k], i & 0xff) << "size " << blocks[i].size << " overwritten";
        }
        for (const Block& block : blocks)
            freeSmallObject(block.data, block.size);
    }
}

TEST(SmallObjectPool, AFreedBlockServesTheNextRequestOfItsClass)
{
    if (!ox::detail::kSmallObjectPoolEnabled)
        GTEST_SKIP() << "the sanitizers' own allocator serves every request";
    void* first = allocateSmallObject(40);
    freeSmallObject(first, 40);
    // 33 to 48 bytes share one class.
    void* again = allocateSmallObject(48);
    EXPECT_EQ(again, first);
    freeSmallObject(again, 48);
    freeSmallObject(nullptr, 48);
}

// Loaders on their own threads make and drop records at once:
// no block may be handed to two of them.
TEST(SmallObjectPool, ThreadsNeverShareABlock)
{
    constexpr int kThreads = 4, kBlocks = 5000;
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&kept, t] {
            for (int i = 0; i < kBlocks; ++i) {
                void* dropped = allocateSmallObject(64);
                kept[t].push_back(allocateSmallObject(64));
                freeSmallObject(dropped, 64);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<void*> distinct;
    for (const auto& blocks : kept)
        for (void* p : blocks)
            distinct.insert(p);
    EXPECT_EQ(distinct.size(), std::size_t(kThreads) * kBlocks);
    for (const auto& blocks : kept)
        for (void* p : blocks)
            freeSmallObject(p, 64);
}

// Scene objects of every library allocate through oxObject and are dropped
// through a base pointer: the slot must go back to the size class of the
// object's own type, or a later, larger object would overrun it.
TEST(SmallObjectPool, ASceneObjectReturnsToTheClassOfItsOwnSize)
{
    if (!ox::detail::kSmallObjectPoolEnabled)
        GTEST_SKIP() << "the sanitizers' own allocator serves every request";
    struct Row {
        const char* name;
        std::size_t size;
        std::function<ox::oxObject*()> make;
    };
    const Row rows[] = {
        {"node", sizeof(ox::oxNode), [] { return new ox::oxNode(); }},
        {"image", sizeof(ox::oxImage), [] { return new ox::oxImage(); }},
        {"vertex buffer", sizeof(ox::oxVertexBuffer), [] { return new ox::oxVertexBuffer(); }},
    };
    for (const Row& row : rows) {
        ASSERT_LE(row.size, 512u) << "case " << row.name << " is past the pool's classes";
        ox::oxObject* object = row.make();
        void* where = dynamic_cast<void*>(object);
        // The last reference going away deletes the object through its base.
        { ox::oxPointer<ox::oxObject> holder(object); }
        void* next = allocateSmallObject(row.size);
        EXPECT_EQ(next, where) << "case " << row.name;
        freeSmallObject(next, row.size);
    }
}
