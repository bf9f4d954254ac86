#pragma once

#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ox {
class FBODescriptor;
class FrameBufferObject;
class oxGeometry;
class oxIndexBuffer;
class oxInstanciedBatchRenderContext;
class oxMaterialState;
class oxMaterialStateTable;
class oxRenderableSpatial;
class oxShader;
class oxVertexBuffer;
} // namespace ox

namespace ox::test {

// Draws every geometry of the context's scene into the G-buffer with the
// "GBuffer" program: view-space normal and shininess, specular colour and
// flags, diffuse colour and self-illumination (the layout of
// oxTestDeferredTextures.h), and the scene depth. It takes the attachment
// textures by the names under which the G-buffer creation pass published
// them ("GBufferDescriptor"), so it neither clears nor resizes anything.
// Geometries without a material state draw white and matt.
//
// When the pipeline has a "VisibleSet", only its geometries are drawn. With
// instancing on, geometries sharing one vertex and one index buffer go into
// one oxInstanciedBatchRenderContext drawn with "GBufferInstanced" (its
// per-instance array sized from the batch's instance maximum); their
// materials reach the shader through a material state table: instance ids
// in scene order, one material index per distinct material state.
class oxTestGBufferFillPass : public oxOpenGLPass {
public:
    explicit oxTestGBufferFillPass(const std::string& name = "GBufferFill");
    ~oxTestGBufferFillPass() override;

    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;
    void run() override;

    // Geometries drawn by the last frame.
    int getDrawnGeometries() const { return mDrawn; }
    // Each geometry drawn with the "GBuffer" variant of its shader
    // description and its resident textures, as the library's passes pick
    // them; off: one plain program for all, material colours only.
    void setUseShaderDescriptions(bool use) { mUseDescriptions = use; }
    void setUseInstancing(bool use) { mUseInstancing = use; }
    // After the draws, the pixels of the first `columns` columns get the
    // stencil bit, as a layer drawn over the G-buffer marks its own; 0 marks
    // nothing.
    void setLayerMark(uint8_t bit, int columns)
    {
        mLayerBit = bit;
        mLayerColumns = columns;
    }
    // The objects to draw when the pipeline has no "VisibleSet" before this
    // pass (a producer that runs after it, on this frame's depth); null:
    // the whole scene.
    void setVisibleSet(const std::vector<oxRenderableSpatial*>* set) { mExternalSet = set; }
    // Instanced batches drawn by the last frame.
    int getDrawnBatches() const { return mDrawnBatches; }
    const oxMaterialStateTable* getMaterialTable() const { return mMaterialTable.get(); }

private:
    void collectGeometries(std::vector<oxGeometry*>& geometries) const;
    void drawInstanced(const std::vector<oxGeometry*>& geometries);
    void refreshMaterialTable();

    bool mUseDescriptions = false;
    bool mUseInstancing = false;
    uint8_t mLayerBit = 0;
    int mLayerColumns = 0;
    std::vector<oxRenderableSpatial*>* mVisibleSet = nullptr;
    const std::vector<oxRenderableSpatial*>* mExternalSet = nullptr;
    int mDrawnBatches = 0;
    std::unique_ptr<oxMaterialStateTable> mMaterialTable;
    std::unordered_map<const oxGeometry*, uint32_t> mInstanceIds;
    uint64_t mTableRevision = ~uint64_t(0);
    std::vector<std::unique_ptr<oxInstanciedBatchRenderContext>> mBatches;
    std::map<std::pair<const oxVertexBuffer*, const oxIndexBuffer*>, std::size_t> mGroups;
    std::vector<std::vector<oxGeometry*>> mGroupMembers;
    FBODescriptor* mGBuffer = nullptr;
    oxPointer<FrameBufferObject> mTarget;
    int mDrawn = 0;
};

} // namespace ox::test
