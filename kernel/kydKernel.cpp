#include "kernel/kydKernel.h"

#include "kernel/kydKernelRegistration.h"
#include "kernel/materials/kydMaterialManager.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "system/LibInitCounter.h"

namespace kyd {

namespace {
ox::LibInitCounter sInitCounter("kernel");
} // namespace

ox::LibInitCounter& kernelInitCounter()
{
    return sInitCounter;
}

void kydInitializeKernelLibrary()
{
    if (!sInitCounter.incrementInitCounter())
        return;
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
