#include "scenegraph/core/oxSceneGraph.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxTexture.h"
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/core/oxSceneGraphRegistration.h"
#include "scenegraph/nodes/oxDescriptionInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "platform/wm4/Wm4System.h"
#include "system/LibInitCounter.h"

namespace ox {

namespace {

impl::LibInitCounter sInitCounter("scenegraph");

// The drivers the library brings itself. Slot 0 holds the scene-stream
// driver, slot 1 the OBJ driver; the registries do not own them, we do.
constexpr int kMeshDriverSlots = 2;
oxCoreMeshDriver* sMeshDrivers[kMeshDriverSlots] = {nullptr, nullptr};
int sMeshDriverCount = 0;
oxCoreTextDriver* sTextDrivers[1] = {nullptr};
int sTextDriverCount = 0;

} // namespace

impl::LibInitCounter& sceneGraphInitCounter()
{
    return sInitCounter;
}

oxFileStreamMeshDriver* sceneGraphFileStreamMeshDriver()
{
    return static_cast<oxFileStreamMeshDriver*>(sMeshDrivers[0]);
}

oxCoreTextDriver* sceneGraphTextDriver()
{
    return sTextDrivers[0];
}

// Lines marked "Not built yet" are the steps of subsystems that do not
// exist yet; each becomes a one-line call when its class arrives.
void initializeOxSceneGraph()
{
    if (!sInitCounter.incrementInitCounter())
        return;

    oxObject::CreateObjectMutex(); // keeps a mutex made earlier
    oxDescriptionInterface::CreateHashes();
    oxDynamicLoadingResource::CreateLoadPolicies();
    // Not built yet: oxAnnotationInterface::InitDummySubAnnots();

    oxRttiInterface::CreateFactoryMap();
    registerSceneGraphFactories();

    // Not built yet: bounding-volume tree creators (box at index 1, sphere at index 0).

    oxIoManager::createInstance();
    sMeshDrivers[0] = new oxFileStreamMeshDriver;
    sMeshDrivers[1] = nullptr; // Not built yet: new oxObjMeshDriver;
    // The OBJ driver goes first: each slot is appended, the last slot first.
    for (int slot = kMeshDriverSlots - 1; slot >= 0; --slot) {
        oxIoManager::edit().editMeshManager().registerDriver(sMeshDrivers[slot], true);
        ++sMeshDriverCount;
    }
    sTextDrivers[0] = new oxCoreTextDriver;
    oxIoManager::edit().editTextFileManager().registerDriver(sTextDrivers[0], true);
    sTextDriverCount = 1;

    Wm4::System::Initialize();

    // The order gives the resource type bits and handler ids: index buffers 1, vertex buffers 2,
    // images bit 4 and handler 3, mip-mapped images the image bit and handler 4.
    oxIndexBuffer::RegisterRequests();
    oxVertexBuffer::RegisterRequests();
    oxImage::RegisterRequests();
    oxMipMapImage::RegisterRequests();
    oxTexture::RegisterRequests();
    oxCubeTexture::RegisterRequests();
    // Not built yet: oxAutoRotationSystem::Initialize();
}

void terminateOxSceneGraph()
{
    if (!sInitCounter.decrementInitCounter())
        return;

    oxVertexBuffer::UnregisterRequests();
    oxIndexBuffer::UnregisterRequests();
    oxCubeTexture::UnregisterRequests();
    oxTexture::UnregisterRequests();
    oxMipMapImage::UnregisterRequests();
    oxImage::UnregisterRequests();
    oxDynamicLoadingResource::ClearLoadingPolicies();

    for (int slot = 0; slot < sMeshDriverCount && slot < kMeshDriverSlots; ++slot) {
        oxIoManager::edit().editMeshManager().unregisterDriver(sMeshDrivers[slot]);
        delete sMeshDrivers[slot];
        sMeshDrivers[slot] = nullptr;
    }
    sMeshDriverCount = 0;
    for (int slot = 0; slot < sTextDriverCount; ++slot) {
        oxIoManager::edit().editTextFileManager().unregisterDriver(sTextDrivers[slot]);
        delete sTextDrivers[slot];
        sTextDrivers[slot] = nullptr;
    }
    sTextDriverCount = 0;
    oxIoManager::destroyInstance();

    unregisterSceneGraphFactories();
    oxDynamicLoadingResource::ClearLoadPolicies();
    // Not built yet: oxAnnotationInterface::ClearDummySubAnnots();
    // Not built yet: free oxAutoRotationSystem::sGlobalSamples and clear it.
    oxRttiInterface::DestroyFactoryMap();
    Wm4::System::Terminate();
    oxDescriptionInterface::ClearHashes();
    oxObject::DestroyObjectMutex();
}

} // namespace ox
