#pragma once

#include "kernel/kydKernelApi.h"

namespace ox {
class LibInitCounter;
}

namespace kyd {

// Counted start-up and shut-down of the kernel library, after the scene
// graph's: the first initialise makes the kernel's stream types known to the
// scene graph and sets the process's allocator up for heaps of millions of
// small records on every thread; the last terminate removes the types again
// (the allocator keeps its setting). Not locked: call the pair from one
// thread.
KYD_KERNEL_API void kydInitializeKernelLibrary();
KYD_KERNEL_API void kydTerminateKernelLibrary();

// The library's start-up counter, named "kernel".
KYD_KERNEL_API ox::LibInitCounter& kernelInitCounter();

} // namespace kyd
