#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxGeometry;
class oxIndexBuffer;
class oxMaterialState;
class oxNode;
class oxSpatial;
class oxVertexBuffer;

// Fuses every triangle mesh of a subtree into one geometry in world space.
//
// Meshes are met depth first, a node before its children, children in slot
// order. A mesh takes part when its vertices (at least three position floats)
// and its indices (16 or 32-bit) are in memory; a mesh without normals
// contributes zero normals. The subtree must not change between the count
// and the copy, and world transformations are read as they stand.
class OX_SCENEGRAPH_API oxSceneMerger {
public:
    oxSceneMerger() = default;
    oxSceneMerger(const oxSceneMerger&) = default;
    oxSceneMerger& operator=(const oxSceneMerger&) = default;

    // A new, unreferenced geometry of positions and unit normals (the normals
    // transformed by the inverse transpose, or recomputed from the triangles
    // with computeNormals) over one vertex and one 32-bit index buffer. False,
    // out unchanged, for a null root, no vertex or no index, or totals beyond
    // the 32-bit signed range.
    static bool CreateFusionNode(oxGeometry*& out, oxNode* root, bool computeNormals);
    // Copies emissive, ambient, diffuse, specular and shininess of the first
    // mesh with a material state; found tells whether there was one. Every
    // mesh met up to it is marked material-dirty.
    static void GetFirstMaterial(oxSpatial* root, oxMaterialState* target, bool& found);
    // Totals of the meshes that take part, and the number of visited nodes
    // (every node, the root included).
    static void GetNbVerticesAndIndices(oxSpatial* root, int& vertices, int& indices, int& nodes);

private:
    static void AccumVertexAndIndexBuffers(oxSpatial* node, oxVertexBuffer* vertices, oxIndexBuffer* indices,
                                           int& vertexOffset, int& indexOffset);
};

} // namespace ox
