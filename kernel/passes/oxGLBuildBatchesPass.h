#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/passes/CutPlaneUniformSet.h"
#include "kernel/passes/MaterialUniformLocations.h"
#include "kernel/passes/kydFrameBudget.h"
#include "kernel/passes/kydPackedMeshes.h"
#include "kernel/passes/kydVisibilityRenderableInterface.h"

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ox {
class oxCutPlane;
class oxRenderableSpatial;
class oxShader;
class oxShaderMgr;
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMIApplication;
class oxDMRenderer;

// One visible geometry on its way into a batch. Ordered as its 16 raw bytes
// (key, material id, item): equal keys become neighbours.
struct BatchItem {
    uint32_t key = 0;
    int32_t materialId = 0;
    ox::oxRenderableSpatial* item = nullptr;
};
static_assert(sizeof(BatchItem) == 16, "batch items are compared as 16 raw bytes");

// Splits the main pipeline's visible set into an opaque list ("Batches0")
// and a ghost list ("Batches1") of batches and picks each batch's program.
// With more GPU material slots than material ids every list is one batch
// drawn through the material table; otherwise geometries of one shader
// variant share a batch. Batches, item vectors and uniform caches live from
// frame to frame.
class KYD_KERNEL_API oxGLBuildBatchesPass : public ox::oxOpenGLPass, public kydVisibilityRenderableInterface {
public:
    static constexpr int kListCount = 2;

    // The renderer is the application's; both must outlive the pass.
    explicit oxGLBuildBatchesPass(oxDMIApplication* application);
    ~oxGLBuildBatchesPass() override;
    oxGLBuildBatchesPass(const oxGLBuildBatchesPass&) = delete;
    oxGLBuildBatchesPass& operator=(const oxGLBuildBatchesPass&) = delete;

    // The program family of a list (index 0 or 1).
    void setShaderBaseName(int list, const std::string& name);
    const std::string& getShaderBaseName(int list) const;
    // Null: the scene root of the rendering context. Not owned.
    void setCutPlaneRoot(ox::oxSpatial* root) { mCutPlaneRoot = root; }

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;

    int getNonRenderableCount() const override { return mNonRenderable; }
    // The geometries of the last run's visible set that the cut planes cut
    // away whole, left out of the batches.
    int getCutAwayCount() const { return mCutAway; }

    const ox::oxBatchContexts& getBatches(int list) const;
    // The selected items of the opaque list, batched as there
    // ("HighlightBatches"): what a frame of the highlight alone draws.
    const ox::oxBatchContexts& getHighlightBatches() const { return mHighlight.batches; }
    // Whether the last run found the very items, material ids and ghosts of
    // the run before ("BatchesUnchanged").
    bool areBatchesUnchanged() const { return mUnchanged; }
    const CutPlaneUniformSet& getCutPlaneUniformSet() const { return mCutPlaneSet; }
    // The planes of the last run that found the cut-plane flag, by ascending id.
    const std::vector<ox::oxCutPlane*>& getCutPlanes() const { return mCutPlanes; }
    // Whether the last run drew through the GPU material table.
    bool isTableMode() const { return mTableMode; }
    // Whether the last run ordered the table batches nearest first: it does
    // while the camera moves (its view or projection changed since the run
    // before), and keeps the visible set's order in a still frame.
    bool isFrontToBack() const { return mFrontToBack; }
    // Whether the last run drew the ghosts the cut planes leave whole in a
    // batch of their own, with the programs that do not test the planes: it
    // does in the frames it orders nearest first, when planes are on.
    bool isSplitByCut() const { return mSplitByCut; }
    // Whether the opaque batches leave out the hidden side of closed meshes
    // while back faces are shown (on by default); off, every face is drawn.
    void setClosedSurfaceCulling(bool on) { mClosedSurfaceCulling = on; }
    bool isClosedSurfaceCulling() const { return mClosedSurfaceCulling; }
    // Whether the opaque batches draw small meshes from shared buffers (on
    // by default); off, each from its own.
    void setMeshPacking(bool on) { mMeshPacking = on; }
    bool isMeshPacking() const { return mMeshPacking; }
    kydPackedMeshes& packedMeshes() { return mPackedMeshes; }
    kydFrameBudget& meshBudget() { return mMeshBudget; }

private:
    struct List {
        ox::oxBatchContexts batches;
        std::string shaderBaseName = "FatBuffer";
        // Base name followed by "Material", kept to build no string per frame.
        std::string tableShaderName = "FatBufferMaterial";
        std::vector<BatchItem> items;
    };

    void collectCutPlanes();
    // Whether the camera's view or projection changed since the last run;
    // notes the eye when it did.
    bool cameraMoved();
    void sortFrontToBack(std::vector<BatchItem>& items);
    // variantList picks the programs' defines (0 opaque, 1 ghost).
    void buildList(List& list, int variantList, ox::oxShaderMgr* shaders);
    const MaterialUniformLocations* locationsFor(const ox::oxShader* shader);

    oxDMIApplication* mApplication;
    oxDMRenderer* mRenderer;
    std::array<List, kListCount> mLists;
    List mHighlight;
    // The items of the previous run, to tell a frame that draws the same.
    std::array<std::vector<BatchItem>, kListCount> mPreviousItems;
    bool mUnchanged = false;
    ox::oxSpatial* mCutPlaneRoot = nullptr;
    std::vector<ox::oxCutPlane*> mCutPlanes;
    std::vector<ox::oxPointer<ox::oxCutPlane>> mCutPlaneRefs;
    CutPlaneUniformSet mCutPlaneSet;
    // One entry per program the material-table batches were drawn with: the
    // first item of a list picks the variant, and it may change between frames.
    std::unordered_map<const ox::oxShader*, MaterialUniformLocations> mLocations;
    int mNonRenderable = 0;
    int mCutAway = 0;
    bool mTableMode = false;
    bool mFrontToBack = false;
    // Whether the ghost list is split into the ghosts the planes leave whole
    // and the others (the first drawn without the planes' test).
    bool mSplitByCut = false;
    bool mCameraKnown = false;
    Wm4::Matrix4<float> mLastViewProjection;
    Wm4::Vector3<float> mEye;
    std::vector<std::pair<float, std::size_t>> mDistances;
    std::vector<BatchItem> mSortedItems;
    std::vector<ox::oxRenderableSpatial*>* mVisibleSet = nullptr;
    // Reading and packing meshes share a frame's budget.
    kydFrameBudget mMeshBudget;
    kydPackedMeshes mPackedMeshes;
    bool mClosedSurfaceCulling = true;
    bool mMeshPacking = true;
};

} // namespace kyd
