#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/bounds/oxBoxBVTree.h"
#include "scenegraph/bounds/oxSphereBVTree.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxTexture.h"
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/core/oxSceneGraphRegistration.h"
#include "scenegraph/nodes/oxDescriptionInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "platform/wm4/Wm4System.h"
#include "system/LibInitCounter.h"

#include <memory>
#include <vector>

namespace ox {

namespace {

LibInitCounter sInitCounter("scenegraph");

// The drivers the library brings itself, the scene-stream driver first; the
// registries do not own them, we do.
std::vector<std::unique_ptr<oxCoreMeshDriver>> sMeshDrivers;
std::unique_ptr<oxCoreTextDriver> sTextDriver;

} // namespace

LibInitCounter& sceneGraphInitCounter()
{
    return sInitCounter;
}

oxFileStreamMeshDriver* sceneGraphFileStreamMeshDriver()
{
    return sMeshDrivers.empty() ? nullptr : static_cast<oxFileStreamMeshDriver*>(sMeshDrivers.front().get());
}

oxObjMeshDriver* sceneGraphObjMeshDriver()
{
    return sMeshDrivers.size() < 2 ? nullptr : static_cast<oxObjMeshDriver*>(sMeshDrivers[1].get());
}

oxCoreTextDriver* sceneGraphTextDriver()
{
    return sTextDriver.get();
}

// Only what exists is started here: the classes not built yet are listed in
// the registration table alone, and their start-up steps take their place in
// this order when they arrive.
void initializeOxSceneGraph()
{
    if (!sInitCounter.incrementInitCounter())
        return;

    oxObject::CreateObjectMutex(); // keeps a mutex made earlier
    oxDescriptionInterface::CreateHashes();
    oxDynamicLoadingResource::CreateLoadPolicies();

    oxRttiInterface::CreateFactoryMap();
    registerSceneGraphFactories();

    oxIoManager::createInstance();
    sMeshDrivers.push_back(std::make_unique<oxFileStreamMeshDriver>());
    sMeshDrivers.push_back(std::make_unique<oxObjMeshDriver>());
    // Each driver is appended, the last one first: a driver added after the
    // scene-stream driver is asked before it.
    for (auto driver = sMeshDrivers.rbegin(); driver != sMeshDrivers.rend(); ++driver)
        oxIoManager::edit().editMeshManager().registerDriver(driver->get(), true);
    sTextDriver = std::make_unique<oxCoreTextDriver>();
    oxIoManager::edit().editTextFileManager().registerDriver(sTextDriver.get(), true);

    Wm4::System::Initialize();
    oxBoxBVTree::RegisterInitialize();
    oxSphereBVTree::RegisterInitialize();
    oxAutoRotationSystem::Initialize();

    // The order gives the resource type bits and handler ids: index buffers 1, vertex buffers 2,
    // images bit 4 and handler 3, mip-mapped images the image bit and handler 4.
    oxIndexBuffer::RegisterRequests();
    oxVertexBuffer::RegisterRequests();
    oxImage::RegisterRequests();
    oxMipMapImage::RegisterRequests();
    oxTexture::RegisterRequests();
    oxCubeTexture::RegisterRequests();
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

    for (const auto& driver : sMeshDrivers)
        oxIoManager::edit().editMeshManager().unregisterDriver(driver.get());
    sMeshDrivers.clear();
    if (sTextDriver) {
        oxIoManager::edit().editTextFileManager().unregisterDriver(sTextDriver.get());
        sTextDriver.reset();
    }
    oxIoManager::destroyInstance();

    unregisterSceneGraphFactories();
    oxDynamicLoadingResource::ClearLoadPolicies();
    oxRttiInterface::DestroyFactoryMap();
    Wm4::System::Terminate();
    oxDescriptionInterface::ClearHashes();
    oxObject::DestroyObjectMutex();
}

} // namespace ox
