#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstddef>
#include <set>
#include <vector>

namespace ox {

class oxCrossField;
class oxGenericGeometry;
class oxHierarchicalVoxelizer;
class oxMeshProperties;
class oxVertexBuffer;

// Renderable drawings of the algorithms' intermediate data. Each builds new
// buffers (32-bit indices, no computed normals) and answers a new geometry
// that the caller owns; no input is changed.
class OX_MESHLIB_API oxDataToGeometry {
public:
    // Two crossed ribbons per edge (i, j), i < j, each drawn with both
    // windings: 8 vertices and 4 quads an edge, half as wide as a hundredth
    // of the mean edge length, coloured by colour set 0 of the points (white
    // without it).
    static oxGenericGeometry* GraphToGeometry(const oxVertexBuffer* points,
                                              const std::vector<std::set<size_t>>& adjacency);

    // A ribbon across the surface along every edge of the field's cut graph,
    // 0.01 off each side along the vertex normals, drawn with both windings.
    static oxGenericGeometry* CutGraphToGeometry(const oxCrossField& field);

    // Two thin diamonds per triangle along the directions of its cross, a
    // third of its smallest altitude long; the reference branch's tip is
    // brown, the rest white, or red where the field has no angle (+inf). An
    // octahedron of the mean glyph size marks each singular vertex.
    static oxGenericGeometry* CrossFieldToGeometry(const oxCrossField& field);

    // The six faces of every leaf voxel as quads over the voxeliser's own
    // vertices, all white.
    static oxGenericGeometry* HierarchicalVoxelizerToGeometry(const oxHierarchicalVoxelizer& voxelizer);

    // The mesh's vertices coloured by max(|k1|, |k2|) scaled by the model's
    // largest extent over 10 pi, on a red-yellow-green-blue ramp from 0 to 1;
    // white where that is not positive, and everywhere when the curvature
    // table was not computed for this mesh.
    static oxGenericGeometry* CurvatureToGeometry(const oxMeshProperties& properties);

    // A fan of segments triangles per point in the point's tangent plane,
    // radius its point size times scale, coloured by its normal direction
    // around a black centre.
    static oxGenericGeometry* VertexBufferToSplatGeometry(const oxVertexBuffer* points, float scale, unsigned segments);

    // With needles and a normal channel, a square needle along each normal
    // (length the normal's times the typical point spacing); otherwise a
    // three-axis cross of a third of that spacing per point.
    static oxGenericGeometry* VertexBufferToGeometry(const oxVertexBuffer* points, bool needles);

    // An equilateral triangle per point, of side the typical point spacing,
    // in the plane across its normal.
    static oxGenericGeometry* VertexBufferToGeometry2(const oxVertexBuffer* points);
};

} // namespace ox
