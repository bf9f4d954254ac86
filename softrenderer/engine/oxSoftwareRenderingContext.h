#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector4.h"

namespace sr {
class srColorBuffer;
class srDrawBuffer;
class srSceneHierarchy;
class srSceneHierarchyUpdaterInterface;
} // namespace sr

namespace ox {

class oxCamera;
class oxEngineInterface;
class oxScene;

// The state every software pass of a frame works on: buffers, flattened
// scenes and their updater, camera, clip planes, the jitter and refinement
// counters of progressive frames, the thread count and the change flags. All
// members are public; the engine and the passes read and write them.
class OX_SOFTWARERENDERER_API oxSoftwareRenderingContext : public oxGenericRenderingContext {
public:
    explicit oxSoftwareRenderingContext(oxEngineInterface* engine);
    ~oxSoftwareRenderingContext() override;
    oxSoftwareRenderingContext(const oxSoftwareRenderingContext&) = delete;
    oxSoftwareRenderingContext& operator=(const oxSoftwareRenderingContext&) = delete;

    const oxCamera* camera = nullptr;
    oxScene* scene = nullptr;
    // Not owned.
    sr::srSceneHierarchy* sceneHierarchy = nullptr;
    sr::srSceneHierarchy* ghostSceneHierarchy = nullptr;
    sr::srSceneHierarchyUpdaterInterface* hierarchyUpdater = nullptr;
    // Owned.
    sr::srDrawBuffer* drawBuffer = nullptr;
    sr::srDrawBuffer* ghostDrawBuffer = nullptr;
    sr::srColorBuffer* frameBuffer = nullptr;
    sr::srColorBuffer* accumulationBuffer = nullptr;
    Wm4::ColorRGBA backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    const Wm4::Vector4<float>* clipPlanes = nullptr;
    const unsigned* clipPlaneIds = nullptr;
    const unsigned* clipPlaneGroupSizes = nullptr;
    unsigned clipPlaneCount = 0;
    unsigned clipPlaneGroupCount = 0;
    Wm4::Vector2<float> subPixelOffset{0.0f, 0.0f};
    unsigned frameIndex = 0;
    unsigned frameCount = 25;
    unsigned coreNumber = 8;
    bool sceneChanged = false;
    bool lightsChanged = false;
    bool cutPlanesChanged = false;
    bool accumulate = true;
};

} // namespace ox
