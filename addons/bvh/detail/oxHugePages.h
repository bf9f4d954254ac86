#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox::detail {

// Reserves storage for n elements and asks for transparent huge pages on it.
// The builders' arrays over millions of items are touched once, page by page:
// where page faults are dear (virtual machines) the first touch of a few
// hundred megabytes costs more than the build itself, and huge pages make
// 512 times fewer of them. Only a request: without huge pages nothing changes.
template <class T>
void reserveHuge(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() >= n)
        return;
    v.reserve(n);
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + n * sizeof(T)) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace ox::detail
