#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include <map>
#include <vector>

namespace ox {
class oxBaseGeometry;
class oxRenderableSpatial;
} // namespace ox

namespace kyd {

class KydCaptureController;
class oxDMRenderer;

// The capture side of the capture pass, as the renderer drives it: the
// states a capture draws with, the geometries' own states while it draws,
// and whether the picture is ready to be taken.
class KYD_KERNEL_API kydCapturePassInterface {
public:
    struct SavedStates {
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
    };

    virtual ~kydCapturePassInterface();
    kydCapturePassInterface(const kydCapturePassInterface&) = delete;
    kydCapturePassInterface& operator=(const kydCapturePassInterface&) = delete;

    // The controller's visible set; empty without controller.
    virtual const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const;
    virtual std::vector<ox::oxRenderableSpatial*>& editVisibleSet();

    void setRenderer(oxDMRenderer* renderer) { mRenderer = renderer; }
    oxDMRenderer* getRenderer() const { return mRenderer; }
    void setCaptureController(KydCaptureController* controller) { mController = controller; }
    KydCaptureController* getCaptureController() const { return mController; }
    // Drawn with a capture that asks for no material of its own.
    void setCaptureMaterial(ox::oxMaterialState* material) { mCaptureMaterial = material; }
    ox::oxMaterialState* getCaptureMaterial() const { return mCaptureMaterial.get(); }

    bool isPictureReady() const { return mPictureReady; }
    void setPictureReady(bool ready) { mPictureReady = ready; }

protected:
    kydCapturePassInterface() = default;

    // Set from the request while it draws, null otherwise.
    ox::oxMaterialState* mRequestedMaterial = nullptr;
    ox::oxTextureState* mRequestedTexture = nullptr;
    oxDMRenderer* mRenderer = nullptr;
    KydCaptureController* mController = nullptr;
    ox::oxPointer<ox::oxMaterialState> mCaptureMaterial;
    std::map<ox::oxBaseGeometry*, SavedStates> mSavedMaterials;
    bool mPictureReady = false;

private:
    std::vector<ox::oxRenderableSpatial*> mNoVisibleSet;
};

} // namespace kyd
