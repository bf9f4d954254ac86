#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/passes/kydHighlightRegion.h"
#include "kernel/passes/kydKeptView.h"

#include "rendering/passes/oxOpenGLPass.h"

#include "rendering/device/oxSurfaceRectangle.h"

#include "scenegraph/core/oxPointer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {
class FBODescriptor;
class FrameBufferObject;
class oxBatchContexts;
class oxBatchData;
class oxMaterialState;
class oxRenderableSpatial;
class oxTextureState;
} // namespace ox

namespace kyd {

class kydMaterialManager;

// Draws one list of batches into the G-buffer that the creation pass of the
// same pipeline described: the very textures it published, so that the
// lighting passes read what this pass wrote. The opaque fill clears the
// G-buffer first; the ghost fill keeps the opaque depth, so that ghosts
// behind opaque surfaces fail the depth test, and clears only the colours.
// In a frame that only the highlight's pulse asked for, the opaque fill
// keeps the G-buffer of the last frame it filled whole, when that frame drew
// the very same (items, view, targets, no ghosts), and draws the selected
// items again over it: the passes after it then light the same G-buffer a
// full fill would have made.
class KYD_KERNEL_API oxGLFillGBufferPass : public ox::oxOpenGLPass {
public:
    // highlight: the material of selected items drawn outside the material
    // table (may be null).
    oxGLFillGBufferPass(const std::string& applicationName, const std::string& batchListName,
                        ox::oxMaterialState* highlight, bool ghostLayer);
    ~oxGLFillGBufferPass() override;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void begin(bool nested) override;
    void run() override;

    const std::string& getBatchListName() const { return mBatchListName; }
    bool isGhostLayer() const { return mGhostLayer; }
    ox::FrameBufferObject* getFBO() const { return mFrameBuffer.get(); }
    // Frames drawn since construction with the selected items alone over the
    // kept G-buffer.
    uint64_t getHighlightOnlyFrames() const { return mHighlightOnlyFrames; }
    // Those of them whose lighting started from the last whole frame's and
    // shaded only the selected items' pixels.
    uint64_t getRelitFrames() const { return mRelitFrames; }
    // What the last of those frames drew and took anew.
    const kydHighlightRegion& getHighlightRegion() const { return mRegion; }
    // The manager whose pulse the highlight follows: with one, the first
    // frames of the highlight alone after a whole one draw its two ends, for
    // the picture keeper to blend.
    void setPulseSource(kydMaterialManager* materials) { mPulseSource = materials; }

    // The per-item callback of batches drawn without the material table:
    // the item's matrices and material, then the highlight for a selected item.
    static void PreDraw(ox::oxOpenGLPassRenderingContext* context, ox::oxRenderableSpatial* item, unsigned int& counter,
                        ox::oxBatchData* data);

private:
    // What the last whole opaque fill drew with: a frame that finds all of
    // it again may keep that fill's G-buffer.
    struct KeptFill {
        bool valid = false;
        kydKeptView view;
        std::array<uint32_t, 4> targets{};
        bool sceneDepthEmpty = false;
        bool surfaceRectangleKnown = false;
        ox::oxSurfaceRectangle surfaceRectangle;
    };
    KeptFill describeFill(const ox::oxOpenGLPassRenderingContext& context) const;
    static bool SameFill(const KeptFill& a, const KeptFill& b);
    bool keepsGBuffer(const ox::oxOpenGLPassRenderingContext& context, bool clean) const;
    // Whether the lighting kept with that fill is still there.
    bool keepsLighting(const ox::oxOpenGLPassRenderingContext& context) const;
    // The rectangles of viewport pixels each selected item may cover, from
    // its world bound; the whole viewport when one reaches behind the eye.
    std::vector<ox::oxSurfaceRectangle> findHighlightAreas(const ox::oxOpenGLPassRenderingContext& context) const;
    // The end of the pulse whose picture is still to draw, -1 when both are
    // there (or no pulse source is set).
    int missingPulseEnd(const ox::oxOpenGLPassRenderingContext& context) const;

    void describeFrameBuffer();
    // A rectangle holding every pixel the opaque items drawn may cover, for
    // the passes that draw in front of their surfaces only.
    void findSurfaceRectangle(ox::oxOpenGLPassRenderingContext& context) const;

    bool* mCleanGBuffer = nullptr;
    ox::oxBatchContexts* mBatches = nullptr;
    // The opaque fill's: the selected items, whether the lists are the
    // previous frame's, and the ghosts, which draw into the same G-buffer.
    ox::oxBatchContexts* mHighlightBatches = nullptr;
    bool* mBatchesUnchanged = nullptr;
    ox::oxBatchContexts* mGhostBatches = nullptr;
    KeptFill mKept;
    kydHighlightRegion mRegion;
    uint64_t mHighlightOnlyFrames = 0;
    uint64_t mRelitFrames = 0;
    kydMaterialManager* mPulseSource = nullptr;
    ox::oxMaterialState** mRequestedMaterial = nullptr;
    ox::oxTextureState** mRequestedTexture = nullptr;
    ox::oxPointer<ox::FrameBufferObject> mFrameBuffer;
    ox::FBODescriptor* mGBuffer = nullptr;
    bool* mGBufferUpdated = nullptr;
    ox::oxPointer<ox::oxMaterialState> mHighlight;
    std::string mBatchListName;
    bool mOpaqueItems = true;
    bool mGhostLayer;
};

} // namespace kyd
