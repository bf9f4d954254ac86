#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <vector>

namespace Wm4 {
template <class Real>
class Vector3;
template <class Real>
class Sphere3;
} // namespace Wm4

namespace ox {

class oxBoundingVolume;
class oxGeometry;
class oxTriMesh;
class oxTriangles;
class oxVertexBuffer;

// Static services on scene meshes, shared by the mesh algorithms.
class OX_SCENEGRAPH_API oxMeshUtils {
public:
    // Copies one vertex between two layouts: for each channel both layouts
    // carry (position, blend weight, blend indices, normal, colour sets 0 and
    // 1, fog, point size, every common texture-coordinate set, tangent,
    // bitangent) the smaller component count; destination floats beyond it
    // keep their values. Colour sets from the third on and the user channels
    // are not copied. False, nothing copied, for a null buffer or an index
    // outside either buffer.
    static bool CopyVertexData(const oxVertexBuffer* source, oxVertexBuffer* destination, int sourceIndex,
                               int destinationIndex);
    // Compares every attribute but the position of vertices a and b (valid
    // indices): normals by the cosine threshold (ignored at -1 or less; by
    // tuple equality unless they have three components), the others as tuples
    // within 1e-5.
    static bool VerticesHaveSimilarAttrib(const oxVertexBuffer* buffer, int a, int b, float normalCosine);
    static bool VerticesHaveSimilarNormal(const oxVertexBuffer* buffer, int a, int b, float normalCosine);
    // Adds each face normal weighted by the corner angle to the normals
    // already stored, then normalises: pass zeroed normals for face normals
    // alone. Nothing without a normal channel.
    static void RecomputeNormals(oxTriMesh& mesh);
    // Tangents (and bitangents when present) from texture-coordinate set
    // `set`, each vertex taking the first non-zero tangent of the triangles
    // that use it. On failure error is 1 (no tangent channel), 2 (positions or
    // normals not of three floats), 3 (no such two-float set) or 4 (tangent
    // not of three floats), a DEBUG log record says why and nothing changes.
    static bool CreateTangentSpaceUsingTCoord(oxTriangles* mesh, int set, int& error);
    // A new, unreferenced buffer holding the mesh's vertices in world space
    // (positions transformed, normals, tangents and bitangents by the inverse
    // transpose and renormalised). Null when the mesh has no vertex data in memory.
    static oxVertexBuffer* CreateBakedVBuffer(oxTriMesh* mesh);
    // Centre = mean position, radius = largest distance to it (at least one vertex).
    static Wm4::Sphere3<float> ComputeSphereAverageFromData(const oxVertexBuffer* buffer);
    static void computeAABB(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& halfExtents,
                            const oxBoundingVolume& bound);
    // Drops triangle `face` by moving the later indices down; nothing for a
    // null geometry or a face outside the triangle count.
    static void RemoveFace(oxGeometry* geometry, int face);
    // Replaces the mesh's vertex buffer by one of positions, normals and an
    // RGB colour set 0 per vertex. A vertex's score s is minus its distance in
    // front of the last face plane of the reference (in face order) that it
    // lies strictly in front of; a vertex in front of none takes the largest
    // score met so far. Green when s < 0.2 x the largest score, else red.
    // Faces of the reference without area have no plane; nothing happens when
    // either mesh cannot be read.
    static void ComputeError(oxTriMesh* mesh, oxTriMesh* reference);
    // Zero for a zero-length vector or one whose reciprocal length is not
    // finite; never a non-finite component from a finite input.
    static Wm4::Vector3<float> NormalizedOrZero(const Wm4::Vector3<float>& v);

    // All geometries below root (ignored subtrees skipped, hidden ones
    // walked) as one new, unreferenced mesh of positions and face normals:
    // model-space positions closer than the box diagonal times
    // toleranceRatio are fused, transitively, into one vertex at their mean;
    // the index lists follow in walk order, degenerate triangles included.
    static oxGeometry* MergeNodeGeometries(oxPointer<oxSpatial> root, float toleranceRatio);
    // The clustering step of MergeNodeGeometries: clusterOf[i] receives the
    // cluster number of point i, clusters being the connected components of
    // "closer than tolerance", numbered in order of the point each cluster
    // was gathered into.
    // Returns the cluster count. No fusion for a tolerance of zero or less
    // or a non-finite one.
    static int ClusterPositions(const std::vector<Wm4::Vector3<float>>& points, float tolerance,
                                std::vector<int>& clusterOf);

    // Cuts a planar or nearly planar polygon of n >= 3 corners, given as
    // indices into the vertex buffer (only positions are read), into n - 2
    // triangles written to output (3 (n - 2) indices, each triangle wound
    // like the polygon). The polygon is projected onto its best-fit plane and
    // ears are clipped there; an outline that crosses itself is split at its
    // first crossing and each part cut on its own.
    //
    // True when the outline turns exactly once around (a simple polygon);
    // false otherwise, the output still filled. A polygon that cannot be
    // placed (no buffer, a corner without a position) is fanned from its
    // first corner and answers false; fewer than three corners write nothing
    // and answer false. output may overlap polygon.
    static bool TriangulatePolygon(const oxVertexBuffer* vertices, const int* polygon, int* output, unsigned n);
    // The same over a plain point list: polygon indexes points, which holds
    // pointCount points.
    static bool TriangulatePolygon(const Wm4::Vector3<float>* points, unsigned pointCount, const int* polygon,
                                   int* output, unsigned n);

    // Collects the visited nodes derived from T. Forced-ignored nodes and
    // hidden ones (culling mode 1) are skipped with their subtrees unless the
    // matching flag asks for them. Holds no references.
    template <class T>
    class GetNodeFunctor : public oxSceneGraphVisitor::Functor {
    public:
        GetNodeFunctor(std::vector<T*>& nodes, bool visitIgnored, bool visitHidden)
            : mNodes(nodes), mVisitIgnored(visitIgnored), mVisitHidden(visitHidden)
        {}

        bool acceptObject(oxSpatial* spatial) override
        {
            if (!mVisitIgnored && spatial->isIgnored())
                return false;
            if (!mVisitHidden && spatial->getCullingMode() == oxSpatial::CULLING_HIDDEN)
                return false;
            return true;
        }
        void onObject(oxSpatial* spatial) override
        {
            if (T* node = oxStaticCast<T>(spatial))
                mNodes.push_back(node);
        }

    private:
        std::vector<T*>& mNodes;
        bool mVisitIgnored;
        bool mVisitHidden;
    };
};

} // namespace ox
