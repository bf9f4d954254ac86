/*
 * Copies per-object settings from a loaded file onto the engine's scene: render-to-texture values,
 * light shadow values and glow flags. Items refer to scene objects by name, and one whose object
 * is not found is skipped without a message. Geometries and cameras are gathered once before the
 * items are applied, while lights are gathered again for each light item.
 */
#include "rendering/engine/oxOpenGLEngine.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxCoreSettings.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/metadata/oxCommonInterface.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxMaterialStateUtils.h"

#include "system/oxLog.h"
#include "system/oxVariant.h"

#include <vector>

namespace ox {

namespace {

// Namesakes: the first in the walk's pre-order wins.
template <class T>
T* firstNamed(const std::vector<T*>& nodes, const std::string& name)
{
    for (T* node : nodes)
        if (node->GetName() == name)
            return node;
    return nullptr;
}

void applyRenderToTexture(const RTTItem& item, oxGeometry* geometry, const std::vector<oxCameraNode*>& cameras)
{
    // Metadata already on the geometry is updated in place, so whatever else it holds stays; a new
    // object is attached only when there is none.
    auto* common = static_cast<oxCommonInterface*>(geometry->findMetadata(oxCommonInterface::MetadataTypeId));
    if (!common) {
        common = new oxCommonInterface;
        geometry->setMetadata(common);
    }
    common->setRTTFrequency(item.frequency);
    common->setResX(item.resX);
    common->setResY(item.resY);
    // When no camera has the item's name, the metadata keeps the camera it had and
    // render-to-texture is still switched on.
    if (oxCameraNode* camera = firstNamed(cameras, item.cameraName))
        common->setRTTCamera(camera);
    common->setRTT(true);
    geometry->setDirty(0x20, true, false);
}

} // namespace

bool oxOpenGLEngine::loadCoreSettings(const std::string& fileName)
{
    oxPointer<oxObject> loaded;
    // The instance is tested first, so without an IO manager nothing is loaded and the call ends
    // like a failed read, with a warning and false.
    const bool read = oxIoManager::msInstance &&
                      oxIoManager::edit().editMeshManager().loadMesh(loaded, fileName, nullptr, oxVariantMapImpl(),
                                                                     nullptr, nullptr);
    auto* settings = read ? oxStaticCast<oxCoreSettings>(loaded.get()) : nullptr;
    if (!settings) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << "Could not load features";
        return false;
    }
    // True means that the file was read, not that anything was applied: without a scene the
    // settings are dropped.
    if (!mScene)
        return true;

    std::vector<oxGeometry*> geometries;
    oxMeshUtils::GetMeshes(geometries, mScene, false);
    const std::vector<oxCameraNode*> cameras = mScene->getCameraNodes(true);

    for (const RTTItem& item : settings->getRTTItems())
        if (oxGeometry* geometry = firstNamed(geometries, item.objectName))
            applyRenderToTexture(item, geometry, cameras);

    for (const LightItem& item : settings->getLightItems()) {
        std::vector<oxLight*> lights;
        oxMaterialStateUtils::GetAllLights(mScene, lights, false);
        if (oxLight* light = firstNamed(lights, item.lightName)) {
            light->setShadowDegradation(item.shadowDegradation);
            light->setBleedValue(item.bleedValue);
            light->setHighQualityShadow(item.highQualityShadow);
            light->release();
        }
    }

    for (const std::string& name : settings->getGlowingItems())
        if (oxGeometry* geometry = firstNamed(geometries, name))
            if (oxMaterialState* material = geometry->editMaterialState(true))
                material->setGlow(true);
    return true;
}

} // namespace ox
