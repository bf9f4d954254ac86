#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>

#if defined(OX_ADDRESS_SANITIZER) || defined(OX_THREAD_SANITIZER)
#define OX_SMALL_OBJECT_POOL_BYPASSED 1
#endif

namespace ox::detail {

#ifdef OX_SMALL_OBJECT_POOL_BYPASSED
inline constexpr bool kSmallObjectPoolEnabled = false;
#else
inline constexpr bool kSmallObjectPoolEnabled = true;
#endif

// Storage for what a load makes one or more of per part: every scene object
// (through oxObject's own allocation functions), the transforms of placed
// nodes and the world matrices of placed geometries. A loaded model makes
// hundreds of thousands of them at once, and where page faults are dear
// (virtual machines) the first touch of their fresh memory costs more than
// filling them: the pool carves them from blocks on transparent huge pages,
// 512 times fewer faults than the malloc heap's small pages. Freed slots are
// kept for objects of the same size class, never given back to the system.
// Thread-safe. Under the address and thread sanitizers every request goes to
// the global operator new instead, so that their checks still see each
// object.

// size bytes aligned to 16; sizes past the pool's classes come from the
// global operator new. Throws std::bad_alloc.
void* allocateSmallObject(std::size_t size);
// Precondition: object came from allocateSmallObject(size) with this size.
void freeSmallObject(void* object, std::size_t size) noexcept;

} // namespace ox::detail

// The class-scope allocation functions of a pooled type; the size given to
// delete is the size of the dynamic type, the same as was allocated.
#define OX_SMALL_OBJECT_POOLED                                                                                         \
    static void* operator new(std::size_t size) { return ::ox::detail::allocateSmallObject(size); }                   \
    static void operator delete(void* object, std::size_t size) noexcept                                             \
    {                                                                                                                  \
        ::ox::detail::freeSmallObject(object, size);                                                                   \
    }
