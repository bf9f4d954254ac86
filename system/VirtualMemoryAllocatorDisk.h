#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>

namespace ox {

// One large block taken straight from virtual memory (whole pages, read and
// write) rather than the heap, and given back whole.
class OX_SYSTEM_API VirtualMemoryAllocatorDisk {
public:
    VirtualMemoryAllocatorDisk() = default;
    // Releases a block still held.
    ~VirtualMemoryAllocatorDisk();
    // The block has one owner: moved, never copied.
    VirtualMemoryAllocatorDisk(const VirtualMemoryAllocatorDisk&) = delete;
    VirtualMemoryAllocatorDisk& operator=(const VirtualMemoryAllocatorDisk&) = delete;
    VirtualMemoryAllocatorDisk(VirtualMemoryAllocatorDisk&& other) noexcept;
    VirtualMemoryAllocatorDisk& operator=(VirtualMemoryAllocatorDisk&& other) noexcept;

    // Releases the block held before, then maps a new one. On refusal prints
    // "Allocation failed :" and answers null, holding nothing.
    [[nodiscard]] void* allocateMemory(uint64_t size);
    void freeMemory();

    bool isAllocated() const { return mAllocated; }

private:
    bool mAllocated = false;
    void* mBlock = nullptr;
    uint64_t mSize = 0;
};

} // namespace ox
