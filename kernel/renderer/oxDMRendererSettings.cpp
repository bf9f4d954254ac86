/*
 * Keeps the renderer's display settings and passes them on to the engine, the view, the scene and
 * the passes. A change of visible space picks a background brush, and both the brush and the
 * colour path end in applyClearColor, which gives the engine and an OpenGL context the same
 * colour. The user's colour and its enabled flag stay in members throughout, so a gradient space
 * or a disabled background can be left again without losing them.
 */
#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/selection/SetRendererMetadataVisitor.h"

#include "glview/view/ox3DView.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericPass.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <QtGui/QBrush>
#include <QtGui/QLinearGradient>

namespace kyd {

namespace {

// Writes false for the masked flag below the given group. A group without children is left as it
// is.
void resetFlag(ox::oxNode* models, SetRendererMetadataVisitor::BitMask mask)
{
    // The walk stops at nodes without render state, and the models' group
    // has none: start at each model.
    SetRendererMetadataVisitor functor(mask, false);
    ox::oxSceneGraphVisitor visitor(functor);
    for (int i = 0; i < models->getNbChildren(); ++i)
        visitor.apply(models->getChild(i));
}

} // namespace

const Wm4::ColorRGBA& oxDMRenderer::DisabledBackgroundColor()
{
    static const Wm4::ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    return white;
}

ox::ox3DView* oxDMRenderer::getView() const
{
    // Null without an engine, and also when the engine's view is of another type, so callers test
    // the result.
    return mEngine ? dynamic_cast<ox::ox3DView*>(mEngine->getView()) : nullptr;
}

void oxDMRenderer::applyClearColor(const Wm4::ColorRGBA& color)
{
    // Needs an engine. Both callers make sure of it: one tests mEngine, the other holds a view,
    // which getView finds through the engine.
    mEngine->setBackgroundColor(color);
    if (auto* engine = dynamic_cast<ox::oxOpenGLEngine*>(mEngine))
        engine->getOpenGLContext()->mClearColor = color;
}

Wm4::ColorRGBA oxDMRenderer::getBackgroundColor() const
{
    // A disabled background reads as opaque white, while mBackgroundColor keeps the chosen colour
    // for when it is enabled again.
    return mBackgroundEnabled ? mBackgroundColor : DisabledBackgroundColor();
}

void oxDMRenderer::setBackgroundColor(const Wm4::ColorRGBA& color)
{
    mBackgroundColor = color;
    // The other spaces keep their gradient; the colour shows on return.
    if (mVisibleSpace != NormalSpace)
        return;
    // Passing the flag its own value leaves the state alone but pushes the new colour to the
    // engine and the view.
    setBackgroundEnabled(mBackgroundEnabled);
    mAssemblies->setDirty(8, false, false);
}

void oxDMRenderer::setBackgroundEnabled(bool enabled)
{
    mBackgroundEnabled = enabled;
    if (!mEngine)
        return;
    // Read after the flag is stored, because getBackgroundColor depends on it. A colour with alpha
    // 0.5 turns the view's brush on; the white of a disabled background has alpha 1 and turns it
    // off.
    const Wm4::ColorRGBA color = getBackgroundColor();
    mEngine->setBackgroundColor(color);
    // A translucent colour lets the view's own brush show through.
    if (ox::ox3DView* view = getView())
        view->setBackgroundBrushEnabled(color.A() < 1.0f);
    applyClearColor(color);
}

void oxDMRenderer::setBackgroundBrush(const QBrush& brush, bool useColour)
{
    ox::ox3DView* view = getView();
    if (!view)
        return;
    view->setBackgroundBrush(brush, useColour);
    if (useColour) {
        setBackgroundEnabled(mBackgroundEnabled);
        return;
    }
    // Clears to full transparency so that the brush is not painted over. mBackgroundColor is not
    // touched, so the return to NormalSpace finds it.
    applyClearColor(Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    view->setBackgroundBrushEnabled(true);
}

void oxDMRenderer::setVisibleSpace(VisibleSpace space)
{
    if (space == mVisibleSpace)
        return;
    mVisibleSpace = space;
    // The space must be stored first, since the update switches on it. The signal goes last so
    // that listeners find the new background in place.
    updateVisibleSpaceBackground();
    emit visibleSpaceChanged();
}

void oxDMRenderer::updateVisibleSpaceBackground()
{
    switch (mVisibleSpace) {
    case NormalSpace:
        setBackgroundBrush(QBrush(), true);
        return;
    case HiddenSpace:
    case GhostSpace: {
        int width = 0;
        int height = 0;
        if (mEngine)
            mEngine->getContextSize(width, height);
        // The end point uses the context size at the time of the call: 1600 x 900 gives a gradient
        // from (0, 0) to (400, 900). A later resize does not change it by itself.
        QLinearGradient gradient(0, 0, width / 4, height);
        gradient.setColorAt(0, QColor(60, 60, 80, 255));
        gradient.setColorAt(1, QColor(255, 255, 255, 255));
        setBackgroundBrush(QBrush(gradient), false);
        return;
    }
    }
}

void oxDMRenderer::setSimplificationView(int level)
{
    // Level -1 selects target 0, the same as passing 0.
    mLodPolicy->setTargetLOD(level == -1 ? 0u : uint32_t(level));
    mAssemblies->setDirty(8, true, false);
}

void oxDMRenderer::setXRayEnabled(bool enabled)
{
    if (enabled == mAnalyzer.isXRayEnabled())
        return;
    // Switching off also clears the XRay flag on the models, which would otherwise stay marked for
    // the next time.
    mAnalyzer.setXRayEnabled(enabled);
    if (!enabled)
        resetXRay();
    mScene->setDirty(4, true, false);
}

void oxDMRenderer::resetGhosted()
{
    resetFlag(mAssemblies, SetRendererMetadataVisitor::Ghosted);
}

void oxDMRenderer::resetSelected()
{
    resetFlag(mAssemblies, SetRendererMetadataVisitor::Selected);
}

void oxDMRenderer::resetXRay()
{
    resetFlag(mAssemblies, SetRendererMetadataVisitor::XRay);
}

void oxDMRenderer::setFXAAEnabled(bool enabled)
{
    // The choice is kept even while there is no pass to receive it.
    mFXAAEnabled = enabled;
    if (mSmoothAAPass)
        mSmoothAAPass->setEnabled(enabled);
}

void oxDMRenderer::setEdgeHiglightEnabled(bool enabled)
{
    mEdgeHighlightEnabled = enabled;
    if (mEdgeHighlightPass)
        mEdgeHighlightPass->setEnabled(enabled);
}

void oxDMRenderer::setupResourceController(uint64_t cpuBytes, uint64_t gpuBytes)
{
    // applyBudgets takes no arguments, so the budgets are stored before the call.
    mCPUBudget = cpuBytes;
    mGPUBudget = gpuBytes;
    mHasGPUBudget = true;
    applyBudgets();
}

} // namespace kyd
