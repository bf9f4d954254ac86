/*
 * Connects the walks to the application by looking up its tables, visible space, model root and
 * pools, with null or false where something is absent.
 */
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/nodes/oxNode.h"

#include <algorithm>

namespace kyd::detail {

bool fillFromApplication(const oxDMIApplication* application, WalkContext& context)
{
    const oxDMManager* manager = application ? application->getDMManager() : nullptr;
    const oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    // Tested before the first write, so a failure leaves the context exactly as the caller passed
    // it.
    if (!manager || !renderer)
        return false;
    // The context points into the manager's database without copying, so the tables must stay
    // alive and unchanged while a walk reads them.
    context.instances = &manager->getDatabase().getInstanceDataMap();
    context.components = &manager->getDatabase().getComponentDataMap();
    context.visibleSpace = renderer->getVisibleSpace();
    return true;
}

const ox::oxSpatial* modelRootOf(const oxDMIApplication* application)
{
    const oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    return renderer ? renderer->getModelRoot() : nullptr;
}

ox::ConcurrentPool* globalPool()
{
    return ox::concurrent::GetConcurrentPoolPointer();
}

ox::ConcurrentPool* workerPoolOf(oxDMIApplication* application)
{
    return application ? application->getWorkerThreadPool() : nullptr;
}

} // namespace kyd::detail
