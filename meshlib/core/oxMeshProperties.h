#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox {

class oxTriMesh;

// One distinct vertex pair used by a triangle: v0 <= v1, the first and the
// last triangle that use it (kNoTriangle for none; a boundary edge has no t1).
struct tEdge {
    static constexpr uint32_t kNoTriangle = 0xFFFFFFFFu;
    uint32_t v0 = 0;
    uint32_t v1 = 0;
    uint32_t t0 = kNoTriangle;
    uint32_t t1 = kNoTriangle;
};

// The edge table: edges in order of first appearance in triangle order,
// each triangle's edges (corners 0-1, 1-2, 2-0), each vertex's edges ordered
// by the other vertex's index, largest first.
struct tEdgeProperty {
    bool built = false;
    std::vector<tEdge> edges;
    std::vector<std::array<uint32_t, 3>> triangleEdges;
    std::vector<std::vector<uint32_t>> vertexEdges;
};

template <class T>
struct tGenericProperty {
    std::vector<T> values;
    bool computed = false;
};

// Principal curvatures of a vertex: |curvature1| <= |curvature2|, each with
// its principal direction.
struct tCurvature {
    Wm4::Vector3<float> direction1 = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    float curvature1 = 0.0f;
    Wm4::Vector3<float> direction2 = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    float curvature2 = 0.0f;
};

// The public face of the derived tables of one mesh; each operation is the
// implementation's member of the same name with the suffix Implemented.
template <class Impl>
class oxMeshPropertiesPublicInterface {
public:
    const oxTriMesh* getMesh() const { return self().getMeshImplemented(); }
    // Each table is computed on first request and kept: the object never
    // watches the mesh, so after a change of the mesh call compute... or
    // build a new object.
    tEdgeProperty& edges() { return self().edgesImplemented(); }
    tGenericProperty<Wm4::Vector3<float>>& vertexNormals() { return self().vertexNormalsImplemented(); }
    tGenericProperty<unsigned int>& vertexValency() { return self().vertexValencyImplemented(); }
    tGenericProperty<Wm4::Vector3<float>>& triangleNormals() { return self().triangleNormalsImplemented(); }
    tGenericProperty<tCurvature>& curvature() { return self().curvatureImplemented(); }
    // The curvature table as it stands, never computed here.
    const tGenericProperty<tCurvature>* pCurvature() const { return self().pCurvatureImplemented(); }
    void computeEdges() { self().computeEdgesImplemented(); }
    void computeVertexNormals() { self().computeVertexNormalsImplemented(); }
    void computeVertexValency() { self().computeVertexValencyImplemented(); }
    void computeTriangleNormals() { self().computeTriangleNormalsImplemented(); }
    void computeCurvature() { self().computeCurvatureImplemented(); }

private:
    Impl& self() { return static_cast<Impl&>(*this); }
    const Impl& self() const { return static_cast<const Impl&>(*this); }
};

class OX_MESHLIB_API oxMeshProperties : public oxMeshPropertiesPublicInterface<oxMeshProperties> {
    friend class oxMeshPropertiesPublicInterface<oxMeshProperties>;

public:
    // Holds a reference on the mesh for its lifetime. The mesh's triangles
    // index existing vertices.
    explicit oxMeshProperties(const oxTriMesh* mesh);
    oxMeshProperties(const oxMeshProperties& other);
    oxMeshProperties& operator=(const oxMeshProperties& other);
    ~oxMeshProperties();

private:
    const oxTriMesh* getMeshImplemented() const { return mMesh; }
    tEdgeProperty& edgesImplemented();
    tGenericProperty<Wm4::Vector3<float>>& vertexNormalsImplemented();
    tGenericProperty<unsigned int>& vertexValencyImplemented();
    tGenericProperty<Wm4::Vector3<float>>& triangleNormalsImplemented();
    tGenericProperty<tCurvature>& curvatureImplemented();
    const tGenericProperty<tCurvature>* pCurvatureImplemented() const { return &mCurvatureProperty; }
    void computeEdgesImplemented();
    void computeVertexNormalsImplemented();
    void computeVertexValencyImplemented();
    void computeTriangleNormalsImplemented();
    void computeCurvatureImplemented();

    const oxTriMesh* mMesh;
    tEdgeProperty mEdgeProperty;
    tGenericProperty<Wm4::Vector3<float>> mVertexNormalsProperty;
    tGenericProperty<unsigned int> mVertexValencyProperty;
    tGenericProperty<Wm4::Vector3<float>> mTriangleNormalsProperty;
    tGenericProperty<tCurvature> mCurvatureProperty;
};

} // namespace ox
