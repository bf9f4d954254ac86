// The page allocator over anonymous private mappings.
#include "system/VirtualMemoryAllocatorDisk.h"

#include <sys/mman.h>

#include <cstdio>
#include <utility>

namespace ox {

VirtualMemoryAllocatorDisk::~VirtualMemoryAllocatorDisk()
{
    freeMemory();
}

VirtualMemoryAllocatorDisk::VirtualMemoryAllocatorDisk(VirtualMemoryAllocatorDisk&& other) noexcept
    : mAllocated(std::exchange(other.mAllocated, false)),
      mBlock(std::exchange(other.mBlock, nullptr)),
      mSize(std::exchange(other.mSize, 0))
{}

VirtualMemoryAllocatorDisk& VirtualMemoryAllocatorDisk::operator=(VirtualMemoryAllocatorDisk&& other) noexcept
{
    if (this != &other) {
        freeMemory();
        mAllocated = std::exchange(other.mAllocated, false);
        mBlock = std::exchange(other.mBlock, nullptr);
        mSize = std::exchange(other.mSize, 0);
    }
    return *this;
}

void* VirtualMemoryAllocatorDisk::allocateMemory(uint64_t size)
{
    // Forgetting the first block would leak it for the life of the process.
    freeMemory();
    void* block = size == 0 ? MAP_FAILED
                            : ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) {
        std::fputs("Allocation failed :", stdout);
        std::fflush(stdout);
        return nullptr;
    }
    mBlock = block;
    mSize = size;
    mAllocated = true;
    return block;
}

void VirtualMemoryAllocatorDisk::freeMemory()
{
    if (!mAllocated)
        return;
    mAllocated = false;
    ::munmap(mBlock, static_cast<size_t>(mSize));
    mBlock = nullptr;
    mSize = 0;
}

} // namespace ox
