#include "kernel/database/detail/DMBlockPool.h"

#include "kernel/database/detail/DMBlockSize.h"

#include "system/oxSystemApi.h"

#include <memory>
#include <mutex>
#include <new>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace kyd::detail {

namespace {

constexpr std::size_t kSlabSize = std::size_t(1) << 20;

struct FreeBlock {
    FreeBlock* next;
};

// What the threads share: the slabs (kept for the life of the process, so
// that a block outlives the thread that made it) and the free blocks of
// ended threads, both per block size.
struct Shared {
    std::mutex mutex;
    std::vector<std::unique_ptr<char[]>> slabs;
    std::unordered_map<std::size_t, FreeBlock*> orphans;
};

Shared& shared()
{
    // Never destroyed: records of static objects may be freed after it.
    static Shared* const instance = new Shared;
    return *instance;
}

// One thread's free blocks and the unused rest of its current slab, for
// each block size in use (the pools are few).
struct ThreadLists {
    struct List {
        std::size_t size = 0;
        FreeBlock* free = nullptr;
        char* cursor = nullptr;
        char* end = nullptr;
    };
    static constexpr int kSizes = 4;
    List lists[kSizes];

    ~ThreadLists();
};

// Set once the thread's lists are gone (records freed by static objects of
// the main thread after its thread-local objects): the pool then works on
// the shared lists.
thread_local bool tListsGone = false;

void pushOrphan(FreeBlock*& orphans, void* memory)
{
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = orphans;
    orphans = block;
}

ThreadLists::~ThreadLists()
{
    tListsGone = true;
    Shared& common = shared();
    const std::lock_guard<std::mutex> lock(common.mutex);
    for (List& list : lists) {
        if (list.size == 0)
            continue;
        FreeBlock*& orphans = common.orphans[list.size];
        while (list.free) {
            FreeBlock* next = list.free->next;
            pushOrphan(orphans, list.free);
            list.free = next;
        }
        for (; std::size_t(list.end - list.cursor) >= list.size; list.cursor += list.size)
            pushOrphan(orphans, list.cursor);
    }
}

// Null once the thread's lists are gone or when every slot holds another size.
ThreadLists::List* threadList(std::size_t size)
{
    if (tListsGone)
        return nullptr;
    thread_local ThreadLists lists;
    for (ThreadLists::List& list : lists.lists) {
        if (list.size == size)
            return &list;
        if (list.size == 0) {
            list.size = size;
            return &list;
        }
    }
    return nullptr;
}

} // namespace

DMBlockPool::DMBlockPool(std::size_t blockSize) : mBlockSize(roundedBlockSize(blockSize))
{}

void* DMBlockPool::allocate()
{
    if (kBlocksFromGlobalAllocator)
        return ::operator new(mBlockSize);
    ThreadLists::List* list = threadList(mBlockSize);
    if (list && list->free) {
        FreeBlock* block = list->free;
        list->free = block->next;
        return block;
    }
    if (list && std::size_t(list->end - list->cursor) >= mBlockSize) {
        void* block = list->cursor;
        list->cursor += mBlockSize;
        return block;
    }
    Shared& common = shared();
    const std::lock_guard<std::mutex> lock(common.mutex);
    FreeBlock*& orphans = common.orphans[mBlockSize];
    if (orphans) {
        FreeBlock* block = orphans;
        orphans = block->next;
        if (list) {
            // The thread takes the rest over.
            list->free = orphans;
            orphans = nullptr;
        }
        return block;
    }
    common.slabs.emplace_back(new char[kSlabSize]);
    char* slab = common.slabs.back().get();
    if (!list) {
        // No list to keep the rest in: it waits with the orphans.
        for (std::size_t at = mBlockSize; at + mBlockSize <= kSlabSize; at += mBlockSize)
            pushOrphan(orphans, slab + at);
        return slab;
    }
    list->cursor = slab + mBlockSize;
    list->end = slab + kSlabSize;
    return slab;
}

void DMBlockPool::release(void* block) noexcept
{
    if (!block)
        return;
    if (kBlocksFromGlobalAllocator) {
        ::operator delete(block);
        return;
    }
    if (ThreadLists::List* list = threadList(mBlockSize)) {
        pushOrphan(list->free, block);
        return;
    }
    Shared& common = shared();
    const std::lock_guard<std::mutex> lock(common.mutex);
    pushOrphan(common.orphans[mBlockSize], block);
}

} // namespace kyd::detail
