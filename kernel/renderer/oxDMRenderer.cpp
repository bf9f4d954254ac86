#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include "platform/wm4/Wm4ColorRGB.h"

namespace kyd {

namespace {

ox::oxNode* attachGroup(ox::oxNode* parent, const char* name)
{
    auto* node = new ox::oxNode;
    node->SetName(name);
    parent->attachChild(node);
    return node;
}

} // namespace

oxDMRenderer::oxDMRenderer(oxDMIApplication* application)
    : mApplication(application), mLodPolicy(std::make_unique<SingleLODPolicy>()), mAnalyzer(application)
{
    mAnalyzer.setLODPolicy(mLodPolicy.get());
    mScene = new ox::oxScene;
    mScene->SetName("Root");
    mScene->setAmbiant(Wm4::ColorRGB(0.5f, 0.5f, 0.55f));
    mAssemblies = attachGroup(mScene.get(), "Assemblies");
    mAllFeatures = attachGroup(mScene.get(), "All features");
    mCutPlanes = attachGroup(mAllFeatures, "CutPlanes");
    mClipFaces = attachGroup(mAllFeatures, "ClipFaces");
    mMeasurements = attachGroup(mAllFeatures, "Measurements");
    mText = attachGroup(mAllFeatures, "Text");
    mSelection = attachGroup(mAllFeatures, "Selection");
    mVectorial = attachGroup(mAllFeatures, "Vectorial");
    mPivot = attachGroup(mAllFeatures, "Pivot");
    mLineHelper = attachGroup(mAllFeatures, "LineHelper");
    mFeatures = attachGroup(mAllFeatures, "Features");

    mThumbnailScene = new ox::oxScene;
    mThumbnailScene->setAmbiant(Wm4::ColorRGB(0.3f, 0.3f, 0.3f));
}

oxDMRenderer::~oxDMRenderer()
{
    setEngine(nullptr, NoEngine);
}

void oxDMRenderer::setEngine(ox::oxEngineInterface* engine, Engine type)
{
    if (mEngine)
        mEngine->removeController(&mAnalyzer);
    mEngine = engine;
    mEngineType = engine ? type : NoEngine;
    if (mEngine)
        mEngine->installController(&mAnalyzer);
}

const ox::oxGenericTransformation<float>& oxDMRenderer::getRootTransform() const
{
    return mAssemblies->getLocalTransform();
}

void oxDMRenderer::setRootTransform(const ox::oxGenericTransformation<float>& transform)
{
    for (ox::oxNode* node : {mAssemblies, mCutPlanes})
        if (!(node->getLocalTransform() == transform))
            node->editLocalTransform(true) = transform;
}

void oxDMRenderer::addAssembly(ox::oxSpatial* node)
{
    mAssemblies->attachChild(node);
}

void oxDMRenderer::clearClipFaces()
{
    if (mClipFaces && mClipFaces->getNbChildren() > 0) {
        mClipFaces->removeAllChildren();
        mClipFaces->setDirty(ox::SF_WORLD_BOUND, false, false);
    }
}

} // namespace kyd
