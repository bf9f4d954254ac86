#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <vector>

namespace ox {

class oxDynamic2DGrid;
class oxLine;
class oxPoint;
class oxSelectionCube;

// Gathers the overlay primitives of a subtree into the lists of the overlay
// pass, each node into the first list it fits: selection cubes, points,
// grids (a grid is a line too), lines. Ignored and hidden (culling mode 1)
// nodes are skipped with their subtree. The lists hold references, so that
// a node removed from the scene between two gatherings is never a dangling
// pointer.
struct OX_RENDERING_API ox2DFindObjectsFunctor : public oxSceneGraphVisitor::Functor {
    ox2DFindObjectsFunctor(std::vector<oxPointer<oxLine>>* lines, std::vector<oxPointer<oxSelectionCube>>* cubes,
                           std::vector<oxPointer<oxDynamic2DGrid>>* grids, std::vector<oxPointer<oxPoint>>* points)
        : mLines(lines), mCubes(cubes), mGrids(grids), mPoints(points)
    {}
    ~ox2DFindObjectsFunctor() override;

    void onObject(oxSpatial* spatial) override;
    bool acceptObject(oxSpatial* spatial) override;

    std::vector<oxPointer<oxLine>>* mLines;
    std::vector<oxPointer<oxSelectionCube>>* mCubes;
    std::vector<oxPointer<oxDynamic2DGrid>>* mGrids;
    std::vector<oxPointer<oxPoint>>* mPoints;
};

} // namespace ox
