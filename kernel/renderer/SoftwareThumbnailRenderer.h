#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/renderer/SoftwareHierarchyUpdater.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include <memory>
#include <vector>

namespace ox {
class oxBaseGeometry;
class oxRenderableSpatial;
class oxSoftwareRendererEngine;
} // namespace ox

namespace kyd {

class KydCaptureController;
class oxDMRenderer;

// Draws capture requests with a small software engine of its own (one
// thread, the default pipeline), so that thumbnails never wait for a frame
// of the view. GUI thread only.
class KYD_KERNEL_API SoftwareThumbnailRenderer {
public:
    // Captures are drawn at most this many pixels wide and high.
    static constexpr int kMaxSize = 512;

    SoftwareThumbnailRenderer();
    ~SoftwareThumbnailRenderer();
    SoftwareThumbnailRenderer(const SoftwareThumbnailRenderer&) = delete;
    SoftwareThumbnailRenderer& operator=(const SoftwareThumbnailRenderer&) = delete;

    void setCaptureController(KydCaptureController* controller) { mController = controller; }
    void setRenderer(oxDMRenderer* renderer) { mRenderer = renderer; }

    // Draws the controller's request into its picture (as drawn, not yet
    // cropped): true on success; false, with a null picture, otherwise.
    // Every geometry of the capture has its own states back afterwards.
    bool render();

    // Null before the first render.
    ox::oxSoftwareRendererEngine* getEngine() const { return mEngine.get(); }

private:
    void overrideStates();
    void restoreStates();

    std::unique_ptr<ox::oxSoftwareRendererEngine> mEngine;
    KydCaptureController* mController = nullptr;
    oxDMRenderer* mRenderer = nullptr;
    // The capture's geometries, as the updater reads them.
    std::vector<ox::oxRenderableSpatial*> mGeometries;
    std::vector<ox::oxPointer<ox::oxMaterialState>> mSavedMaterials;
    std::vector<ox::oxPointer<ox::oxTextureState>> mSavedTextures;
    SoftwareHierarchyUpdater mUpdater;
};

} // namespace kyd
