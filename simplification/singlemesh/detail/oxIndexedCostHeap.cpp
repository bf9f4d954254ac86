#include "simplification/singlemesh/detail/oxIndexedCostHeap.h"

#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ox::impl {

namespace {

// Entries per task of the build: enough sifts to outweigh handing them out.
constexpr size_t kBuildGrain = 8192;

} // namespace

void oxIndexedCostHeap::init(uint32_t edges)
{
    reserveHugeTouched(mKeys, edges);
    reserveHugeTouched(mHeap, edges);
    reserveHugeTouched(mPositions, edges);
    mKeys.assign(edges, 0.0f);
    mHeap.assign(edges, Entry{0.0f, 0});
    mPositions.assign(edges, -1);
    mSize = 0;
    mLevels = 1;
    for (uint64_t n = edges; n > 1; n >>= 1)
        ++mLevels;
}

void oxIndexedCostHeap::build()
{
    mSize = uint32_t(mHeap.size());
    (void)parallelFor(mSize, kBuildGrain, [&](const ParallelChunk& chunk) {
        for (size_t i = chunk.begin; i < chunk.end; ++i) {
            mHeap[i] = {mKeys[i], uint32_t(i)};
            mPositions[i] = int32_t(i);
        }
    });
    // A sift moves entries only within the subtree below its start, and the
    // subtrees of one level are disjoint: the sifts of a level run on all
    // threads and leave the heap as the sifts one after the other would.
    for (int level = int(mLevels) - 2; level >= 0; --level) {
        const uint64_t first = (uint64_t(1) << level) - 1;
        const uint64_t last = std::min<uint64_t>((uint64_t(1) << (level + 1)) - 2, uint64_t(mSize) - 1);
        if (first > last)
            continue;
        const uint64_t count = last - first + 1;
        if (count < 2 * kBuildGrain) {
            for (uint64_t i = last + 1; i-- > first;)
                siftDown(uint32_t(i));
            continue;
        }
        (void)parallelFor(count, kBuildGrain, [&](const ParallelChunk& chunk) {
            for (size_t k = chunk.end; k-- > chunk.begin;)
                siftDown(uint32_t(first + k));
        });
    }
}

// Both sifts carry the moving entry in hand and shift the others into the
// hole: the same moves as swapping at every level, with half the writes.
void oxIndexedCostHeap::siftDown(uint32_t i)
{
    if (mSize == 0)
        return;
    const Entry moving = mHeap[i];
    const float ki = moving.key;
    const uint32_t limit = (mSize - 1) / 2;
    while (i < limit) {
        const uint32_t l = 2 * i + 1;
        const uint32_t r = l + 1;
        prefetchBelow(i);
        const float kl = mHeap[l].key;
        const float kr = mHeap[r].key;
        const uint32_t child = kl < kr ? l : r;
        if (!(mHeap[child].key < ki))
            break;
        place(i, mHeap[child]);
        i = child;
    }
    // Only one child left: the last entry.
    if (mSize % 2 == 0 && i == limit) {
        const uint32_t child = 2 * i + 1;
        if (child < mSize && ki > mHeap[child].key) {
            place(i, mHeap[child]);
            i = child;
        }
    }
    place(i, moving);
}

// An entry that sinks to the bottom rows, such as the last entry moved into
// the top's place, costs the plain sift two comparisons a level. Here the
// hole first follows the smaller children to a leaf, one comparison a level,
// and the entry then climbs back the few levels it overshot. Along the path
// keys do not decrease, so stopping below the first key not less than the
// entry's lands it where the plain sift would, ties included.
void oxIndexedCostHeap::siftDownDeep(uint32_t i)
{
    if (mSize == 0)
        return;
    const uint32_t start = i;
    const Entry moving = mHeap[i];
    const uint32_t limit = (mSize - 1) / 2;
    while (i < limit) {
        const uint32_t l = 2 * i + 1;
        prefetchBelow(i);
        const uint32_t child = mHeap[l].key < mHeap[l + 1].key ? l : l + 1;
        place(i, mHeap[child]);
        i = child;
    }
    if (mSize % 2 == 0 && i == limit) {
        place(i, mHeap[2 * i + 1]);
        i = 2 * i + 1;
    }
    while (i > start) {
        const uint32_t parent = (i - 1) / 2;
        if (mHeap[parent].key < moving.key)
            break;
        place(i, mHeap[parent]);
        i = parent;
    }
    place(i, moving);
}

void oxIndexedCostHeap::siftUp(uint32_t i)
{
    const Entry moving = mHeap[i];
    while (i > 0) {
        const uint32_t parent = (i - 1) / 2;
        if (!(mHeap[parent].key > moving.key))
            break;
        place(i, mHeap[parent]);
        i = parent;
    }
    place(i, moving);
}

void oxIndexedCostHeap::update(uint32_t edge, float key)
{
    const int32_t position = mPositions[edge];
    if (position < 0) {
        // Back into the heap: an edge that was taken out comes in again at the end.
        mHeap[mSize] = {key, edge};
        mPositions[edge] = int32_t(mSize);
        siftUp(mSize++);
        return;
    }
    const float old = mHeap[size_t(position)].key;
    if (key == old)
        return;
    mHeap[size_t(position)].key = key;
    if (key == std::numeric_limits<float>::infinity())
        siftDownDeep(uint32_t(position));
    else if (key > old || old != old)
        siftDown(uint32_t(position));
    else
        siftUp(uint32_t(position));
}

void oxIndexedCostHeap::remove(uint32_t edge)
{
    const int32_t position = mPositions[edge];
    if (position < 0)
        return;
    --mSize;
    const Entry last = mHeap[mSize];
    const float removedKey = mHeap[size_t(position)].key;
    mPositions[edge] = -1;
    if (uint32_t(position) == mSize)
        return;
    mHeap[position] = last;
    mPositions[last.edge] = position;
    if (last.key > removedKey)
        siftDownDeep(uint32_t(position));
    else
        siftUp(uint32_t(position));
}

} // namespace ox::impl
