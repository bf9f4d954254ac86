#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/renderer/kydCaptureFunctor.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Frustum3.h"
#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <QtGui/QImage>

#include <cstdint>
#include <vector>

namespace ox {
class oxCamera;
class oxCameraNode;
class oxMaterialState;
class oxRenderableSpatial;
class oxScene;
class oxSpatial;
class oxTextureState;
} // namespace ox

namespace kyd {

class oxDMManager;

// Turns the pending capture request into a camera and a visible set once per
// frame, before the pipeline draws; the capture pass then draws that set off
// screen every frame until the picture is ready. One request at a time: a new
// one replaces the current one, whose picture is never delivered. GUI thread.
class KYD_KERNEL_API KydCaptureController : public ox::oxGenericControllerInterface {
public:
    // What to capture and, once drawn, the picture.
    struct KYD_KERNEL_API Request {
        Request();
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

        // Back to the defaults; releaseStorage also frees the node vector.
        void reset(bool releaseStorage);
        // The scene node of each instance; id 0 and empty slots are skipped,
        // an unknown id is reported by the manager.
        void addInstances(const std::vector<oxDMInstanceId>& instances, const oxDMManager& manager);
        void addSpatials(const std::vector<ox::oxSpatial*>& spatials);
        void addSpatial(ox::oxSpatial* spatial);
        void setMaterial(ox::oxMaterialState* material, ox::oxTextureState* texture);
        void setSizeAndId(int width, int height, uint32_t id);
        void setScene(ox::oxScene* scene, bool blankMaterial, const Wm4::ColorRGBA& background);
        // The box, axes kept, shrunk or grown around the nodes' boxes;
        // unchanged without node.
        void fitBox(Wm4::Box3<float>& box) const;
        // A camera looking at the box from the corner where all its axes are
        // positive, its frustum then narrowed to the nodes' silhouettes; the
        // defaults stay for a box of no extent.
        void frameCamera(const Wm4::Box3<float>& box, const Wm4::Vector3<float>& up);

        ox::oxPointer<ox::oxScene> scene;
        std::vector<ox::oxPointer<ox::oxSpatial>> nodes;
        uint32_t id = 0;
        Wm4::Frustum3<float> frustum;
        Wm4::Vector3<float> location{0.0f, 0.0f, 0.0f};
        Wm4::Vector3<float> direction{0.0f, 1.0f, 0.0f};
        Wm4::Vector3<float> up{0.0f, 0.0f, 1.0f};
        Wm4::Vector3<float> right{1.0f, 0.0f, 0.0f};
        int32_t width = 0;
        int32_t height = 0;
        Wm4::ColorRGBA background{1.0f, 1.0f, 1.0f, 1.0f};
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
        QImage picture;
        bool perspective = true;
        // Drawn with the capture program: materials without their textures.
        bool blankMaterial = true;
    };

    // keepScene: the software engine draws the capture itself and must not
    // be asked for a frame of the view.
    explicit KydCaptureController(bool keepScene);
    ~KydCaptureController() override;
    KydCaptureController(const KydCaptureController&) = delete;
    KydCaptureController& operator=(const KydCaptureController&) = delete;

    void updateController(ox::oxGenericRenderingContext* context) override;
    // Abandons the capture.
    void clearController() override;

    Request& editRequest() { return mRequest; }
    const Request& getRequest() const { return mRequest; }
    ox::oxCameraNode* getCameraNode() const { return mCameraNode.get(); }
    ox::oxCamera* getCamera() const;
    const ox::oxBoundingVolume& getBoundingVolume() const { return mBound; }
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const { return mVisibleSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() { return mVisibleSet; }
    uint32_t getResourceValidationMask() const { return 0; }

    bool isActive() const { return mActive; }
    bool isPending() const { return mPending; }
    bool keepsScene() const { return mKeepScene; }
    void setActive(bool active) { mActive = active; }
    void setPending(bool pending) { mPending = pending; }

private:
    ox::oxPointer<ox::oxCameraNode> mCameraNode;
    ox::oxBoundingVolume mBound;
    std::vector<ox::oxRenderableSpatial*> mVisibleSet;
    Request mRequest;
    kydCaptureFunctor mFunctor;
    bool mPending = false;
    bool mKeepScene = false;
    bool mActive = false;
};

} // namespace kyd
