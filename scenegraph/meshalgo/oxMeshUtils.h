#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <string>
#include <vector>

namespace Wm4 {
template <class Real>
class Vector3;
template <class Real>
class Sphere3;
template <class Real>
class Frustum3;
template <class Real>
class Box3;
} // namespace Wm4

namespace ox {

class oxBaseGeometry;
class oxBoundingVolume;
class oxCamera;
class oxGeometry;
class oxImage;
class oxLight;
class oxLODNode;
class oxNode;
class oxRenderableSpatial;
class oxTexture;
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
    // first crossing and each part cut on its own. An outline that touches
    // itself (a corner on another edge or corner, both loops turning the
    // same way) is split there into its loops, the triangles left over
    // written with no area at the touching corner.
    //
    // True when the outline turns exactly once around (a simple polygon, or
    // one that only touches itself); false otherwise, the output still filled. A polygon that cannot be
    // placed (no buffer, a corner without a position) is fanned from its
    // first corner and answers false; fewer than three corners write nothing
    // and answer false. output may overlap polygon.
    static bool TriangulatePolygon(const oxVertexBuffer* vertices, const int* polygon, int* output, unsigned n);
    // The same over a plain point list: polygon indexes points, which holds
    // pointCount points.
    static bool TriangulatePolygon(const Wm4::Vector3<float>* points, unsigned pointCount, const int* polygon,
                                   int* output, unsigned n);

    // --- Scene queries, level-of-detail nodes, light cameras ---
    // Every walk is the pre-order walk of oxSceneGraphVisitor from the given
    // node. Texture types are oxTexture::TexType base values.

    // Clear the vector, then collect the nodes of that class (hidden ones
    // walked; ignored subtrees only with includeIgnored).
    static void GetMeshes(std::vector<oxRenderableSpatial*>& meshes, oxSpatial* root, bool includeIgnored);
    static void GetMeshes(std::vector<oxSpatial*>& meshes, oxSpatial* root, bool includeIgnored);
    static void GetMeshes(std::vector<oxGeometry*>& meshes, oxSpatial* root, bool includeIgnored);
    static void GetMeshes(std::vector<oxTriMesh*>& meshes, oxSpatial* root, bool includeIgnored);
    // Append the geometries whose dirtiness flags meet the mask (with) or
    // miss it (without); a subtree whose root fails the test is not entered.
    static void GetoxGeometriesWithFlag(oxSpatial* root, std::vector<oxGeometry*>& geometries, uint32_t mask,
                                        bool unused = false);
    static void GetoxGeometriesWithoutFlag(oxSpatial* root, std::vector<oxGeometry*>& geometries, uint32_t mask,
                                           bool unused = false);
    // Appends the spatials named exactly name (the vector is not cleared).
    static void GetObjectsByName(const std::string& name, oxNode* root, std::vector<oxSpatial*>& objects,
                                 bool includeIgnored);
    // Every slot of the geometry's texture state in order, empty ones as null.
    static void GetTextures(const oxBaseGeometry* geometry, std::vector<oxTexture*>& textures, int type);
    // The images of the geometry's textures of that type (16 takes them all);
    // a mix or fall-off texture gives the images of its two maps.
    static void GetImages(oxBaseGeometry* geometry, std::vector<oxImage*>& images, int type);
    static void GetImages(oxSpatial* root, std::vector<oxImage*>& images, bool unused);
    static void GetImages(const std::vector<oxBaseGeometry*>& geometries, std::vector<oxImage*>& images);
    // Sets (never clears) the flags: a material alpha below 0.01, an opacity texture.
    static void hasOpacity(oxGeometry* geometry, bool& transparentMaterial, bool& opacityMap);
    static bool hasTextureType(oxGeometry* geometry, int type);
    // The first node from spatial up to the root with a skin or keyframe
    // controller or one of the names; null if none.
    static oxSpatial* getFirstAnimatedAncestor(oxSpatial* spatial, const std::vector<std::string>& names);
    static bool hasGeometricAnimation(const oxSpatial* spatial, const std::vector<std::string>& names);
    // Makes the materials of the geometries below node emit white.
    static void selfIlluminate(oxNode* node);
    // Removes every light node below node.
    static void stripLights(oxNode* node);
    // Gives each mesh without a material a default one of diffuse 0.8 grey.
    static void SetDefaultMaterialState(std::vector<oxTriMesh*>* meshes);
    // Location, axes and frustum bounds; not the projection kind.
    static void CopyCamera(oxCamera* destination, const oxCamera* source);
    static oxLODNode* GetLODParent(oxSpatial* spatial);
    // The slot of the nearest level-of-detail ancestor through which spatial
    // hangs below it; 0 without one.
    static int GetLODLevel(const oxSpatial* spatial);
    // Removes child from its parent, and a level-of-detail parent left
    // without children from its own parent.
    static void removeChildFromLODNode(oxSpatial* child);

    // Whether the light's range may reach the camera frustum (scale widens
    // the range; clamp limits it to the light's visible depth).
    static bool intersectionLightCamera(const oxLight* light, const Wm4::Frustum3<float>& frustum,
                                        const oxCamera& camera, float scale, bool clamp);
    // Sets a shadow camera looking from the light.
    static void setToLightCamera(const oxLight* light, oxCamera* lightCamera, const oxCamera* viewCamera, float aspect,
                                 float scale);
    // The oriented box around a bounded point or spot light's range; false
    // (box unchanged) for other lights.
    static bool computeoxLightOBB(const oxLight* light, Wm4::Box3<float>& box);

    // Collects the geometries whose dirtiness flags meet the mask (withFlag)
    // or miss it; the same test prunes the walk.
    class GetoxGeometryTMNodeFunctor : public oxSceneGraphVisitor::Functor {
    public:
        GetoxGeometryTMNodeFunctor(std::vector<oxGeometry*>& nodes, uint32_t mask, bool withFlag)
            : mNodes(nodes), mMask(mask), mWithFlag(withFlag)
        {}
        bool acceptObject(oxSpatial* spatial) override
        {
            const bool meets = (spatial->getDirtinessFlags() & mMask) != 0;
            return mWithFlag ? meets : !meets;
        }
        void onObject(oxSpatial* spatial) override;

    private:
        std::vector<oxGeometry*>& mNodes;
        uint32_t mMask;
        bool mWithFlag;
    };
    // --- end of scene queries ---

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
