#pragma once

#include "meshlib/dualoctree/oxOctreeKeys.h"
#include "meshlib/oxMeshLibApi.h"
#include "system/oxHugePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ox {

namespace detail {

// Zeroed bucket arrays. A large one is mapped directly and asked for huge
// pages: the dual octree's 16M buckets are written at random places, and
// with small pages each first touch costs a fault (two when it reads first)
// and every lookup a likely TLB miss.
constexpr std::size_t kMappedBucketBytes = std::size_t(4) << 20;

inline void* allocateZeroedBuckets(std::size_t bytes)
{
    return allocateZeroed(bytes, kMappedBucketBytes);
}

inline void releaseBuckets(void* p, std::size_t bytes)
{
    releaseZeroed(p, bytes, kMappedBucketBytes);
}

} // namespace detail

// Byte-wise multiplicative hash with xor-shift mixing. The bit pattern is part
// of the contract: tables built by one build are walked in bucket order by
// another, and that order decides the output vertex numbering of the mesher.
struct OX_MESHLIB_API tHashBytes {
    static std::uint32_t byteValue(std::uint8_t b) { return 0xBADFACE1u + std::uint32_t(b) * 0xDEADBEEFu; }
    static std::uint32_t mix(std::uint32_t h, std::uint8_t b)
    {
        const std::uint32_t t = byteValue(b);
        return h ^ t ^ ((h ^ (t >> 8)) >> 5);
    }
    static std::uint32_t open(std::uint32_t h, std::uint8_t b)
    {
        const std::uint32_t t = byteValue(b);
        return h ^ t ^ (t >> 13);
    }
    static std::uint32_t finish(std::uint32_t h) { return h ^ (h >> 5); }
    // Mixing steps over n bytes, one finish.
    static std::uint32_t mixed(const void* data, std::size_t n)
    {
        std::uint8_t bytes[16];
        std::memcpy(bytes, data, n);
        std::uint32_t h = 0;
        for (std::size_t i = 0; i < n; ++i)
            h = mix(h, bytes[i]);
        return finish(h);
    }
    // Groups of four bytes, each opened, mixed and finished, h carried over.
    static std::uint32_t grouped(const void* data, std::size_t n)
    {
        std::uint8_t bytes[16];
        std::memcpy(bytes, data, n);
        std::uint32_t h = 0;
        for (std::size_t g = 0; g + 4 <= n; g += 4) {
            h = open(h, bytes[g]);
            for (std::size_t i = 1; i < 4; ++i)
                h = mix(h, bytes[g + i]);
            h = finish(h);
        }
        return h;
    }
};

template <class K>
struct tDefaultHash;

template <>
struct tDefaultHash<unsigned int> {
    static std::uint32_t hash(unsigned int key) { return tHashBytes::mixed(&key, sizeof key); }
    static std::uint32_t hash(unsigned int key, std::size_t n) { return std::uint32_t(std::size_t(hash(key)) % n); }
};

template <>
struct tDefaultHash<tVertexKey> {
    static std::uint32_t hash(const tVertexKey& key)
    {
        const std::uint16_t fields[4] = {key.x, key.y, key.z, key.level};
        return tHashBytes::mixed(fields, sizeof fields);
    }
    static std::uint32_t hash(const tVertexKey& key, std::size_t n)
    {
        return std::uint32_t(std::size_t(hash(key)) % n);
    }
};

template <>
struct tDefaultHash<tEdgeKey> {
    static std::uint32_t hash(const tEdgeKey& key)
    {
        const std::uint64_t values[2] = {key.first, key.second};
        return tHashBytes::grouped(values, sizeof values);
    }
    static std::uint32_t hash(const tEdgeKey& key, std::size_t n) { return std::uint32_t(std::size_t(hash(key)) % n); }
};

// Separately chained hash table whose bucket count is fixed at construction:
// it never grows nor rehashes, so the caller sizes it from a known bound.
// Chains keep insertion order; nodes never move, so a pointer to a stored
// value stays valid for the table's life (the mesher keys edges by them).
template <class K, class V, class H = tDefaultHash<K>>
class oxHashTbl {
public:
    struct tData {
        K key;
        V value;
        tData* next;
    };

    template <class Table, class Node, class Value>
    class tIterator {
    public:
        tIterator() = default;
        tIterator(Table* table, std::size_t bucket, Node* node) : mTable(table), mBucket(bucket), mNode(node) {}
        Node* node() const { return mNode; }
        std::size_t bucket() const { return mBucket; }
        const K& key() const { return mNode->key; }
        Value& value() const { return mNode->value; }
        Node& operator*() const { return *mNode; }
        Node* operator->() const { return mNode; }
        tIterator& operator++()
        {
            if (mNode)
                mNode = mNode->next;
            while (!mNode && mBucket + 1 < mTable->mBucketCount) {
                ++mBucket;
                mNode = mTable->mBuckets[mBucket];
            }
            return *this;
        }
        bool operator==(const tIterator& o) const { return mBucket == o.mBucket && mNode == o.mNode; }
        bool operator!=(const tIterator& o) const { return !(*this == o); }

    private:
        Table* mTable = nullptr;
        std::size_t mBucket = 0;
        Node* mNode = nullptr;
    };
    using iterator = tIterator<oxHashTbl, tData, V>;
    using const_iterator = tIterator<const oxHashTbl, const tData, const V>;

    // n + 1 buckets; the largest size_t makes none. The buckets come zeroed
    // from the system, not filled here: the dual octree's 128 MiB of them
    // cost only the pages its keys reach.
    explicit oxHashTbl(std::size_t n)
    {
        if (n == std::numeric_limits<std::size_t>::max())
            return;
        if (n + 1 > std::numeric_limits<std::size_t>::max() / sizeof(tData*))
            throw std::bad_alloc();
        mBuckets.reset(static_cast<tData**>(detail::allocateZeroedBuckets((n + 1) * sizeof(tData*))));
        if (!mBuckets)
            throw std::bad_alloc();
        mBucketCount = n + 1;
        mBuckets.get_deleter().bytes = mBucketCount * sizeof(tData*);
    }
    ~oxHashTbl() { clear(); }

    // Two tables owning the same nodes would both release them.
    oxHashTbl(const oxHashTbl&) = delete;
    oxHashTbl& operator=(const oxHashTbl&) = delete;
    oxHashTbl(oxHashTbl&& other) noexcept
        : mBuckets(std::move(other.mBuckets)),
          mBucketCount(other.mBucketCount),
          mUsed(std::move(other.mUsed)),
          mCount(other.mCount),
          mBlocks(std::move(other.mBlocks)),
          mBlockUsed(std::exchange(other.mBlockUsed, 0)),
          mBlockSize(std::exchange(other.mBlockSize, 0))
    {
        other.mBlocks.clear();
        other.mBucketCount = 0;
        other.mUsed.clear();
        other.mCount = 0;
    }
    oxHashTbl& operator=(oxHashTbl&& other) noexcept
    {
        if (this != &other) {
            clear();
            mBuckets = std::move(other.mBuckets);
            mBucketCount = other.mBucketCount;
            mUsed = std::move(other.mUsed);
            mCount = other.mCount;
            mBlocks = std::move(other.mBlocks);
            other.mBlocks.clear();
            mBlockUsed = std::exchange(other.mBlockUsed, 0);
            mBlockSize = std::exchange(other.mBlockSize, 0);
            other.mBucketCount = 0;
            other.mUsed.clear();
            other.mCount = 0;
        }
        return *this;
    }

    iterator find(const K& key) { return findIn<iterator>(this, key); }
    const_iterator find(const K& key) const { return findIn<const_iterator>(this, key); }

    // Overwrites the value of an equal key in place, else appends a node at
    // the tail of the key's chain. The address returned stays valid.
    V* set(const K& key, const V& value)
    {
        if (mBucketCount == 0)
            return nullptr;
        const std::size_t b = bucketOf(key);
        tData** link = &mBuckets[b];
        if (!*link)
            mUsed.push_back(b);
        while (*link) {
            if ((*link)->key == key) {
                (*link)->value = value;
                return &(*link)->value;
            }
            link = &(*link)->next;
        }
        *link = ::new (allocateNode()) tData{key, value, nullptr};
        ++mCount;
        return &(*link)->value;
    }

    iterator begin() { return beginIn<iterator>(this); }
    const_iterator begin() const { return beginIn<const_iterator>(this); }
    iterator end() { return iterator(this, lastBucket(), nullptr); }
    const_iterator end() const { return const_iterator(this, lastBucket(), nullptr); }

    unsigned getNoElements() const { return mCount; }
    std::size_t getNoBuckets() const { return mBucketCount; }

private:
    template <class, class, class>
    friend class tIterator;

    std::size_t lastBucket() const { return mBucketCount == 0 ? 0 : mBucketCount - 1; }
    std::size_t bucketOf(const K& key) const { return std::size_t(H::hash(key)) % mBucketCount; }

    template <class It, class Self>
    static It findIn(Self* self, const K& key)
    {
        if (self->mBucketCount == 0)
            return It(self, 0, nullptr);
        const std::size_t b = self->bucketOf(key);
        for (auto* node = self->mBuckets[b]; node; node = node->next)
            if (node->key == key)
                return It(self, b, node);
        return It(self, self->lastBucket(), nullptr);
    }
    template <class It, class Self>
    static It beginIn(Self* self)
    {
        for (std::size_t b = 0; b < self->mBucketCount; ++b)
            if (self->mBuckets[b])
                return It(self, b, self->mBuckets[b]);
        return It(self, self->lastBucket(), nullptr);
    }

    // Nodes come from blocks of growing size, never freed one by one: a
    // table fills once and is dropped whole, and one allocation per node cost
    // the mesher more in the allocator than in its lookups.
    static constexpr std::size_t kFirstBlockNodes = 64;
    static constexpr std::size_t kLargestBlockNodes = 65536;

    tData* allocateNode()
    {
        if (mBlocks.empty() || mBlockUsed == mBlockSize) {
            mBlockSize = mBlocks.empty() ? kFirstBlockNodes : std::min(2 * mBlockSize, kLargestBlockNodes);
            mBlocks.reserve(mBlocks.size() + 1);
            mBlocks.push_back(
                static_cast<tData*>(::operator new(mBlockSize * sizeof(tData), std::align_val_t(alignof(tData)))));
            mBlockUsed = 0;
        }
        return mBlocks.back() + mBlockUsed++;
    }

    void clear()
    {
        // Only the buckets that ever took a node: walking all 16M of the
        // vertex table would touch every page the keys never reached.
        if constexpr (!std::is_trivially_destructible_v<tData>) {
            for (const std::size_t b : mUsed) {
                for (tData* node = mBuckets[b]; node;) {
                    tData* next = node->next;
                    std::destroy_at(node);
                    node = next;
                }
            }
        }
        for (tData* block : mBlocks)
            ::operator delete(block, std::align_val_t(alignof(tData)));
        mBlocks.clear();
        mBlockUsed = 0;
        mBlockSize = 0;
        mUsed.clear();
        mBuckets.reset();
        mBucketCount = 0;
        mCount = 0;
    }

    struct tFree {
        std::size_t bytes = 0;
        void operator()(tData** buckets) const { detail::releaseBuckets(buckets, bytes); }
    };

    std::unique_ptr<tData*[], tFree> mBuckets;
    std::size_t mBucketCount = 0;
    // Buckets in the order their chains were started, for the release.
    std::vector<std::size_t> mUsed;
    unsigned mCount = 0;
    // The node blocks, the last one filled up to mBlockUsed of mBlockSize.
    std::vector<tData*> mBlocks;
    std::size_t mBlockUsed = 0;
    std::size_t mBlockSize = 0;
};

} // namespace ox
