#include "kernel/tools/FeatureManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "measure/edges/oxEdgeFeaturesData.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Vector2.h"

#include <QtCore/QPoint>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;

// The pick tolerance around the mouse, in pixels.
constexpr float kPickTolerance = 5.0f;

// The depth (along the view direction) that a feature must stay in front
// of to be in sight, given the surface the pick pass saw at the cursor.
// The surface is taken as its tangent plane over the whole tolerance
// window: an edge of the face under the cursor lies on that plane, and on
// a slanted face it lies deeper than the cursor's point by the slant
// across the window, so the bound is the plane's deepest point there. A
// pixel of slack covers the depth buffer's resolution and the pixel the
// point was read at. A plane seen edge-on bounds nothing.
float visibleDepthLimit(const ox::oxCamera& camera, const Wm4::Vector2<float>& viewport,
                        const Wm4::Vector2<float>& point, const FeatureManager::VisibleSurface& visible)
{
    constexpr float kNone = std::numeric_limits<float>::infinity();
    const Vec3& eye = camera.GetLocation();
    const Vec3& view = camera.GetDVector();
    Vec3 normal = visible.normal;
    // A surface without a normal read back is taken as facing the camera.
    if (!(normal.Normalize() > 0.0f))
        normal = view;
    const float depth = view.Dot(visible.point - eye);
    if (!std::isfinite(depth) || !(viewport.X() > 0.0f) || !(viewport.Y() > 0.0f))
        return kNone;
    float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
    camera.GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    float pixel = (rMax - rMin) / viewport.X();
    if (camera.isPerspective())
        pixel *= dMin > 0.0f ? std::abs(depth) / dMin : 0.0f;
    float deepest = depth;
    const float r = kPickTolerance, d = kPickTolerance * 0.70710677f;
    const float offsets[8][2] = {{r, 0}, {d, -d}, {0, -r}, {-d, -d}, {-r, 0}, {-d, d}, {0, r}, {d, d}};
    for (const auto& offset : offsets) {
        Vec3 origin, direction;
        if (!camera.getPickRay((point.X() + offset[0]) / viewport.X(), (point.Y() + offset[1]) / viewport.Y(),
                               origin, direction))
            continue;
        const float along = normal.Dot(direction);
        if (!(std::abs(along) > 1e-6f))
            return kNone;
        const float t = normal.Dot(visible.point - origin) / along;
        if (!(t >= 0.0f) || !std::isfinite(t))
            return kNone;
        deepest = std::max(deepest, view.Dot(origin + direction * t - eye));
    }
    return deepest + pixel + std::abs(depth) * 1e-5f;
}

} // namespace

bool FeatureManager::hasPickableFeatures() const
{
    return std::any_of(mEdgeData.begin(), mEdgeData.end(),
                       [](const ox::oxPointer<ox::oxEdgeFeaturesData>& data) { return bool(data); });
}

bool FeatureManager::getFeatureAt(int x, int y, const VisibleSurface* visible, int& instanceIndex,
                                  uint32_t& featureIndex) const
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
    // over all of them is the last one found. A feature behind what the
    // cursor shows is hidden: it is left to the surface pick.
    float best = visible ? visibleDepthLimit(*camera, viewport, point, *visible)
                         : std::numeric_limits<float>::infinity();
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

bool FeatureManager::pickAt(const QPoint& position, const VisibleSurface* visible)
{
    int instanceIndex = -1;
    uint32_t featureIndex = 0;
    if (!getFeatureAt(position.x(), position.y(), visible, instanceIndex, featureIndex))
        return false;
    selectFeature(instanceIndex, featureIndex);
    return true;
}

void FeatureManager::onMouseMove(const QFlags<Qt::MouseButton>& buttons, int x, int y, const VisibleSurface* visible)
{
    int instanceIndex = -1;
    uint32_t featureIndex = 0;
    if (buttons == Qt::NoButton && getFeatureAt(x, y, visible, instanceIndex, featureIndex))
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
