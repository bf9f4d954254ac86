#include "kernel/passes/oxGLBuildBatchesPass.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/MaterialId.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/BatchRenderContext.h"
#include "kernel/passes/kydClosedSurfaces.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include "system/oxAssert.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kyd {

namespace {

// Names and defines of a batch program, by list and by what the cut planes
// need; made once so that a frame builds no string.
struct Variant {
    const char* suffix;
    const char* defines;
};
// The keys of a list split by what the planes do to its geometries.
constexpr uint32_t kUncutKey = 0;
constexpr uint32_t kCutKey = 1;

// [list][0 none, 1 cut planes, 2 grouped cut planes]
constexpr Variant kVariants[2][3] = {
    {{"", ""},
     {"_cutplanes", "#define CUT_PLANES\n"},
     {"_cutplanes_planesgrouped", "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n"}},
    {{"_ghosted", "#define MATERIAL_GHOST\n"},
     {"_cutplanes_ghosted", "#define CUT_PLANES\n#define MATERIAL_GHOST\n"},
     {"_cutplanes_planesgrouped_ghosted", "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n#define MATERIAL_GHOST\n"}},
};

// The order of the records' 16 bytes read as an unsigned byte string: on a
// little-endian machine that is the order of the byte-swapped halves, which
// compares in two steps where memcmp would walk byte by byte.
bool byteStringLess(const BatchItem& a, const BatchItem& b)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, &a, 8);
        std::memcpy(&y, &b, 8);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y);
        std::memcpy(&x, reinterpret_cast<const char*>(&a) + 8, 8);
        std::memcpy(&y, reinterpret_cast<const char*>(&b) + 8, 8);
        return __builtin_bswap64(x) < __builtin_bswap64(y);
    } else {
        return std::memcmp(&a, &b, sizeof(BatchItem)) < 0;
    }
}

} // namespace

oxGLBuildBatchesPass::oxGLBuildBatchesPass(oxDMIApplication* application)
    : ox::oxOpenGLPass("mainPipe"), mApplication(application),
      mRenderer(application ? application->getDMRenderer() : nullptr)
{}

oxGLBuildBatchesPass::~oxGLBuildBatchesPass()
{
    for (List* list : {&mLists[0], &mLists[1], &mHighlight}) {
        for (ox::oxBatchRenderContext* batch : list->batches.mBatches)
            delete batch;
        list->batches.mBatches.clear();
        list->batches.mUsed = 0;
    }
}

void oxGLBuildBatchesPass::setShaderBaseName(int list, const std::string& name)
{
    OX_ASSERT(list >= 0 && list < kListCount);
    mLists[std::size_t(list)].shaderBaseName = name;
    mLists[std::size_t(list)].tableShaderName = name + "Material";
    if (list == 0) {
        mHighlight.shaderBaseName = name;
        mHighlight.tableShaderName = name + "Material";
    }
}

const std::string& oxGLBuildBatchesPass::getShaderBaseName(int list) const
{
    OX_ASSERT(list >= 0 && list < kListCount);
    return mLists[std::size_t(list)].shaderBaseName;
}

const ox::oxBatchContexts& oxGLBuildBatchesPass::getBatches(int list) const
{
    OX_ASSERT(list >= 0 && list < kListCount);
    return mLists[std::size_t(list)].batches;
}

void oxGLBuildBatchesPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    static const char* const kNames[kListCount] = {"Batches0", "Batches1"};
    for (int u = 0; u < kListCount; ++u)
        ox::oxGenericPassPipeline::DeclareOutputVariable(kNames[u], "oxBatchContexts", &mLists[std::size_t(u)].batches,
                                                         context);
    ox::oxGenericPassPipeline::DeclareOutputVariable(kHighlightBatchesName, "oxBatchContexts", &mHighlight.batches,
                                                     context);
    ox::oxGenericPassPipeline::DeclareOutputVariable(kBatchesUnchangedName, "bool", &mUnchanged, context);
    ox::oxGenericPassPipeline::ResolveInputVariable(ox::pipelinevar::kVisibleSet, ox::pipelinevar::kVisibleSetType,
                                                    reinterpret_cast<void**>(&mVisibleSet), context, false);
}

void oxGLBuildBatchesPass::collectCutPlanes()
{
    ox::oxSpatial* root = mCutPlaneRoot;
    if (!root && mCurrentContext)
        root = mCurrentContext->mScene;
    if (!root || !(root->getDirtinessFlags() & ox::SF_CUT_PLANE))
        return;
    mCutPlanes.clear();
    ox::oxMeshUtils::GetNodeFunctor<ox::oxCutPlane> collect(mCutPlanes, true, true);
    ox::oxSceneGraphVisitor visitor(collect);
    visitor.apply(root);
    std::sort(mCutPlanes.begin(), mCutPlanes.end(), [](const ox::oxCutPlane* a, const ox::oxCutPlane* b) {
        return a->getCutPlaneId() < b->getCutPlaneId();
    });
    // Held until the next list replaces them: a plane deleted between two
    // runs that find the flag must not leave a dangling pointer here.
    mCutPlaneRefs.assign(mCutPlanes.begin(), mCutPlanes.end());
}

void oxGLBuildBatchesPass::run()
{
    mMeshBudget.beginFrame();
    mPackedMeshes.beginFrame();
    mNonRenderable = 0;
    mCutAway = 0;
    collectCutPlanes();
    for (int f = 0; f < kListCount; ++f)
        mPreviousItems[std::size_t(f)].swap(mLists[std::size_t(f)].items);
    for (List& list : mLists)
        list.items.clear();
    mHighlight.items.clear();

    const oxDMRenderer::VisibleSpace space = mRenderer ? mRenderer->getVisibleSpace() : oxDMRenderer::NormalSpace;
    const bool ghostSpaces = space == oxDMRenderer::NormalSpace || space == oxDMRenderer::HiddenSpace;
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    mTableMode = materials && materials->getMaxGPUMaterial() > materials->getMaxMaterialId().id;

    // Collected first: a geometry the planes cut away whole is left out of
    // the batches, where its draw would only have its every fragment
    // discarded (half the G-buffer fill of a model cut in two).
    mCutPlaneSet.collect(mCutPlanes);
    const bool planes = mCutPlaneSet.hasPlanes();
    mFrontToBack = mTableMode && cameraMoved();
    // While the camera moves, the ghosts the planes leave whole are drawn
    // with the programs that do not test the planes, in a batch of their
    // own: the ghost fill writes the stencil, and with a program that may
    // discard a fragment llvmpipe then tests and writes depth and stencil
    // only after the program ran. (The opaque fill writes no stencil; there
    // the plain programs measured twice as slow as the discarding ones, which
    // have the depth tested first and written after.) A still frame keeps
    // one batch in the list's order, which decides between faces at the
    // very same depth.
    mSplitByCut = planes && mFrontToBack;
    if (mVisibleSet) {
        for (ox::oxRenderableSpatial* item : *mVisibleSet) {
            auto* geometry = ox::oxStaticCast<ox::oxGeometry>(item);
            if (!geometry)
                continue;
            if (!geometry->isRenderable(false)) {
                ++mNonRenderable;
                continue;
            }
            if (planes && mCutPlaneSet.cutsAway(geometry->getWorldBound(), geometry->getExcludedCutPlaneFlags())) {
                ++mCutAway;
                continue;
            }
            const auto* md = ox::oxStaticCast<RendererMetaData>(geometry->findMetadata(RendererMetaData::MetadataTypeId));
            if (!md)
                continue;
            const uint32_t key = mTableMode ? 0u : geometry->getHashId();
            // Geometry without material state is drawn with the default
            // material, as every other renderer of the kernel does.
            const ox::oxMaterialState* material = geometry->getMaterialState();
            const int32_t materialId = material ? int32_t(material->getMaterialId()) : int32_t(MaterialId::defaultMaterial.id);
            if (ghostSpaces && oxDMRenderer::IsObjectGhosted(md, space, false)) {
                const bool whole =
                    mSplitByCut && mCutPlaneSet.cutsNothing(geometry->getWorldBound(), geometry->getExcludedCutPlaneFlags());
                mLists[1].items.push_back({mSplitByCut ? (whole ? kUncutKey : kCutKey) : key, materialId, item});
            } else {
                mLists[0].items.push_back({key, md->isSelected() ? 0 : materialId, item});
                // Read and copied here, before the frame's draws: reading or
                // copying a mesh on the GPU would wait for them.
                if (mTableMode && mClosedSurfaceCulling)
                    (void)kydClosedSurfaces::SideOf(*geometry, *md, mMeshBudget);
                if (mTableMode && mMeshPacking)
                    (void)mPackedMeshes.pack(*geometry, *md, mMeshBudget);
            }
            if (md->isSelected() && !mLists[0].items.empty() && mLists[0].items.back().item == item)
                mHighlight.items.push_back(mLists[0].items.back());
        }
    }
    // Compared before the sort: the visible set comes in the same order for
    // the same scene and view.
    mUnchanged = true;
    for (int f = 0; f < kListCount; ++f) {
        const std::vector<BatchItem>& now = mLists[std::size_t(f)].items;
        const std::vector<BatchItem>& before = mPreviousItems[std::size_t(f)];
        mUnchanged = mUnchanged && now.size() == before.size() &&
                     (now.empty() || std::memcmp(now.data(), before.data(), now.size() * sizeof(BatchItem)) == 0);
    }

    ox::oxShaderMgr* shaders = mCurrentContext ? mCurrentContext->mShaderMgr : nullptr;
    for (int f = 0; f < kListCount; ++f)
        buildList(mLists[std::size_t(f)], f, shaders);
    buildList(mHighlight, 0, shaders);
}

void oxGLBuildBatchesPass::buildList(List& list, int index, ox::oxShaderMgr* shaders)
{
    ox::oxBatchContexts& out = list.batches;
    out.mUsed = 0;
    if (!mTableMode)
        std::sort(list.items.begin(), list.items.end(), byteStringLess);
    else if (mFrontToBack)
        sortFrontToBack(list.items);
    // Those left whole first, each part still nearest first.
    const bool split = mSplitByCut && index == 1;
    if (split)
        std::stable_partition(list.items.begin(), list.items.end(),
                              [](const BatchItem& item) { return item.key == kUncutKey; });

    const int planes = !mCutPlaneSet.hasPlanes() ? 0 : mCutPlaneSet.isGrouped() ? 2 : 1;
    BatchRenderContext* batch = nullptr;
    uint32_t key = 0;
    for (const BatchItem& record : list.items) {
        if (!batch || record.key != key) {
            key = record.key;
            if (out.mUsed < out.mBatches.size()) {
                batch = static_cast<BatchRenderContext*>(out.mBatches[out.mUsed]);
                batch->clearItems();
            } else {
                batch = new BatchRenderContext(mApplication, index == 1);
                out.mBatches.push_back(batch);
            }
            ++out.mUsed;
            const bool uncut = split && key == kUncutKey;
            const Variant& variant = kVariants[index][uncut ? 0 : planes];
            batch->mCutPlanes = uncut ? nullptr : &mCutPlaneSet;
            const std::string& name = mTableMode ? list.tableShaderName : list.shaderBaseName;
            batch->mShader =
                shaders ? shaders->getItemBasedShader(name, record.item, variant.suffix, variant.defines) : nullptr;
            batch->mLocations = mTableMode ? locationsFor(batch->mShader) : nullptr;
            batch->mCullsClosedSurfaces = mTableMode && index == 0 && mClosedSurfaceCulling;
            batch->mPackedMeshes = mTableMode && index == 0 && mMeshPacking ? &mPackedMeshes : nullptr;
        }
        batch->mObjects.push_back(record.item);
        batch->mMaterialIds.push_back(record.materialId);
    }
    // Batches past the ones in use keep nothing of earlier frames: their
    // items may since have been deleted.
    for (std::size_t i = out.mUsed; i < out.mBatches.size(); ++i)
        static_cast<BatchRenderContext*>(out.mBatches[i])->clearItems();
}

bool oxGLBuildBatchesPass::cameraMoved()
{
    const ox::oxCamera* camera = mCurrentContext ? mCurrentContext->getCamera() : nullptr;
    if (!camera)
        return false;
    const Wm4::Matrix4<float>& viewProjection = camera->getViewProjection();
    const bool moved = !mCameraKnown || std::memcmp(static_cast<const float*>(viewProjection),
                                                    static_cast<const float*>(mLastViewProjection),
                                                    16 * sizeof(float)) != 0;
    mLastViewProjection = viewProjection;
    mCameraKnown = true;
    if (moved)
        mEye = camera->GetLocation();
    return moved;
}

void oxGLBuildBatchesPass::sortFrontToBack(std::vector<BatchItem>& items)
{
    // The nearest first: their depth rejects the fragments of what lies
    // behind before they are shaded, where the list's own order would shade
    // each layer of a deep model in turn. Only the fragments of faces at the
    // very same depth could come out otherwise, which the still frame after
    // the move, drawn in the list's order, puts back.
    mDistances.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Wm4::Vector3<float> towards = items[i].item->getWorldBound().getCenter() - mEye;
        mDistances[i] = {towards.SquaredLength(), i};
    }
    std::stable_sort(mDistances.begin(), mDistances.end(),
                     [](const std::pair<float, std::size_t>& a, const std::pair<float, std::size_t>& b) {
                         return a.first < b.first;
                     });
    mSortedItems.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        mSortedItems[i] = items[mDistances[i].second];
    items.swap(mSortedItems);
}

const MaterialUniformLocations* oxGLBuildBatchesPass::locationsFor(const ox::oxShader* shader)
{
    MaterialUniformLocations& entry = mLocations[shader];
    entry.resolve(shader);
    return &entry;
}

} // namespace kyd
