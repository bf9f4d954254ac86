#pragma once

#include <cstdint>
#include <memory>

namespace ox::detail {

// A work buffer of fixed capacity, allocated on first use.
class oxFixedCapacityMemoryBuffer {
public:
    explicit oxFixedCapacityMemoryBuffer(uint64_t capacity) : mCapacity(capacity) {}
    virtual ~oxFixedCapacityMemoryBuffer() = default;

    char* data()
    {
        if (!mData)
            mData = std::make_unique<char[]>(mCapacity);
        return mData.get();
    }
    uint64_t capacity() const { return mCapacity; }
    uint64_t size() const { return mSize; }
    void setSize(uint64_t size) { mSize = size; }

private:
    std::unique_ptr<char[]> mData;
    uint64_t mCapacity;
    uint64_t mSize = 0;
};

// Buffer sizes of the cipher devices: the asked size within 1 KiB and 64 MiB.
inline uint64_t clampBufferSize(uint64_t asked)
{
    constexpr uint64_t kMin = 1024;
    constexpr uint64_t kMax = 64ull * 1024 * 1024;
    return asked < kMin ? kMin : (asked > kMax ? kMax : asked);
}

} // namespace ox::detail
