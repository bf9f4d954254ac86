#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/geometry/oxTriangles.h"

namespace ox {

// Indexed triangle list: every three indices of the index buffer are one
// triangle. 16-bit index buffers are read as 16-bit.
class OX_SCENEGRAPH_API oxTriMesh : public oxTriangles {
    OX_DECLARE_RTTI
public:
    // normals: compute them; tangentMode >= -1 with normal, tangent and
    // bitangent channels: a tangent space (see UpdateModelTangentSpace).
    oxTriMesh(oxVertexBuffer* vertices, oxIndexBuffer* indices, bool normals, int tangentMode);
    ~oxTriMesh() override = default;

    int GetTriangleQuantity() const override;
    bool GetTriangle(int index, int& v0, int& v1, int& v2) const override;
    uint32_t setDirtyDown(bool all) override;

    // Applies the local transformation to the vertex data and resets it.
    void BakeFromLocal();

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Register(oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxTriMesh();

    const oxIndexBuffer* plainTriangleList() const override { return getIndexBuffer(); }
    virtual void oxTriMeshSave(oxBaseStream& stream) const;
    virtual int64_t oxTriMeshGetDiskUsed(const oxBaseStream& stream) const;
    virtual bool oxTriMeshRegister(oxBaseStream&) const { return true; }
    void oxTriMeshLoad(oxBaseStream& stream);
};

} // namespace ox
