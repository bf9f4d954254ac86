// The page allocator over anonymous private mappings.
#include "system/VirtualMemoryAllocatorDisk.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <cstdio>
#include <utility>

namespace ox {

namespace {

// Committed pages must be backed by memory or swap, whatever the overcommit
// policy lets mmap grant: a larger block can never be touched whole, and the
// out-of-memory killer, not a null answer, would tell the caller.
bool fitsInMemoryAndSwap(uint64_t size)
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return true; // no figure to refuse with: the mapping decides
    const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return size / unit <= uint64_t(info.totalram) + uint64_t(info.totalswap);
}

} // namespace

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
    // No MAP_NORESERVE: the pages are accounted as committed, so the system's
    // overcommit rules refuse a block it could not back.
    void* block =
        size == 0 || !fitsInMemoryAndSwap(size)
            ? MAP_FAILED
            : ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
