#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/tPickedItem.h"

#include "rendering/batching/oxBatchData.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ox {
class FBODescriptor;
class FrameBufferObject;
class oxBatchRenderContext;
class oxCamera;
class oxCuller;
class oxCutPlane;
class oxRenderableSpatial;
} // namespace ox

namespace kyd {

class oxDMRenderer;

// What the pick draw hands to its per-item callback: the rank of the item
// drawn last and the cut planes every item is tested against.
class oxGLRasterPickingBatchData : public ox::oxBatchData {
public:
    oxGLRasterPickingBatchData(const std::vector<ox::oxCutPlane*>& planes, bool anyEnabled)
        : ox::oxBatchData(BT_PICKING), cutPlanes(planes), anyEnabled(anyEnabled)
    {}

    uint32_t idCounter = 0;
    std::vector<ox::oxCutPlane*> cutPlanes;
    bool anyEnabled = false;
};

// Finds on the GPU what lies under a point of the 3D view. Disabled but for
// the one frame after a request: it draws the candidates around the point,
// each in a flat colour that encodes its rank in the draw list, reads back
// colour, depth and the G-buffer normal in a small window, and leaves the
// hits for the renderer. Ghosted geometry is left out, so that a click goes
// through a ghost to what stands behind it.
class KYD_KERNEL_API oxGLRasterPickingPass : public ox::oxOpenGLPass {
public:
    explicit oxGLRasterPickingPass(oxDMRenderer* renderer);
    ~oxGLRasterPickingPass() override;
    oxGLRasterPickingPass(const oxGLRasterPickingPass&) = delete;
    oxGLRasterPickingPass& operator=(const oxGLRasterPickingPass&) = delete;

    // centre in normalised device coordinates; size a fraction of the view's
    // width and height, (0, 0) for a point. Empties the hits and arms the pass.
    void setPickRegion(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& size);
    // The hits of the last run; a point pick leaves at most one.
    const std::vector<tPickedItem>& getHits() const { return mHits; }

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;

    // The colour an item of rank id is drawn with, and the rank read back
    // from an 8-bit RGBA pixel (red the low byte; alpha is not used, so that
    // blending or a cleared alpha cannot change the rank).
    static Wm4::Vector4<float> EncodeId(uint32_t id);
    static uint32_t DecodeId(const uint8_t* rgba);

    // Along one axis of a view of `size` pixels: the pixels whose centres lie
    // in [from, to] (pixel units from the view's left or bottom edge), or the
    // pixel holding `point` when no centre lies there, within the view. The
    // rasteriser samples pixel centres, so these are the pixels a window
    // covers, and the pixel under the point is always among them. {first,
    // count}; count is at least 1 for a size of at least 1.
    [[nodiscard]] static std::pair<int, int> PixelSpan(float from, float to, float point, int size);

private:
    struct Window {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // The picked point, in pixels of the view.
        float pointX = 0.0f;
        float pointY = 0.0f;
    };
    void collectCutPlanes();
    void buildDrawList();
    void readNormals(const Window& window, std::vector<float>& normals);
    void makeHits(const Window& window, const std::vector<uint8_t>& colours, const std::vector<float>& depths,
                  const std::vector<float>& normals);
    static void PreDraw(ox::oxOpenGLPassRenderingContext* context, ox::oxRenderableSpatial* item,
                        unsigned int& counter, ox::oxBatchData* data);

    oxDMRenderer* mRenderer;
    Wm4::Vector2<float> mCentre{0.0f, 0.0f};
    Wm4::Vector2<float> mSize{0.0f, 0.0f};
    std::vector<tPickedItem> mHits;
    std::vector<ox::oxRenderableSpatial*>* mVisibleSet = nullptr;
    ox::FBODescriptor* mGBuffer = nullptr;
    std::unique_ptr<ox::oxCuller> mCuller;
    ox::oxPointer<ox::oxCamera> mCullCamera;
    std::unique_ptr<ox::oxBatchRenderContext> mDrawList;
    std::vector<ox::oxCutPlane*> mCutPlanes;
    ox::oxPointer<ox::FrameBufferObject> mNormalTarget;
};

} // namespace kyd
