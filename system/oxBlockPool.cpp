#include "system/oxBlockPool.h"

#include "system/oxHugePages.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ox {

namespace {

constexpr std::size_t kSlabSize = std::size_t(1) << 20;
// Slabs are cut two at a time from blocks of one large page, aligned on it.
constexpr std::size_t kLargePage = kHugePageBytes;
static_assert(kLargePage == 2 * kSlabSize);
// How many of those blocks the pools make on small pages before they ask for large ones.
constexpr std::size_t kSmallPagedBlocks = 8;
// A thread keeps about this many bytes of free blocks of one size to itself:
// when it holds twice as many, the rest goes to the shared blocks. Records
// are often made on one thread (a loader) and freed on another (the model's
// owner), which would otherwise hoard what the first one asks afresh.
constexpr std::size_t kKeptBytes = 2 * kSlabSize;

struct FreeBlock {
    FreeBlock* next;
};

// Free blocks, last freed first; the tail and the count let a whole chain
// move between a thread and the shared blocks in constant time.
struct Chain {
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    std::size_t count = 0;

    void push(void* memory)
    {
        auto* block = static_cast<FreeBlock*>(memory);
        block->next = head;
        head = block;
        if (!tail)
            tail = block;
        ++count;
    }
    void* pop()
    {
        FreeBlock* block = head;
        head = block->next;
        if (!head)
            tail = nullptr;
        --count;
        return block;
    }
    // Moves every block of other in front of this chain's.
    void take(Chain& other)
    {
        if (!other.head)
            return;
        other.tail->next = head;
        if (!tail)
            tail = other.tail;
        head = other.head;
        count += other.count;
        other = Chain();
    }
    // Leaves the keep blocks freed last here and hands the others out.
    Chain splitAfter(std::size_t keep)
    {
        Chain rest;
        if (count <= keep)
            return rest;
        if (keep == 0) {
            std::swap(rest, *this);
            return rest;
        }
        FreeBlock* cut = head;
        for (std::size_t i = 1; i < keep; ++i)
            cut = cut->next;
        rest.head = cut->next;
        rest.tail = tail;
        rest.count = count - keep;
        cut->next = nullptr;
        tail = cut;
        count = keep;
        return rest;
    }
};

struct LargePageFree {
    void operator()(char* block) const noexcept { ::operator delete(block, std::align_val_t(kLargePage)); }
};

// What the threads share: the slabs (kept for the life of the process, so
// that a block outlives the thread that made it) and the free blocks that
// threads handed over, both per block size.
struct Shared {
    std::mutex mutex;
    std::vector<std::unique_ptr<char, LargePageFree>> slabs;
    std::unordered_map<std::size_t, Chain> orphans;
    // The second slab of the last large page, not yet given out.
    char* spareSlab = nullptr;
};

Shared& shared()
{
    // Never destroyed: records of static objects may be freed after it.
    static Shared* const instance = new Shared;
    return *instance;
}

// A slab, with the shared mutex held. Millions of records fill the slabs page
// after page, and on a virtual machine each first touch of a small page costs
// more than the records written on it: once the pools hold many slabs, new
// ones ask for transparent large pages, which fault once for 512 small ones.
// The first slabs do not: a large page is resident as a whole from its first
// touch, and threads that keep a few blocks of several sizes would each hold
// megabytes. Two slabs share one large page; the second waits for the next
// call. The advice is only that: a kernel without large pages leaves the
// memory as it is.
char* newSlab(Shared& common)
{
    if (char* slab = common.spareSlab) {
        common.spareSlab = nullptr;
        return slab;
    }
    std::unique_ptr<char, LargePageFree> block(
        static_cast<char*>(::operator new(kLargePage, std::align_val_t(kLargePage))));
    char* page = block.get();
    common.slabs.push_back(std::move(block));
    if (common.slabs.size() > kSmallPagedBlocks)
        adviseHugePages(page, kLargePage);
    common.spareSlab = page + kSlabSize;
    return page;
}

// One thread's free blocks and the unused rest of its current slab, for
// each block size in use (the sizes are few).
struct ThreadLists {
    struct List {
        std::size_t size = 0;
        Chain free;
        char* cursor = nullptr;
        char* end = nullptr;
    };
    static constexpr int kSizes = 8;
    List lists[kSizes];

    ~ThreadLists();
};

// The pool's thread-local state is reached on every block: in the initial
// set of thread-local storage (the library is loaded with the program, never
// opened later) it costs an offset from the thread pointer instead of a call
// to the dynamic linker's lookup.
#define OX_POOL_THREAD_LOCAL [[gnu::tls_model("initial-exec")]] thread_local

// Set once the thread's lists are gone (records freed by static objects of
// the main thread after its thread-local objects): the pool then works on
// the shared lists.
OX_POOL_THREAD_LOCAL bool tListsGone = false;

ThreadLists::~ThreadLists()
{
    tListsGone = true;
    Shared& common = shared();
    const std::lock_guard<std::mutex> lock(common.mutex);
    for (List& list : lists) {
        if (list.size == 0)
            continue;
        Chain& orphans = common.orphans[list.size];
        orphans.take(list.free);
        for (; std::size_t(list.end - list.cursor) >= list.size; list.cursor += list.size)
            orphans.push(list.cursor);
    }
}

// Null once the thread's lists are gone or when every slot holds another size.
ThreadLists::List* threadList(std::size_t size)
{
    if (tListsGone)
        return nullptr;
    OX_POOL_THREAD_LOCAL ThreadLists lists;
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

void* oxBlockPool::allocateRounded(std::size_t size)
{
    if (oxBlockPool::kFromGlobalAllocator)
        return ::operator new(size);
    ThreadLists::List* list = threadList(size);
    if (list && list->free.head)
        return list->free.pop();
    if (list && std::size_t(list->end - list->cursor) >= size) {
        void* block = list->cursor;
        list->cursor += size;
        return block;
    }
    Shared& common = shared();
    const std::lock_guard<std::mutex> lock(common.mutex);
    Chain& orphans = common.orphans[size];
    if (orphans.head) {
        if (!list)
            return orphans.pop();
        // The thread takes them all over: one lock for the many it will ask.
        list->free.take(orphans);
        return list->free.pop();
    }
    char* slab = newSlab(common);
    if (!list) {
        // No list to keep the rest in: it waits with the orphans.
        for (std::size_t at = size; at + size <= kSlabSize; at += size)
            orphans.push(slab + at);
        return slab;
    }
    list->cursor = slab + size;
    list->end = slab + kSlabSize;
    return slab;
}

void oxBlockPool::releaseRounded(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (oxBlockPool::kFromGlobalAllocator) {
        ::operator delete(block);
        return;
    }
    ThreadLists::List* list = threadList(size);
    const std::size_t kept = kKeptBytes / size;
    if (list) {
        list->free.push(block);
        if (list->free.count <= 2 * kept)
            return;
    }
    // The walk to the cut is paid once per kept blocks freed.
    Chain rest = list ? list->free.splitAfter(kept) : Chain();
    Shared& common = shared();
    const std::lock_guard<std::mutex> lock(common.mutex);
    Chain& orphans = common.orphans[size];
    if (list)
        orphans.take(rest);
    else
        orphans.push(block);
}

} // namespace ox
