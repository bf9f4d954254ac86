#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ox {

// Append-only list that grows by whole chunks of 32768 entries, so entries
// never move and very large loads never copy the list.
template <class T>
class oxStreamObjectList {
public:
    static constexpr uint64_t kChunkShift = 15;
    static constexpr uint64_t kChunkSize = uint64_t(1) << kChunkShift;
    static constexpr uint64_t kChunkMask = kChunkSize - 1;

    void push_back(const T& value) { emplaceBack(value); }
    void push_back(T&& value) { emplaceBack(std::move(value)); }
    T& operator[](uint64_t index) { return mChunks[index >> kChunkShift][index & kChunkMask]; }
    const T& operator[](uint64_t index) const { return mChunks[index >> kChunkShift][index & kChunkMask]; }
    uint64_t size() const { return mCount; }
    void clear()
    {
        mChunks.clear();
        mCount = 0;
    }

private:
    template <class U>
    void emplaceBack(U&& value)
    {
        if ((mCount >> kChunkShift) >= mChunks.size())
            mChunks.push_back(std::make_unique<T[]>(kChunkSize));
        mChunks[mCount >> kChunkShift][mCount & kChunkMask] = std::forward<U>(value);
        ++mCount;
    }

    std::vector<std::unique_ptr<T[]>> mChunks;
    uint64_t mCount = 0;
};

} // namespace ox
