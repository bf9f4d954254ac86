/*
 * Builds the line sets, point sets and node tree with which features are shown. The caller makes
 * markers with newFeatureLines and newFeaturePoints in the feature's own space, then hands them to
 * newFeatureRoot, which hangs them below the two transformations.
 */
#include "measure/features/detail/oxFeatureDisplay.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/nodes/oxNode.h"

namespace ox::detail {

oxLine* newFeatureLines(const std::vector<Wm4::Vector3<float>>& points, const std::vector<std::uint32_t>& indices,
                        bool strip, const Wm4::ColorRGB& color, float alpha, float width, int drawMethod)
{
    // Without indices the points are taken in order. When strip is false they pair up, so four
    // points give two separate segments.
    std::vector<std::uint32_t> order = indices;
    if (order.empty()) {
        for (std::uint32_t i = 0; i < points.size(); ++i)
            order.push_back(i);
    }
    auto* line = new oxLine(int(points.size()), int(order.size()), strip);
    for (std::uint32_t i = 0; i < points.size(); ++i)
        line->setVertexPosition(i, points[i]);
    for (std::uint32_t i = 0; i < order.size(); ++i)
        line->setIndex(i, order[i]);
    line->setColor(Wm4::ColorRGBA(color.R(), color.G(), color.B(), alpha));
    line->setWidth(width);
    line->setDrawMethod(oxLine::DrawMethod(drawMethod));
    // Called after the vertices, indices and style have been set.
    line->UpdateMS(false, false, -2);
    return line;
}

oxPoint* newFeaturePoints(const std::vector<Wm4::Vector3<float>>& points, float width, const Wm4::ColorRGB& color)
{
    auto* set = new oxPoint(int(points.size()));
    for (std::uint32_t i = 0; i < points.size(); ++i)
        set->addPoint(i, points[i]);
    set->setWidth(width);
    set->setVisibleColor(color);
    set->setHiddenColor(color);
    set->UpdateMS(false, false, -2);
    return set;
}

oxNode* newFeatureRoot(const oxGenericTransformation<float>& T, const oxGenericTransformation<float>& W,
                       const std::vector<oxSpatial*>& markers)
{
    // Two nested nodes keep T and W apart: a marker point p appears at T(W p), so T can be edited
    // on the root alone.
    auto* root = new oxNode;
    root->editLocalTransform(true) = T;
    auto* inner = new oxNode;
    inner->editLocalTransform(true) = W;
    for (oxSpatial* marker : markers)
        inner->attachChild(marker);
    root->attachChild(inner);
    return root;
}

} // namespace ox::detail
