/*
 * Brings a geometry's vertex and index data into memory on the calling thread and later undoes
 * exactly that. The load notes each buffer's state, whether it had to be fetched and whether that
 * worked; the unload reads the same record to decide what to free and which states to restore.
 * Both do their work under a pause of the resource controller that ends with the scope.
 */
#include "kernel/clip/oxSyncFetch.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxTriangles.h"
#include "scenegraph/requests/oxResourceController.h"

#include "system/oxLog.h"

namespace ox::oxSyncFetch {

namespace {

// Holds the resource controller still for a scope: no worker runs a request
// and the scheduler builds none until it ends.
class ControllerPause {
public:
    // A null controller is allowed and makes the guard do nothing.
    explicit ControllerPause(oxResourceController* controller) : mController(controller)
    {
        if (mController)
            mController->pause();
    }
    ~ControllerPause()
    {
        if (mController)
            mController->resume();
    }
    ControllerPause(const ControllerPause&) = delete;
    ControllerPause& operator=(const ControllerPause&) = delete;

private:
    oxResourceController* mController;
};

// The renderer interface answers success also when the read failed: only the
// data being there counts.
bool LoadNow(oxDynamicLoadingResource* resource)
{
    return oxRendererInterface::LoadCPUData(resource) == oxDynamicLoadingResourceHandler::RC_DONE &&
           resource->isCPUResident();
}

} // namespace

void CheckAndLoadGeometry(const oxTriangles* geometry, ResourceData& data, oxResourceController* controller)
{
    // Cleared before the early return, so that a geometry without buffers answers not readable
    // even with a reused record.
    data.vertexBufferLoadOk = false;
    data.indexBufferLoadOk = false;
    if (!geometry || !geometry->getVertexBuffer() || !geometry->getIndexBuffer())
        return;
    oxVertexBuffer* vertices = geometry->getVertexBuffer();
    oxIndexBuffer* indices = geometry->getIndexBuffer();
    ControllerPause pause(controller);
    // The states must be read before the buffers are set to uncontrolled, or the unload would have
    // nothing to restore.
    data.vertexBufferState = vertices->getResourceState();
    data.indexBufferState = indices->getResourceState();
    vertices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    indices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    data.vertexBufferLoadOk = true;
    data.indexBufferLoadOk = true;
    // Data already in memory counts as loaded but not as fetched, which is what makes the unload
    // leave it alone.
    data.vertexBufferFetched = !vertices->isCPUResident();
    data.indexBufferFetched = !indices->isCPUResident();
    if (data.vertexBufferFetched)
        data.vertexBufferLoadOk = LoadNow(vertices);
    // Tried even when the vertex load failed, so that the warning can name all the data that is
    // missing.
    if (data.indexBufferFetched)
        data.indexBufferLoadOk = LoadNow(indices);
    if (!data.vertexBufferLoadOk || !data.indexBufferLoadOk)
        oxLogObject(oxLogType::WARNING, "", oxLog::msInstance, nullptr)
            << "Could not load the triangles of geometry " << geometry->GetName() << " ("
            << (data.vertexBufferLoadOk ? "index" : data.indexBufferLoadOk ? "vertex" : "vertex and index")
            << " data missing)";
}

void CheckAndUnloadGeometry(const oxTriangles* geometry, const ResourceData& data, oxResourceController* controller)
{
    if (!geometry || !geometry->getVertexBuffer() || !geometry->getIndexBuffer())
        return;
    oxVertexBuffer* vertices = geometry->getVertexBuffer();
    oxIndexBuffer* indices = geometry->getIndexBuffer();
    ControllerPause pause(controller);
    // A buffer whose load failed is not freed, but its state below is restored all the same. The
    // record must therefore come from a load of this geometry.
    if (data.vertexBufferFetched && data.vertexBufferLoadOk)
        oxRendererInterface::DeleteCPUData(vertices, false);
    if (data.indexBufferFetched && data.indexBufferLoadOk)
        oxRendererInterface::DeleteCPUData(indices, false);
    vertices->setResourceState(oxDynamicLoadingResource::DynamicResourceState(data.vertexBufferState));
    indices->setResourceState(oxDynamicLoadingResource::DynamicResourceState(data.indexBufferState));
}

} // namespace ox::oxSyncFetch
