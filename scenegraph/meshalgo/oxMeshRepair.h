#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <set>
#include <utility>
#include <vector>

namespace Wm4 {
template <class Real>
class Vector3;
} // namespace Wm4

namespace ox {

class oxIndexBuffer;
class oxTriMesh;

// Static repair operations on triangle meshes (32-bit index lists, three
// corners a face, faces numbered by their first index / 3).
//
// Operations that change the number of indices or vertices install new
// buffers in the mesh; the others edit the current ones in place. Every
// operation that reads positions first checks that the mesh is usable: a
// vertex buffer in memory with three-float positions, a 32-bit index buffer
// in memory, and no index outside the vertex buffer. A mesh that fails the
// check is left as it is (with a line on the standard error stream), so a
// damaged file cannot make a repair read or write past a buffer.
//
// With the report flag, the operations write their summary lines to the
// standard output. Vertices that a repair appends or keeps carry every
// channel of the vertex they come from, not only positions and normals.
class OX_SCENEGRAPH_API oxMeshRepair {
public:
    // One face of the adjacency list used by the orientation repair:
    // neighbours are the faces sharing exactly two corners with it.
    struct _FaceStruct {
        int faceIndex = 0;
        std::vector<int> neighbours;
        bool visited = false;
    };

    // One gap between a boundary vertex and the nearest other boundary vertex
    // (nearestVertex, edge fields -1) or the nearest boundary edge
    // (edgeStart/edgeEnd, nearestVertex -1); distance is squared, the largest
    // float when nothing was measured.
    struct MeasureData {
        int vertex = -1;
        int nearestVertex = -1;
        int edgeStart = -1;
        int edgeEnd = -1;
        float distance = 0.0f;
        bool operator<(const MeasureData& other) const { return distance < other.distance; }
    };

    oxMeshRepair() = default;
    oxMeshRepair(const oxMeshRepair&) = default;
    oxMeshRepair& operator=(const oxMeshRepair&) = default;
    virtual ~oxMeshRepair();

    // True when the index list stores a face on these three corners. A face
    // stored with the opposite winding turns the triple into (b, a, c), so
    // that it afterwards names the stored winding.
    static bool GetRightOrder(int face[3], const oxIndexBuffer* indices);
    // Unit normal of (P1 - P0) x (P2 - P0); zero for a face without area.
    static Wm4::Vector3<float> ComputeNormal(const int face[3], const oxTriMesh* mesh);
    // Reverse every winding in place (vertex normals are left alone).
    static void InvertNormal(oxTriMesh* mesh);
    static void InvertFaceNormal(oxTriMesh* mesh);

    // Collapses edges shorter than tolerance times the model bound's radius
    // (each surviving vertex moves to the midpoint of what it absorbed), then
    // drops the faces this made degenerate and the vertices no face uses.
    // Only vertices joined by an edge are merged.
    static void WeldVertices(oxTriMesh* mesh, bool report, float tolerance);
    // Drops faces with a repeated corner; a mesh whose faces are all
    // degenerate ends with no face.
    static void RemoveDegeneratedFaces(oxTriMesh* mesh, bool report);
    // Drops vertices no face uses, keeping the order of the others.
    static void RemoveIsolateVertices(oxTriMesh* mesh, bool report);
    // Keeps the first vertex of each exactly equal position and points every
    // corner at it.
    static void RemoveDuplicatedVertices(oxTriMesh* mesh, bool report);
    // Every normal becomes the normalised mean of its edge neighbours'
    // normals (zero for a vertex without neighbours). Nothing without normals.
    static void NormalSmoothing(oxTriMesh* mesh);

    // Gives each fan of faces around a vertex beyond the first its own copy
    // of the vertex, so that the faces around every vertex are edge-connected.
    static void RemoveNonManifoldVertices(oxTriMesh* mesh, bool report);
    // Gives every face beyond the second on an edge its own copies of the
    // edge's two ends.
    static void RemoveNonManifoldEdges(oxTriMesh* mesh, bool report);

    // Edges used by an odd number of faces, smaller index first. Empty for a
    // mesh that cannot be read.
    static std::set<std::pair<int, int>> FindBoundary(const oxTriMesh* mesh);
    // Closes every loop of three boundary edges: a well-shaped one is a hole
    // and gets a face wound like its neighbours; a flat one is a T-junction,
    // and the face on its long edge is split at the middle vertex (moved onto
    // that edge with move). A loop that already is a face is left alone.
    static void RemoveTJunction(oxTriMesh* mesh, bool report, bool move);

    // Makes windings consistent inside every edge-connected part, each part
    // turned to face a view point outside its own bound.
    static void RemoveFlipFace(oxTriMesh* mesh, bool report);
    // Mirrors across the shared edge a vertex that lies inside, and in the
    // plane of, the neighbouring face (a face folded back onto it).
    static void RemoveOverlap(oxTriMesh* mesh, bool report);

protected:
    // Third corner of the first face on edge a-b; -1 when no face has it.
    static int FindOppositFaceVertex(int a, int b, const oxTriMesh* mesh);
    // Appends a face unless two of its corners are equal.
    static void AddFace(const int face[3], oxTriMesh* mesh);
    // Removes the face stored with these corners (reordered as by
    // GetRightOrder); nothing when none or when it is the last face.
    static void RemoveFace(int face[3], oxTriMesh* mesh);
    static void MoveVertex(int vertex, Wm4::Vector3<float> position, oxTriMesh* mesh);
    // Both vertices move to their midpoint.
    static void MergeVertex(int a, int b, oxTriMesh* mesh);
    // Replaces the diagonal q0-q2 of the faces (q0, q1, q2) and (q0, q2, q3)
    // by q1-q3, keeping windings; a missing half is added, wound like the
    // found one.
    static void InvertEdgeOnFace(const int quad[4], oxTriMesh* mesh);
    static void InvertNormal(oxTriMesh* mesh, const std::vector<_FaceStruct>& faces);

    // Reorders the triple so that its obtuse (or largest) angle is in the
    // middle; returns the cosine there.
    static float FindTVertex(int face[3], const oxTriMesh* mesh);
    // Splits the face (a, b, h) at t, which lies on a-b.
    static void FixTJunction(int t, int a, int b, int h, int unused, oxTriMesh* mesh, bool move);
    // Joins v to the boundary edge: the face on the edge is split at v.
    static void MergeVertexEdge(int v, std::pair<int, int> edge, oxTriMesh* mesh, bool move);
    static void InitializeBoundaryDistance(const oxTriMesh* mesh, std::vector<MeasureData>& measures,
                                           std::set<std::pair<int, int>>& edges, bool vertexMode,
                                           const std::vector<std::set<int>>& exclusion);
    static void UpdateBoundaryDistance(std::vector<MeasureData>& measures, const oxTriMesh* mesh, bool vertexMode,
                                       std::vector<std::set<int>>& exclusion, int v, int w, std::pair<int, int> edge);

    // Edge-connected parts in order of their lowest face, breadth first.
    static void DetectConnexPart(const std::vector<_FaceStruct>& faces, std::vector<std::vector<_FaceStruct>>& parts,
                                 bool report);
};

} // namespace ox
