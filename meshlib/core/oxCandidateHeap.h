#pragma once

#include "system/oxAssert.h"
#include "system/oxHugePages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace ox {

// The min-heap of the edge-collapse loops: dense integer keys (edge
// indices) below the capacity, each re-costed or removed in place through
// its position. An eight-way heap in one array: a step down reads eight
// neighbouring entries, two adjacent cache lines fetched together, and the
// top levels stay in cache. A million-edge mesh's pointer-linked tree spent
// most of the collapse in cache misses on its nodes; a four-way heap still
// spent a sixth of the loop in the misses of the removals' descents, one per
// level, and eight ways take a third fewer levels.
// Equal costs come out oldest first, as the tree gave them: every insertion
// or re-costing takes the next number of a running count, which orders
// entries of one cost. The order is the cost's order-preserving bits above
// that number, so one integer comparison decides. Past 2^32 insertions the
// count wraps and only the order of equal costs may change.
class oxCandidateHeap {
public:
    struct Entry {
        uint32_t key = 0;
        float cost = 0.0f;
    };

    explicit oxCandidateHeap(uint32_t capacity)
    {
        reserveHuge(mPosition, capacity);
        mPosition.assign(capacity, kAbsent);
        reserveHuge(mEntries, capacity);
    }
    oxCandidateHeap(const oxCandidateHeap&) = delete;
    oxCandidateHeap& operator=(const oxCandidateHeap&) = delete;

    uint32_t size() const { return uint32_t(mEntries.size()); }
    bool empty() const { return mEntries.empty(); }
    uint32_t capacity() const { return uint32_t(mPosition.size()); }
    bool contains(uint32_t key) const { return key < mPosition.size() && mPosition[key] != kAbsent; }
    // The cheapest entry; only while not empty.
    Entry top() const
    {
        OX_ASSERT(!mEntries.empty());
        return entryOf(mEntries[0]);
    }
    // The cost a key is held at; only for a key in the heap.
    float costOf(uint32_t key) const
    {
        OX_ASSERT(contains(key));
        return costOf(mEntries[mPosition[key]]);
    }

    // Inserts the key, or moves it to its new cost. key < capacity().
    void update(uint32_t key, float cost)
    {
        OX_ASSERT(key < mPosition.size());
        const Item item = itemOf(key, cost);
        const uint32_t at = mPosition[key];
        if (at == kAbsent) {
            mEntries.push_back(item);
            up(uint32_t(mEntries.size() - 1), item);
            return;
        }
        const Item before = mEntries[at];
        if (item < before)
            up(at, item);
        else if (item > before)
            down(at, item);
    }
    // Filling a heap at once: append every key (each once, none yet in
    // the heap), then order them all in one linear pass. Nothing else may
    // be called in between.
    void append(uint32_t key, float cost)
    {
        OX_ASSERT(key < mPosition.size() && mPosition[key] == kAbsent);
        mPosition[key] = uint32_t(mEntries.size());
        mEntries.push_back(itemOf(key, cost));
    }
    void order()
    {
        for (uint32_t at = uint32_t(mEntries.size()); at-- > 0;)
            down(at, mEntries[at]);
    }
    // Nothing happens for a key that is not in the heap.
    void remove(uint32_t key)
    {
        if (key >= mPosition.size() || mPosition[key] == kAbsent)
            return;
        const uint32_t at = mPosition[key];
        mPosition[key] = kAbsent;
        const Item last = mEntries.back();
        mEntries.pop_back();
        if (at == mEntries.size())
            return;
        // The last entry fills the hole from whichever side it belongs.
        if (at > 0 && last < mEntries[(at - 1) / kWays])
            up(at, last);
        else
            down(at, last);
    }
    // Hints for a caller that knows which keys it will update next: first
    // where a key's position is kept, then (once that has arrived) the
    // entry itself and its parent. Both only start memory reads.
    void prefetchPosition(uint32_t key) const
    {
        if (key < mPosition.size())
            __builtin_prefetch(&mPosition[key]);
    }
    void prefetchEntry(uint32_t key) const
    {
        if (key >= mPosition.size())
            return;
        const uint32_t at = mPosition[key];
        if (at == kAbsent || at >= mEntries.size())
            return;
        __builtin_prefetch(&mEntries[at]);
        if (at > 0)
            __builtin_prefetch(&mEntries[(at - 1) / kWays]);
        // A new cost moves the entry down as often as up: its children,
        // two lines.
        const size_t first = size_t(at) * kWays + 1;
        if (first < mEntries.size())
            __builtin_prefetch(&mEntries[first]);
        if (first + kWays / 2 < mEntries.size())
            __builtin_prefetch(&mEntries[first + kWays / 2]);
    }
    // Takes the cheapest entry off; only while not empty.
    Entry pop()
    {
        const Entry first = top();
        remove(first.key);
        return first;
    }

private:
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
    static constexpr uint32_t kWays = 8;

    struct Item {
        uint64_t order;
        uint32_t key;
        bool operator<(const Item& other) const { return order < other.order; }
        bool operator>(const Item& other) const { return order > other.order; }
    };
    static_assert(sizeof(Item) * kWays == 128);
    // Storage whose entry 1, and so every group of eight children, starts
    // on a pair of cache lines: a step down then reads those two, where the
    // vector's own storage put most groups across three.
    template <class T>
    struct LineAllocator {
        using value_type = T;
        static constexpr std::size_t kLine = 128;
        static constexpr std::size_t kShift = kLine - sizeof(T);
        LineAllocator() = default;
        template <class U>
        LineAllocator(const LineAllocator<U>&)
        {
        }
        T* allocate(std::size_t n)
        {
            char* block = static_cast<char*>(::operator new(n * sizeof(T) + kLine, std::align_val_t(kLine)));
            return reinterpret_cast<T*>(block + kShift);
        }
        void deallocate(T* items, std::size_t)
        {
            ::operator delete(reinterpret_cast<char*>(items) - kShift, std::align_val_t(kLine));
        }
        template <class U>
        bool operator==(const LineAllocator<U>&) const
        {
            return true;
        }
    };
    // Float bits turned so that unsigned order is numeric order: negatives
    // flipped whole, positives above them. Both zeros are one cost, and a
    // NaN sorts after +infinity, where no loop takes it.
    Item itemOf(uint32_t key, float cost)
    {
        if (cost == 0.0f)
            cost = 0.0f;
        if (std::isnan(cost))
            cost = std::numeric_limits<float>::quiet_NaN();
        uint32_t bits;
        std::memcpy(&bits, &cost, sizeof bits);
        bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        return Item{(uint64_t(bits) << 32) | mSequence++, key};
    }
    static float costOf(const Item& item)
    {
        uint32_t bits = uint32_t(item.order >> 32);
        bits = (bits & 0x80000000u) ? (bits & 0x7FFFFFFFu) : ~bits;
        float cost;
        std::memcpy(&cost, &bits, sizeof cost);
        return cost;
    }
    static Entry entryOf(const Item& item) { return Entry{item.key, costOf(item)}; }

    void place(uint32_t at, const Item& item)
    {
        mEntries[at] = item;
        mPosition[item.key] = at;
    }
    void up(uint32_t at, Item item)
    {
        while (at > 0) {
            const uint32_t parent = (at - 1) / kWays;
            if (!(item < mEntries[parent]))
                break;
            place(at, mEntries[parent]);
            at = parent;
        }
        place(at, item);
    }
    // Which of a full group of children is the cheapest, the first of equal
    // ones, by pairs: the comparisons of a scan in order are as likely one
    // way as the other, and each wrongly guessed branch cost more than the
    // step's read.
    static uint32_t smallestOfGroup(const Item* c)
    {
        static_assert(kWays == 8);
        auto least = [c](uint32_t left, uint32_t right) { return c[right].order < c[left].order ? right : left; };
        return least(least(least(0, 1), least(2, 3)), least(least(4, 5), least(6, 7)));
    }
    uint32_t smallest(uint32_t first, uint32_t end) const
    {
        uint32_t best = first;
        for (uint32_t c = first + 1; c < end; ++c)
            if (mEntries[c] < mEntries[best])
                best = c;
        return best;
    }
    void down(uint32_t at, Item item)
    {
        const uint32_t n = uint32_t(mEntries.size());
        for (;;) {
            const uint32_t first = at * kWays + 1;
            if (first >= n)
                break;
            const uint32_t best = first + kWays <= n ? first + smallestOfGroup(&mEntries[first]) : smallest(first, n);
            if (!(mEntries[best] < item))
                break;
            place(at, mEntries[best]);
            at = best;
        }
        place(at, item);
    }

    std::vector<Item, LineAllocator<Item>> mEntries;
    uint32_t mSequence = 0;
    std::vector<uint32_t> mPosition;
};

} // namespace ox
