#pragma once

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {
class oxNode;
class oxSpatial;
}

namespace ox::test {

// Meshes made by code for the simplification tests and benchmarks. Every
// mesh has 32-bit indices; layout: positions, plus normals and one set of two
// texture coordinates when asked.
struct SimpleMesh {
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex, or empty
    std::vector<float> tcoords;   // 2 per vertex, or empty
    std::vector<uint32_t> indices;
};

// A flat n x n grid of quads (2 n^2 triangles) in the z = 0 plane, side 1.
SimpleMesh makeGrid(int n, bool withAttributes = false);
// The upper half of a unit sphere, open at the equator.
SimpleMesh makeHemisphere(int rings, int segments);
// A closed torus, radii R and r.
SimpleMesh makeTorus(int major, int minor, float R = 1.0f, float r = 0.3f);
// A height field over [0, 1]^2 with deterministic noise of the given amplitude.
SimpleMesh makeTerrain(int n, float amplitude, uint32_t seed);
// An open cylinder with a texture seam: the first and last columns share
// positions but not texture coordinates.
SimpleMesh makeSeamedCylinder(int around, int along, float radius = 0.5f, float height = 1.0f);

// The mesh as a scene-graph triangle mesh with its own buffers.
oxPointer<oxTriMesh> toTriMesh(const SimpleMesh& mesh, const std::string& name = "");

// Triangles of a scene-graph mesh, whatever the index buffer's type.
int triangleCount(const oxTriMesh* mesh);

} // namespace ox::test

namespace ox::test {

// A scene for the multi-pass tests: a root with `children` child nodes named
// "part<i>", each holding `meshesPerChild` grids or hemispheres of about
// `triangles` triangles. With sharedVertices, the two first meshes of every
// child share one vertex buffer (with different index buffers).
struct TestScene {
    oxPointer<oxNode> root;
    std::vector<oxTriMesh*> meshes;
};
TestScene makeTestScene(int children, int meshesPerChild, int triangles, bool sharedVertices = false);

// Sum of triangles x instance count over the subtree, as the simplification counts it.
uint64_t instancedTriangles(oxSpatial* root);
// Every triangle mesh under the spatial, in walk order.
std::vector<oxTriMesh*> meshesOf(oxSpatial* root);

} // namespace ox::test
