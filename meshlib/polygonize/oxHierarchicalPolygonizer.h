#pragma once

#include "meshlib/polygonize/oxSurfacePolygonizer.h"

#include "system/oxProgressNotifier.h"

#include <cstdint>

namespace ox {

class oxGeometry;
class oxPointSetSurface;

// The public face of the hierarchical polygoniser; computeMesh is its
// implementation's computeMeshImplemented.
template <class Impl>
class oxHierarchicalPolygonizerPublicInterface : public oxSurfacePolygonizer {
public:
    explicit oxHierarchicalPolygonizerPublicInterface(const oxPointSetSurface* surface) : oxSurfacePolygonizer(surface)
    {}

    oxGeometry* computeMesh() override { return self().computeMeshImplemented(); }
    unsigned getMaxLevel() const { return self().mMaxLevel; }
    void setMaxLevel(unsigned level) { self().mMaxLevel = level; }

private:
    Impl& self() { return static_cast<Impl&>(*this); }
    const Impl& self() const { return static_cast<const Impl&>(*this); }
};

// Meshes a point-set surface through the hierarchical voxeliser: every leaf
// is cut into tetrahedra around its centre, one fan per face, each face
// triangulated with the points that finer neighbours put on its edges and
// centre, and each tetrahedron polygonised. Surface points lie on the
// tetrahedron edges whose ends differ in sign and are shared by every
// tetrahedron on that edge, across levels too, so the mesh has no cracks.
class OX_MESHLIB_API oxHierarchicalPolygonizer
    : public oxHierarchicalPolygonizerPublicInterface<oxHierarchicalPolygonizer>,
      public oxProgressMonitorable {
    friend class oxHierarchicalPolygonizerPublicInterface<oxHierarchicalPolygonizer>;

public:
    // The surface is the caller's and must outlive the polygoniser.
    explicit oxHierarchicalPolygonizer(const oxPointSetSurface* surface);
    oxHierarchicalPolygonizer(const oxHierarchicalPolygonizer& other);
    oxHierarchicalPolygonizer& operator=(const oxHierarchicalPolygonizer& other);
    ~oxHierarchicalPolygonizer() override;

private:
    struct tWork;
    struct tCorner;

    // A new geometry (positions and surface gradients as normals, 32-bit
    // triangles) owned by the caller; empty for a surface without points.
    oxGeometry* computeMeshImplemented();
    void computeVertexNeighbours();
    void tetrahedrizeVoxel(unsigned leaf);
    void tetrahedrizeFace(const std::int32_t* face, const tCorner& centre, bool flip);
    void pushVertex(const tCorner& a, const tCorner& b);

    const oxPointSetSurface* mPointSetSurface;
    tWork* mWork = nullptr;
    unsigned mMaxLevel = 10;
};

} // namespace ox
