#pragma once

#include "system/oxHugePages.h"
#include "system/oxSystemApi.h"

#include <cstddef>
#include <vector>

namespace ox {

// Writes one byte of every page of [data, data + bytes) on every core. Fresh
// memory costs a page fault and the kernel's clearing of the page at its
// first touch; a serial fill of a large new array pays all of them on one
// thread, where they cost more than the fill itself. The bytes written are
// zero and the range must hold no live object.
OX_SYSTEM_API void touchPagesInParallel(void* data, std::size_t bytes);

// Reserves storage for n elements of v on huge pages where they can be had,
// and touches the pages past its current size on every core: the resize or
// serial fill that follows then writes to memory already in place.
template <class T, class Allocator>
void reserveHugeTouched(std::vector<T, Allocator>& v, std::size_t n)
{
    if (v.capacity() >= n)
        return;
    reserveHuge(v, n);
    touchPagesInParallel(v.data() + v.size(), (n - v.size()) * sizeof(T));
}

} // namespace ox
