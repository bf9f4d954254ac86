#pragma once

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxMatrixVectors.h"

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace ox {

class oxCrossField;
class oxGenericGeometry;
class oxProgressNotifierInterface;
class oxTriMesh;
class oxTriMeshQuadrangulizerTestAccess;

// Global parameterization of a triangle mesh along a cross field: the mesh
// is cut open along the field's cut graph (the corners on either side of a
// cut get different vertex instances) and every instance gets two
// coordinates u and v whose gradients follow the field's two directions at
// one unit per quadSize, with sharp edges on integer iso-lines, the charts
// across the cut matched by quarter turns and integer shifts, and singular
// vertices on grid points. Quads run along the integer iso-lines.
class OX_MESHLIB_API oxTriMeshQuadrangulizer {
public:
    using tIndexedRowElement = oxMatrixVectors<float>::tIndexedRowElement;
    using tRow = std::vector<tIndexedRowElement>;
    using tRowList = std::list<tRow>;
    using tEqualityRows = std::list<std::pair<tRow, float>>;

    // Computes a cross field of its own over the mesh, owned by this object
    // (a copy owns a copy of it).
    explicit oxTriMeshQuadrangulizer(const oxTriMesh* mesh);
    // A computed cross field of the caller's, which must outlive this object;
    // the mesh is the field's.
    explicit oxTriMeshQuadrangulizer(oxCrossField* crossField);
    oxTriMeshQuadrangulizer(const oxTriMeshQuadrangulizer& other);
    // Takes the instances and coordinates over; a field of the source's own
    // is copied, so that the source keeps a field to point to.
    oxTriMeshQuadrangulizer(oxTriMeshQuadrangulizer&& other);
    oxTriMeshQuadrangulizer& operator=(const oxTriMeshQuadrangulizer& other);
    oxTriMeshQuadrangulizer& operator=(oxTriMeshQuadrangulizer&& other);
    ~oxTriMeshQuadrangulizer();

    void setQuadSizeAbsolute(float size) { mQuadSize = size; }
    // factor times the longest side of the bounding box of every vertex of
    // the vertex buffer, used or not.
    void setQuadSizeWRTMeshExtent(float factor);
    float getQuadSize() const { return mQuadSize; }

    const oxCrossField* getCrossField() const { return mCrossField; }
    const oxTriMesh* getMesh() const { return mMesh; }
    // Corner 3t + k of the index buffer -> its vertex instance.
    const std::vector<uint32_t>& getCornerInstances() const { return mCornerInstances; }
    // u of instance k at 2k, v at 2k + 1.
    const std::vector<float>& getInstanceUV() const { return mInstanceUV; }
    uint32_t getUnknownCount() const { return mUnknownCount; }

    // Splits the vertices along the cut, solves the parameterization and
    // extracts the quads (and a few triangles) along its integer iso-lines,
    // oriented like the input. A new geometry the caller owns; null when the
    // iso-lines enclose no face (a mesh smaller than one grid cell), and,
    // with a WARNING record, for a mesh with a corner past its vertices or
    // a cross field whose computation failed.
    oxGenericGeometry* compute();
    // Where the extraction reports its progress; null for none.
    void setProgressNotifier(oxProgressNotifierInterface* notifier) { mProgressNotifier = notifier; }

private:
    friend class oxTriMeshQuadrangulizerTestAccess;

    void computeVertexInstances();
    void computeParameterization();
    void computeSalientEdgeConstraints(tRowList& integerRows, tEqualityRows& equalityRows);
    void computeCutGraphConstraints(tRowList& integerRows, tEqualityRows& equalityRows);
    // Border edges run along integer iso-lines, so that the cells the border
    // cuts close on it.
    void computeBorderConstraints(tRowList& integerRows, tEqualityRows& equalityRows);
    void computeSingularVerticesConstraints(tRowList& integerRows);
    oxGenericGeometry* extractQuads();
    // The pair of unknowns (u or v of both ends) that an edge running across
    // or along the field of triangle t holds equal; false in between.
    bool edgeLinePair(uint32_t t, const tEdge& edge, std::pair<uint32_t, uint32_t>& pair);
    // The instance of the corner of triangle t at vertex v.
    uint32_t instanceAt(uint32_t t, uint32_t v) const;
    void copyCrossField(const oxTriMeshQuadrangulizer& other);

    oxProgressNotifierInterface* mProgressNotifier = nullptr;
    oxCrossField* mCrossField = nullptr;
    // Set when mCrossField is this object's own.
    std::unique_ptr<oxCrossField> mOwnedCrossField;
    const oxTriMesh* mMesh = nullptr;
    std::vector<uint32_t> mCornerInstances;
    std::vector<float> mInstanceUV;
    float mQuadSize = 0.5f;
    uint32_t mUnknownCount = 0;
    oxMeshProperties mProperties;
};

} // namespace ox
