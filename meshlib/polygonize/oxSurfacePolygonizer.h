#pragma once

#include "meshlib/oxMeshLibApi.h"

namespace ox {

class oxGeometry;
class oxPointSetSurface;

// Base of the meshers of point-set surfaces, and holder of the case tables
// that every polygoniser of the library shares: cubes (marching cubes),
// squares with extra points on their edges, and tetrahedra.
class OX_MESHLIB_API oxSurfacePolygonizer {
public:
    explicit oxSurfacePolygonizer(const oxPointSetSurface* surface = nullptr) : mSurface(surface) {}
    oxSurfacePolygonizer(const oxSurfacePolygonizer&) = default;
    oxSurfacePolygonizer& operator=(const oxSurfacePolygonizer&) = default;
    virtual ~oxSurfacePolygonizer() = default;

    // A new mesh of the surface, or null.
    virtual oxGeometry* computeMesh() = 0;

    // Cube corner c has x = bit 0, y = bit 1, z = bit 2. config has bit c set
    // for the corners inside. Returns the row of up to five triangles (three
    // edge numbers each, ended by -1); edgeTable receives the 12 edges as
    // corner pairs.
    static const int* GetCubePolygonConfiguration(unsigned config, unsigned& count, const unsigned*& edgeTable);
    // Square vertices 0, 2, 4, 6 are the corners counter-clockwise, 1, 3, 5, 7
    // the points on the edges between them, 8 the centre. Configurations 0 to
    // 15 say by their bits which edge points exist; 16 has all and the centre.
    static const unsigned* GetSquarePolygonConfiguration(unsigned config, unsigned& count);
    // Bit k set for tetrahedron vertex tk inside; triangles by edge numbers
    // 0 (t0 t1), 1 (t1 t2), 2 (t0 t2), 3 (t0 t3), 4 (t1 t3), 5 (t2 t3).
    static const unsigned* GetTetrahedronPolygonConfiguration(unsigned config, unsigned& count);

    // The classic 256-row table as published, indexed by its own corner
    // numbering.
    static const int (&ClassicCubeTable())[256][16];

protected:
    const oxPointSetSurface* mSurface;
};

} // namespace ox
