#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ox {

// Append-only list that grows by whole chunks, so entries never move and very
// large loads never copy the list. The first chunks double from 256 entries up
// to 32768, then every chunk has 32768: a small stream (most loads, and every
// damaged one) does not pay for a large chunk.
template <class T>
class oxStreamObjectList {
public:
    static constexpr uint64_t kChunkShift = 15;
    static constexpr uint64_t kChunkSize = uint64_t(1) << kChunkShift;
    static constexpr uint64_t kChunkMask = kChunkSize - 1;
    static constexpr uint64_t kFirstShift = 8;
    // Chunks 0 .. kSmallChunks-1 hold the first kChunkSize entries.
    static constexpr uint64_t kSmallChunks = kChunkShift - kFirstShift + 1;

    void push_back(const T& value) { emplaceBack(value); }
    void push_back(T&& value) { emplaceBack(std::move(value)); }
    T& operator[](uint64_t index) { return mChunks[chunkOf(index)][offsetIn(index)]; }
    const T& operator[](uint64_t index) const { return mChunks[chunkOf(index)][offsetIn(index)]; }
    uint64_t size() const { return mCount; }
    void clear()
    {
        mChunks.clear();
        mCount = 0;
    }

private:
    // Chunk 0 holds [0, 256), chunk c in 1..7 holds [2^(c+7), 2^(c+8)), and
    // from there each chunk holds 32768 entries.
    static uint64_t chunkOf(uint64_t index)
    {
        if (index >= kChunkSize)
            return kSmallChunks - 1 + (index >> kChunkShift);
        if (index < (uint64_t(1) << kFirstShift))
            return 0;
        return std::bit_width(index) - kFirstShift;
    }
    static uint64_t offsetIn(uint64_t index)
    {
        if (index >= kChunkSize)
            return index & kChunkMask;
        if (index < (uint64_t(1) << kFirstShift))
            return index;
        return index - std::bit_floor(index);
    }
    static uint64_t chunkLength(uint64_t chunk)
    {
        if (chunk == 0)
            return uint64_t(1) << kFirstShift;
        return chunk < kSmallChunks ? uint64_t(1) << (chunk + kFirstShift - 1) : kChunkSize;
    }

    template <class U>
    void emplaceBack(U&& value)
    {
        const uint64_t chunk = chunkOf(mCount);
        if (chunk >= mChunks.size())
            mChunks.push_back(std::make_unique<T[]>(chunkLength(chunk)));
        mChunks[chunk][offsetIn(mCount)] = std::forward<U>(value);
        ++mCount;
    }

    std::vector<std::unique_ptr<T[]>> mChunks;
    uint64_t mCount = 0;
};

} // namespace ox
