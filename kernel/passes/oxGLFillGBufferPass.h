#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

#include <string>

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

// Draws one list of batches into the G-buffer that the creation pass of the
// same pipeline described: the very textures it published, so that the
// lighting passes read what this pass wrote. The opaque fill clears the
// G-buffer first; the ghost fill keeps the opaque depth, so that ghosts
// behind opaque surfaces fail the depth test, and clears only the colours.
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

    // The per-item callback of batches drawn without the material table:
    // the item's matrices and material, then the highlight for a selected item.
    static void PreDraw(ox::oxOpenGLPassRenderingContext* context, ox::oxRenderableSpatial* item, unsigned int& counter,
                        ox::oxBatchData* data);

private:
    void describeFrameBuffer();
    // Read back from the scene depth just drawn, for the passes that draw in
    // front of its surfaces only.
    void findSurfaceRectangle(ox::oxOpenGLPassRenderingContext& context) const;

    bool* mCleanGBuffer = nullptr;
    ox::oxBatchContexts* mBatches = nullptr;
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
