#include "kernel/kydKernel.h"

#include "kernel/kydKernelRegistration.h"
#include "kernel/materials/kydMaterialManager.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "system/LibInitCounter.h"
#include "system/oxSystemApi.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kyd {

namespace {
ox::LibInitCounter sInitCounter("kernel");

// A document or a model builds millions of small records, mostly on the
// document handler's and the load thread's own threads. glibc gives such a
// thread a heap of its own that it grows a page at a time and hands back as
// soon as its top is free, so a document loaded there took three to five
// times as long as on the main thread. Growing and trimming every heap with
// 64 MiB to spare removes most of that. Setting the pad also stops glibc
// from raising its mmap threshold as large blocks are freed, so the
// threshold is set to where that raising ends: blocks below 32 MiB come from
// the heaps as they would in a program that has run for a while.
constexpr int kHeapPad = 64 << 20;
constexpr int kMmapThreshold = 32 << 20;

void tuneAllocator()
{
#if defined(__GLIBC__) && !defined(OX_ADDRESS_SANITIZER) && !defined(OX_THREAD_SANITIZER)
    ::mallopt(M_TOP_PAD, kHeapPad);
    ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
#endif
}
} // namespace

ox::LibInitCounter& kernelInitCounter()
{
    return sInitCounter;
}

void kydInitializeKernelLibrary()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    tuneAllocator();
    // The factories live in the scene graph's registry: it must exist first.
    ox::initializeOxSceneGraph();
    registerKernelFactories();
}

void kydTerminateKernelLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    kydMaterialManager::ClearMaterialTypeNames();
    unregisterKernelFactories();
    ox::terminateOxSceneGraph();
}

} // namespace kyd
