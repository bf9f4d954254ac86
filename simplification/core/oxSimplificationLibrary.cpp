#include "simplification/core/oxSimplificationLibrary.h"

#include "simplification/core/oxInstanceCounterMetadata.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "system/LibInitCounter.h"

namespace ox {

namespace {
LibInitCounter sInitCounter("simplif");
} // namespace

LibInitCounter& simplificationInitCounter()
{
    return sInitCounter;
}

void initializeOxSimplificationLibrary()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    // The factory goes into the scene graph's table, which must exist first.
    initializeOxSceneGraph();
    (void)oxInstanceCounterMetadata::RegisterFactory();
}

void terminateOxSimplificationLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    (void)oxInstanceCounterMetadata::UnRegisterFactory();
    terminateOxSceneGraph();
}

} // namespace ox
