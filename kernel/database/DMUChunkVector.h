#pragma once

#include "system/oxAssert.h"
#include "system/oxSystemApi.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kyd {

// Element types whose default state is all zero bytes say so here (true).
// Their chunks come straight from zero pages that the system maps only when
// a record is first written, so a table costs memory for the records in use,
// not for its whole chunk: a model of ten thousand instances would otherwise
// make tens of megabytes of empty slots resident.
template <class T>
struct ChunkZeroDefault : std::false_type {};

// A null owning pointer is zero bytes.
template <class T>
struct ChunkZeroDefault<std::unique_ptr<T>> : std::true_type {};

namespace detail {

// Chunk storage in anonymous mappings. Default-constructing an element is
// left to the zero page when its type is zero by default.
template <class T>
struct ChunkAllocator {
    using value_type = T;

    ChunkAllocator() = default;
    template <class U>
    ChunkAllocator(const ChunkAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count == 0)
            return nullptr;
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void* mapped = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(mapped);
    }
    void deallocate(T* elements, std::size_t count) noexcept
    {
        if (elements)
            (void)::munmap(elements, count * sizeof(T));
    }

    template <class U, class... Args>
    void construct(U* element, Args&&... args)
    {
        if constexpr (sizeof...(Args) != 0 || !ChunkZeroDefault<U>::value)
            ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const ChunkAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const ChunkAllocator<U>&) const noexcept
    {
        return false;
    }
};

} // namespace detail

// A table indexed directly by id, made of equal chunks of 262144 elements
// that are never moved once created: a reference to an element stays valid
// until the table is cleared or destroyed (component records keep pointers
// to instance records). Lookup is a shift, a mask and two indirections.
// Index 0 exists but holds no record, since id 0 means none.
template <class T>
class DMUChunkVector {
public:
    using Chunk = std::vector<T, detail::ChunkAllocator<T>>;

    // Chunks that address every 32-bit id; no table grows past them.
    static constexpr uint64_t kMaxChunks = (uint64_t(1) << 32) >> 18;

    DMUChunkVector() = default;
    DMUChunkVector(const DMUChunkVector&) = delete;
    DMUChunkVector& operator=(const DMUChunkVector&) = delete;
    virtual ~DMUChunkVector() { clear(); }

    // Appends count chunks of default-constructed elements. False, with the
    // chunks added before kept, when memory runs out or the table would pass
    // its limit.
    [[nodiscard]] bool addChunks(uint64_t count)
    {
        if (count > chunkLimit() || mChunks.size() + count > chunkLimit())
            return false;
        try {
            mChunks.reserve(mChunks.size() + count);
            for (uint64_t i = 0; i < count; ++i) {
                std::unique_ptr<Chunk> chunk = takeSpareChunk();
                mChunks.push_back(chunk ? std::move(chunk) : std::make_unique<Chunk>(mChunkSize));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Grows the table until index is inside it; false when it cannot grow.
    // Counted in 64 bits: index 2^32 - 1 must not wrap to an empty need.
    [[nodiscard]] bool makeAddressable(uint64_t index)
    {
        const uint64_t end = index + 1;
        const uint64_t needed = (end >> mChunkShift) + ((end & (mChunkSize - 1)) != 0 ? 1 : 0);
        return needed <= mChunks.size() || addChunks(needed - mChunks.size());
    }

    // Up to kMaxSpareChunks chunks are kept, reset to default elements, for
    // the next table of this element type (see takeSpareChunk).
    void clear()
    {
        for (std::unique_ptr<Chunk>& chunk : mChunks)
            keepSpareChunk(std::move(chunk));
        mChunks.clear();
    }

    uint64_t size() const { return uint64_t(mChunks.size()) * mChunkSize; }

    // Exchanges the chunks, chunk size included; no element moves.
    void swap(DMUChunkVector& other) noexcept
    {
        mChunks.swap(other.mChunks);
        std::swap(mChunkSize, other.mChunkSize);
        std::swap(mChunkShift, other.mChunkShift);
    }

    // Unchecked in release builds: callers test the id or make it addressable first.
    T& operator[](uint64_t index)
    {
        OX_ASSERT(index < size());
        return (*mChunks[index >> mChunkShift])[index & (mChunkSize - 1)];
    }
    const T& operator[](uint64_t index) const
    {
        OX_ASSERT(index < size());
        return (*mChunks[index >> mChunkShift])[index & (mChunkSize - 1)];
    }

    // For walks over a whole table chunk by chunk.
    const std::vector<std::unique_ptr<Chunk>>& chunks() const { return mChunks; }
    uint32_t chunkSize() const { return mChunkSize; }
    uint32_t chunkShift() const { return mChunkShift; }

    // Chunks any table of this element type may hold. Only tests lower it, to
    // get a table that cannot grow without exhausting the machine's memory.
    static uint64_t& chunkLimit()
    {
        static uint64_t limit = kMaxChunks;
        return limit;
    }

    // Chunks kept by cleared tables of this element type, per process (and
    // per shared library that instantiates the table).
    static constexpr size_t kMaxSpareChunks = 8;

private:
    // A model that is cleared and loaded again would otherwise touch fresh
    // pages for every record, which on a virtual machine costs more than
    // filling them.
    struct Spares {
        std::mutex mutex;
        std::vector<std::unique_ptr<Chunk>> chunks;
    };
    static Spares& spares()
    {
        // Never destroyed: tables of static objects may be cleared after it.
        static Spares* const instance = new Spares;
        return *instance;
    }
    std::unique_ptr<Chunk> takeSpareChunk()
    {
        Spares& kept = spares();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.chunks.empty())
            return nullptr;
        std::unique_ptr<Chunk> chunk = std::move(kept.chunks.back());
        kept.chunks.pop_back();
        return chunk;
    }
    void keepSpareChunk(std::unique_ptr<Chunk> chunk)
    {
#if defined(OX_ADDRESS_SANITIZER)
        // Fresh chunks every time, so that a record used after its table was
        // cleared is still caught.
        return;
#endif
        if (!chunk || chunk->size() != mChunkSize)
            return;
        {
            Spares& kept = spares();
            const std::lock_guard<std::mutex> lock(kept.mutex);
            if (kept.chunks.size() >= kMaxSpareChunks)
                return;
        }
        // Reset outside the lock: the elements' destructors may clear tables of their own.
        for (T& element : *chunk)
            element = T();
        Spares& kept = spares();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.chunks.size() < kMaxSpareChunks)
            kept.chunks.push_back(std::move(chunk));
    }

    std::vector<std::unique_ptr<Chunk>> mChunks;
    uint32_t mChunkSize = 262144;
    uint32_t mChunkShift = 18;
};

// The check every database query makes before it touches a record: not 0,
// inside the table, and the slot holds a live record.
template <class T>
bool isUsedSlot(const DMUChunkVector<T>& table, uint32_t id)
{
    return id != 0 && id < table.size() && table[id].used;
}

} // namespace kyd
