#include "rendering/oxRendering.h"

#include "rendering/oxRenderingRegistration.h"
#include "rendering/streaming/oxGPURequestBuilders.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "system/LibInitCounter.h"

namespace ox {

namespace {
LibInitCounter sInitCounter("rendering");
} // namespace

LibInitCounter& renderingInitCounter()
{
    return sInitCounter;
}

void initializeOxRendering()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    // The factories and request builders live in the scene graph's
    // registries: they must exist before anything is put into them.
    initializeOxSceneGraph();
    registerRenderingFactories();
    // False only tells that another start-up of this process registered them
    // already; the scene graph keeps them until it stops.
    (void)registerGPURequestBuilders();
}

void terminateOxRendering()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    unregisterRenderingFactories();
    // The request builders have no removal of their own: they go with the
    // scene graph's registry when its last client stops.
    terminateOxSceneGraph();
}

} // namespace ox
