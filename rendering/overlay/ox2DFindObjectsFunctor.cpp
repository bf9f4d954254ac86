/*
 * Sorts visited nodes into the overlay lists: acceptObject screens a node, and onObject files
 * geometry by its type.
 */
#include "rendering/overlay/ox2DFindObjectsFunctor.h"

#include "scenegraph/geometry/oxDynamic2DGrid.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/geometry/oxSelectionCube.h"

namespace ox {

ox2DFindObjectsFunctor::~ox2DFindObjectsFunctor() = default;

bool ox2DFindObjectsFunctor::acceptObject(oxSpatial* spatial)
{
    return spatial && !spatial->isIgnored() && spatial->getCullingMode() != oxSpatial::CULLING_HIDDEN;
}

void ox2DFindObjectsFunctor::onObject(oxSpatial* spatial)
{
    if (!spatial || !spatial->IsDerived(oxBaseGeometry::TYPE))
        return;
    // The order of the casts matters: a grid is a line too, so asking for a line first would put
    // grids into mLines. Geometry of another type goes into no list.
    if (auto* cube = oxStaticCast<oxSelectionCube>(spatial))
        mCubes->push_back(cube);
    else if (auto* point = oxStaticCast<oxPoint>(spatial))
        mPoints->push_back(point);
    else if (auto* grid = oxStaticCast<oxDynamic2DGrid>(spatial))
        mGrids->push_back(grid);
    else if (auto* line = oxStaticCast<oxLine>(spatial))
        mLines->push_back(line);
}

} // namespace ox
