#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>

namespace kyd::detail {

// Under AddressSanitizer the database's pools hand every block out of the
// global allocator, so that a use after free is still caught.
#if defined(OX_ADDRESS_SANITIZER)
inline constexpr bool kBlocksFromGlobalAllocator = true;
#else
inline constexpr bool kBlocksFromGlobalAllocator = false;
#endif

// A pool's block size: room for the free-list link, aligned as any scalar.
inline std::size_t roundedBlockSize(std::size_t size)
{
    const std::size_t alignment = alignof(std::max_align_t);
    const std::size_t atLeast = size < sizeof(void*) ? sizeof(void*) : size;
    return (atLeast + alignment - 1) / alignment * alignment;
}

} // namespace kyd::detail
