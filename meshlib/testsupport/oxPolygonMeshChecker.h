#pragma once

// An independent check of a polygon mesh's structure, over its own
// half-edge map: face sizes, degenerate faces, manifold and consistently
// oriented edges, boundary and Euler characteristic, edge lengths.

#include "platform/wm4/Wm4Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

struct PolygonMeshReport {
    size_t triangles = 0;
    size_t quads = 0;
    size_t otherFaces = 0;
    // Faces that repeat a vertex or enclose no area.
    size_t degenerateFaces = 0;
    // Undirected edges with more than two faces; directed edges used twice.
    size_t overfullEdges = 0;
    size_t repeatedHalfEdges = 0;
    size_t boundaryEdges = 0;
    size_t edges = 0;
    // Vertices at least one face uses.
    size_t usedVertices = 0;
    double meanEdgeLength = 0.0;
    // Problems found, one per line (first few of each kind).
    std::string problems;

    size_t faces() const { return triangles + quads + otherFaces; }
    long euler() const { return long(usedVertices) - long(edges) + long(faces()); }
    bool manifoldAndOriented() const { return overfullEdges == 0 && repeatedHalfEdges == 0; }
};

PolygonMeshReport checkPolygonMesh(const std::vector<Wm4::Vector3<float>>& positions,
                                   const std::vector<std::vector<uint32_t>>& faces);

// The Euler characteristic of a triangle list over its used vertices.
long triangleListEuler(const std::vector<uint32_t>& indices);

} // namespace ox::test
