#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace kyd {

void oxDMRenderer::setBackgroundColor(const Wm4::ColorRGBA& color)
{
    // The passes read the colour when they clear the frame; the hidden and
    // ghosted spaces paint a background of their own and take it back when
    // the view returns to the normal space.
    mBackgroundColor = color;
}

void oxDMRenderer::setVisibleSpace(VisibleSpace space)
{
    if (space == mVisibleSpace)
        return;
    mVisibleSpace = space;
    emit visibleSpaceChanged();
}

void oxDMRenderer::setSimplificationView(int level)
{
    mLodPolicy->setTargetLOD(level == -1 ? 0u : uint32_t(level));
    mAssemblies->setDirty(8, true, false);
}

void oxDMRenderer::setXRayEnabled(bool enabled)
{
    if (enabled == mAnalyzer.isXRayEnabled())
        return;
    mAnalyzer.setXRayEnabled(enabled);
    mScene->setDirty(4, true, false);
}

void oxDMRenderer::resetXRay()
{
    class ClearXRay : public ox::oxSceneGraphVisitor::Functor {
    public:
        void onObject(ox::oxSpatial* spatial) override
        {
            if (auto* metadata =
                    ox::oxStaticCast<RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId)))
                metadata->setXRay(false);
        }
    } functor;
    ox::oxSceneGraphVisitor(functor).apply(mAssemblies);
}

void oxDMRenderer::setupResourceController(uint64_t, uint64_t gpuBytes)
{
    mGPUBudget = gpuBytes;
    mHasGPUBudget = true;
}

} // namespace kyd
