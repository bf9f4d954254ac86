#include "kernel/tools/FeatureManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "measure/edges/oxEdgeFeaturesData.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Vector2.h"

#include <QtCore/QPoint>

#include <limits>

namespace kyd {

namespace {

// The pick tolerance around the mouse, in pixels.
constexpr float kPickTolerance = 5.0f;

} // namespace

bool FeatureManager::getFeatureAt(int x, int y, int& instanceIndex, uint32_t& featureIndex) const
{
    instanceIndex = -1;
    featureIndex = ox::oxEdgeFeaturesData::kNothing;
    const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    const ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    const ox::oxCamera* camera = engine ? engine->getCamera() : nullptr;
    if (!camera)
        return false;
    int width = 0, height = 0;
    engine->getViewport(width, height);
    const Wm4::Vector2<float> point(float(x), float(height - y - 1));
    const Wm4::Vector2<float> viewport{float(width), float(height)};
    // Every instance lowers the bound for the next one, so the nearest hit
    // over all of them is the last one found.
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < mProcessedIds.size() && i < mEdgeData.size(); ++i) {
        bool pastTable = false;
        const ox::oxSpatial* object = instanceObject(mProcessedIds[i], pastTable);
        if (!object || !mEdgeData[i])
            continue;
        const uint32_t hit =
            mEdgeData[i]->pickFeature(camera, viewport, point, object->getWorldTransform(), kPickTolerance, &best);
        if (hit != ox::oxEdgeFeaturesData::kNothing) {
            instanceIndex = int(i);
            featureIndex = hit;
        }
    }
    return instanceIndex >= 0 && featureIndex != ox::oxEdgeFeaturesData::kNothing;
}

bool FeatureManager::pickAt(const QPoint& position)
{
    int instanceIndex = -1;
    uint32_t featureIndex = 0;
    if (!getFeatureAt(position.x(), position.y(), instanceIndex, featureIndex))
        return false;
    selectFeature(instanceIndex, featureIndex);
    return true;
}

void FeatureManager::onMouseMove(const QFlags<Qt::MouseButton>& buttons, int x, int y)
{
    int instanceIndex = -1;
    uint32_t featureIndex = 0;
    if (buttons == Qt::NoButton && getFeatureAt(x, y, instanceIndex, featureIndex))
        highlightFeature(instanceIndex, featureIndex);
    else
        clearHighlightedFeature();
}

void FeatureManager::highlightFeature(int instanceIndex, uint32_t featureIndex)
{
    const bool valid = instanceIndex >= 0 && size_t(instanceIndex) < mEdgeData.size();
    const ox::oxEdgeFeaturesData* data = valid ? mEdgeData[instanceIndex].get() : nullptr;
    if (mHighlightShown && data == mHighlightData && featureIndex == mHighlightIndex)
        return;
    clearHighlightedFeature();
    bool pastTable = false;
    const ox::oxSpatial* object = valid ? instanceObject(mProcessedIds[instanceIndex], pastTable) : nullptr;
    if (!data || !object)
        return;
    mHighlightData = data;
    mHighlightIndex = featureIndex;
    mHighlightShown = true;
    mHighlightedFeature = data->getFeature(featureIndex);
    if (mHighlightedFeature && mDisplayNode && mDisplayNode->getNbChildren() > HighlightSlot)
        mDisplayNode->setChild(HighlightSlot, mHighlightedFeature->instanciateGeometry(object->getWorldTransform()));
}

void FeatureManager::clearHighlightedFeature()
{
    mHighlightData = nullptr;
    mHighlightIndex = ox::oxEdgeFeaturesData::kNothing;
    mHighlightShown = false;
    mHighlightedFeature = nullptr;
    if (mDisplayNode && mDisplayNode->getNbChildren() > HighlightSlot)
        mDisplayNode->setChild(HighlightSlot, nullptr);
}

} // namespace kyd
