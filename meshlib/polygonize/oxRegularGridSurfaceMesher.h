#pragma once

#include "meshlib/polygonize/oxSurfacePolygonizer.h"

#include "system/oxProgressNotifier.h"

namespace ox {

class oxGeometry;
class oxPointSetSurface;

// Marching cubes over a regular grid of 2^depth cells per axis around the
// points, seeded at the cells that hold points and grown from cell to cell
// across the faces the surface crosses, so that only cells near the surface
// are ever evaluated.
class OX_MESHLIB_API oxRegularGridSurfaceMesher : public oxSurfacePolygonizer, public oxProgressMonitorable {
public:
    // The surface is the caller's and must outlive the mesher.
    explicit oxRegularGridSurfaceMesher(const oxPointSetSurface* surface) : oxSurfacePolygonizer(surface) {}

    // A new geometry (positions, zero normals, 32-bit triangles) owned by the
    // caller; empty for a surface without points or without a crossing.
    oxGeometry* computeMesh() override;
    // Clamped to 1 ... 10 when meshing: keys hold 10 bits per axis.
    void setDepth(unsigned depth) { mDepth = depth; }
    unsigned getDepth() const { return mDepth; }

private:
    unsigned mDepth = 7;
};

} // namespace ox
