#pragma once

#include "kernel/clip/clipData.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

namespace clip::detail {

// Triangles of a geometry as the clip code reads them: through the index
// buffer's own entry type, and only those whose indices name vertices of the
// buffer, so that damaged or half-loaded data is passed over, never read
// past its end.
class MeshAccess {
public:
    explicit MeshAccess(const ox::oxGeometry* geometry)
    {
        if (!geometry)
            return;
        mVertices = geometry->getVertexBuffer();
        mIndices = geometry->getIndexBuffer();
        if (!mVertices || !mIndices)
            return;
        mValid = true;
        if (!mVertices->rawData() || !mIndices->rawData() ||
            mVertices->GetAttributes().GetPositionChannels() < 3)
            return;
        mReadable = true;
        mTriangles = mIndices->GetIndexQuantity() / 3;
        mVertexCount = mVertices->GetVertexQuantity();
        mWide = mIndices->GetIndexType() == ox::oxIndexBuffer::IBT_32;
    }

    // Both buffers exist (their data may still be missing).
    bool valid() const { return mValid; }
    int triangleCount() const { return mReadable ? mTriangles : 0; }
    bool hasNormals() const { return mReadable && mVertices->GetAttributes().GetNormalChannels() == 3; }

    bool triangle(int t, Point (&p)[3], int (&v)[3]) const
    {
        if (mWide) {
            const int* entries = mIndices->getData() + 3 * size_t(t);
            v[0] = entries[0];
            v[1] = entries[1];
            v[2] = entries[2];
        } else {
            const uint16_t* entries = mIndices->GetShortData() + 3 * size_t(t);
            v[0] = entries[0];
            v[1] = entries[1];
            v[2] = entries[2];
        }
        for (int k = 0; k < 3; ++k) {
            if (unsigned(v[k]) >= unsigned(mVertexCount))
                return false;
            p[k] = mVertices->Position3(v[k]);
        }
        return true;
    }
    bool triangle(int t, Point (&p)[3]) const
    {
        int v[3];
        return triangle(t, p, v);
    }

private:
    const ox::oxVertexBuffer* mVertices = nullptr;
    const ox::oxIndexBuffer* mIndices = nullptr;
    int mTriangles = 0;
    int mVertexCount = 0;
    bool mValid = false;
    bool mReadable = false;
    bool mWide = true;
};

// The world planes brought into the geometry's local frame, in the caller's
// scratch record or, without one, in temporary (made here).
inline EditablePEqCNF& LocalPlanes(const ox::oxGeometry& geometry, const PEqCNF& planes, EditablePEqCNF* scratch,
                                   EditableClipDataPtr& temporary)
{
    if (!scratch) {
        temporary.reset(MakeClipData(0, 0));
        scratch = temporary.get();
    }
    ClipDataWorldToLocal(geometry.getWorldTransform(), planes, *scratch);
    return *scratch;
}

// The caller's work buffer or, without one, temporary (made here), sized
// for the planes.
inline PolygonBuffer& WorkBuffer(const PEqCNF& planes, PolygonBuffer* buffer, PolygonBufferPtr& temporary)
{
    if (!buffer) {
        temporary.reset(new PolygonBuffer);
        buffer = temporary.get();
    }
    SizePolygonBuffer(*buffer, planes);
    return *buffer;
}

} // namespace clip::detail
