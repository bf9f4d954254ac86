/*
 * Provides zero-filled memory from anonymous mappings or calloc and asks for huge pages on the
 * mappings. Blocks carry no record of their size or origin, so the caller must repeat the
 * allocation's arguments when releasing.
 */
#include "system/oxHugePages.h"

#include <cstdlib>

namespace ox {

namespace {

// The mask works because the huge page size is a power of two: 3 MiB becomes 4 MiB, and 2 MiB
// stays as it is.
std::size_t wholeHugePages(std::size_t bytes)
{
    return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

} // namespace

void* mapHugePages(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    // A hint only: without huge pages the mapping works as well.
    (void)::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void* mapHugePagesAligned(std::size_t bytes)
{
    // The upper bound leaves room for both the rounding and the spare huge page, so neither sum
    // can overflow.
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePageBytes)
        return nullptr;
    const std::size_t size = wholeHugePages(bytes);
    // One huge page more than needed: the parts before the first boundary
    // and after the last page go back at once.
    void* block = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    // With a size of 4 MiB and a start at 5 MiB, the mapping ends at 11 MiB; 6 to 10 MiB is kept
    // and 1 MiB is unmapped at either end.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~std::uintptr_t(kHugePageBytes - 1);
    const std::uintptr_t end = start + size + kHugePageBytes;
    if (aligned > start)
        (void)::munmap(block, aligned - start);
    if (end > aligned + size)
        (void)::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    (void)::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmapHugePagesAligned(void* data, std::size_t bytes)
{
    if (data)
        (void)::munmap(data, wholeHugePages(bytes));
}

void* allocateZeroed(std::size_t bytes, std::size_t mapFrom)
{
    if (bytes >= mapFrom)
        return mapHugePages(bytes);
    return std::calloc(1, bytes);
}

void releaseZeroed(void* data, std::size_t bytes, std::size_t mapFrom)
{
    if (!data)
        return;
    // Must decide as allocateZeroed did: another mapFrom could pass a calloc block to munmap or a
    // mapping to free.
    if (bytes >= mapFrom)
        (void)::munmap(data, bytes);
    else
        std::free(data);
}

} // namespace ox
