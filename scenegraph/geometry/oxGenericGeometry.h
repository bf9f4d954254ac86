#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/geometry/oxGeometry.h"

#include <vector>

namespace ox {

// A mesh mixing triangles (the triangle index buffer), quads (four indices a
// quad) and quad strips (one further index buffer each) over one vertex
// buffer, with angle-weighted normals over all three. A kind that is not used
// holds a one-index buffer. It never computes a tangent space.
class OX_SCENEGRAPH_API oxGenericGeometry : public oxGeometry {
    OX_DECLARE_RTTI
public:
    using IndexBufferList = std::vector<oxPointer<oxIndexBuffer>>;

    oxGenericGeometry(oxVertexBuffer* vertices, oxIndexBuffer* triangles, oxIndexBuffer* quads,
                      const IndexBufferList& strips, bool normals, int tangentMode);
    oxGenericGeometry(oxVertexBuffer* vertices, oxIndexBuffer* triangles, oxIndexBuffer* quads,
                      const std::vector<oxIndexBuffer*>& strips, bool normals, int tangentMode);
    ~oxGenericGeometry() override;

    static oxGenericGeometry* NewTriangles(oxVertexBuffer* vertices, oxIndexBuffer* triangles, bool normals,
                                           int tangentMode);
    static oxGenericGeometry* NewQuads(oxVertexBuffer* vertices, oxIndexBuffer* quads, bool normals, int tangentMode);
    static oxGenericGeometry* NewTrianglesAndQuads(oxVertexBuffer* vertices, oxIndexBuffer* triangles,
                                                   oxIndexBuffer* quads, bool normals, int tangentMode);
    static oxGenericGeometry* NewQuadStrips(oxVertexBuffer* vertices, const IndexBufferList& strips, bool normals,
                                            int tangentMode);

    oxIndexBuffer* getQuadIndexBuffer() const { return mQuads.get(); }
    const IndexBufferList& getQuadStrips() const { return mStrips; }
    int GetQuadQuantity() const;
    bool GetQuad(int index, int& v0, int& v1, int& v2, int& v3) const;

    void UpdateModelNormals() override;
    void UpdateModelTangentSpace(int) override {}

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override { return true; }
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Register(oxBaseStream& stream) const override;
    // The mesh comparison and the number of quad strips.
    bool Equals(const oxRttiInterface* other) const override;
    // Shares the quad buffer and the strips.
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxGenericGeometry();

private:
    void initialise(oxIndexBuffer* quads, bool normals);

    oxPointer<oxIndexBuffer> mQuads;
    IndexBufferList mStrips;
};

} // namespace ox
