/*
 * Translates scene nodes into line sets for the rasteriser: a node is first tested for one of the
 * accepted kinds, then its buffers, width, colour, dash length and depth mode are filled in by
 * kind. The camera kept in the builder matters only to grids, whose geometry is refreshed for it,
 * so it must be set before their sets are built.
 */
#include "softrenderer/lines/oxLineBatchBuilder.h"

#include "scenegraph/geometry/oxDynamic2DGrid.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/geometry/oxSelectionCube.h"

#include <algorithm>
#include <cmath>

namespace ox {

std::uint32_t oxLineBatchBuilder::PackColor(const Wm4::ColorRGBA& color)
{
    // Out of range and NaN components are held to 0 ... 1 first.
    auto byte = [](float c) {
        const float held = c > 0.0f ? std::min(c, 1.0f) : 0.0f;
        // A full component gives 256, which would spill into the neighbouring byte; the limit
        // makes it 255, while 0.5 gives 128.
        return std::min(std::uint32_t(std::floor(256.0f * held)), 255u);
    };
    return byte(color.A()) << 24 | byte(color.R()) << 16 | byte(color.G()) << 8 | byte(color.B());
}

bool oxLineBatchBuilder::checkSpatial(const oxSpatial* node)
{
    return oxStaticCast<oxLine>(node) || oxStaticCast<oxSelectionCube>(node) || oxStaticCast<oxPoint>(node);
}

sr::srLineRasterizer::tGenericLineSet oxLineBatchBuilder::buildLineSetFromSpatial(oxSpatial* node)
{
    using Set = sr::srLineRasterizer;
    Set::tGenericLineSet set;
    // The set points at the node's own transformation, so the node must outlive the set.
    set.worldTransform = &node->getWorldTransform();
    // The refresh comes before the buffers are fetched, so that the set describes the refreshed
    // grid.
    if (auto* grid = oxStaticCast<oxDynamic2DGrid>(node))
        grid->refreshGeometry(mCamera);
    if (auto* line = oxStaticCast<oxLine>(node)) {
        set.vertexBuffer = line->getVertexBuffer();
        set.indexBuffer = line->getIndexBuffer();
        set.width = line->getWidth();
        set.isStrip = line->isStrip();
        set.color = PackColor(line->getColor());
        switch (int(line->getDrawMethod())) {
        case 0:
        case 3:
            set.dashLength = 0.0f;
            set.depthMode = Set::eAlwaysVisible;
            break;
        case 1:
            set.dashLength = 6.0f;
            set.depthMode = Set::eDepthTested;
            break;
        case 2:
            set.dashLength = 6.0f;
            set.depthMode = Set::eDashWhenHidden;
            break;
        default:
            set.dashLength = 0.0f;
            set.depthMode = Set::eDepthTested;
            break;
        }
    } else if (auto* cube = oxStaticCast<oxSelectionCube>(node)) {
        set.vertexBuffer = cube->getVertexBuffer();
        set.indexBuffer = cube->getEdgeBuffer().get();
        const Wm4::ColorRGB& edge = cube->getEdgeColor();
        set.color = PackColor(Wm4::ColorRGBA(edge.R(), edge.G(), edge.B(), 1.0f));
        set.width = 2.0f;
        set.dashLength = 6.0f;
        set.depthMode = Set::eDashWhenHidden;
    } else if (auto* points = oxStaticCast<oxPoint>(node)) {
        set.vertexBuffer = points->getVertexBuffer();
        // Without indices the rasteriser makes each vertex a segment of zero length, drawn as a
        // square of side width.
        set.indexBuffer = nullptr;
        const Wm4::ColorRGB& visible = points->getVisibleColor();
        set.color = PackColor(Wm4::ColorRGBA(visible.R(), visible.G(), visible.B(), 1.0f));
        set.width = points->getWidth();
        set.dashLength = 0.0f;
        set.depthMode = Set::eAlwaysVisible;
    }
    return set;
}

} // namespace ox
