#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Triangle3.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

// Abstract triangle geometry. Computes per-vertex normals (area-weighted),
// tangent spaces and principal-axis boxes into the vertex buffer in place.
// Triangles that GetTriangle refuses, or whose indices fall outside the vertex
// buffer, are skipped by every computation; nothing is computed over data that
// is not resident.
class OX_SCENEGRAPH_API oxTriangles : public oxBaseGeometry {
    OX_DECLARE_RTTI
public:
    ~oxTriangles() override = default;

    virtual int GetTriangleQuantity() const = 0;
    virtual bool GetTriangle(int index, int& v0, int& v1, int& v2) const = 0;

    bool GetModelTriangle(int index, Wm4::Triangle3<float>& triangle) const;
    bool GetWorldTriangle(int index, Wm4::Triangle3<float>& triangle) const;
    // Centre, axes and spread (eigenvalues) of the triangles' area.
    Wm4::Box3<float> ComputePCA() const;

    // Adds 3 normal channels to the layout when it has none, then computes them.
    void GenerateNormals();
    // False for a texture-coordinate set the layout lacks; otherwise adds the
    // missing normal, tangent and bitangent channels and computes them.
    bool GenerateTangents(int set);

    void UpdateModelNormals() override;
    // -1: from the surface curvature; k >= 0: from texture-coordinate set k;
    // below -1: nothing.
    void UpdateModelTangentSpace(int mode) override;
    // Tangent frame from texture-coordinate set 0 and the first triangle that
    // uses each vertex; vertices no triangle uses are left alone.
    void UpdateModelInvert(int mode) override;

    // Tangent of the corner P0 from its two edges and texture coordinates;
    // zero for degenerate input.
    static Wm4::Vector3<float> ComputeTangent(const Wm4::Vector3<float>& p0, const Wm4::Vector2<float>& uv0,
                                              const Wm4::Vector3<float>& p1, const Wm4::Vector2<float>& uv1,
                                              const Wm4::Vector3<float>& p2, const Wm4::Vector2<float>& uv2);

    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Register(oxBaseStream& stream) const override;
    bool PostLink() override { return true; }
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxTriangles() = default;
    oxTriangles(oxVertexBuffer* vertices, oxIndexBuffer* indices) : oxBaseGeometry(vertices, indices) {}

    virtual void oxTrianglesSave(oxBaseStream&) const {}
    virtual int64_t oxTrianglesGetDiskUsed(const oxBaseStream&) const { return 0; }
    virtual bool oxTrianglesRegister(oxBaseStream&) const { return true; }

    // Triangle t is indices 3t .. 3t+2 of this buffer: lets the computations
    // read the indices directly instead of through GetTriangle.
    virtual const oxIndexBuffer* plainTriangleList() const { return nullptr; }

    // Calls visit(a, b, c) for every triangle whose three indices are
    // vertices of a buffer of vertexCount vertices.
    template <class Visit>
    void forEachTriangle(int vertexCount, Visit&& visit) const
    {
        auto inRange = [vertexCount](int a, int b, int c) {
            return unsigned(a) < unsigned(vertexCount) && unsigned(b) < unsigned(vertexCount) &&
                   unsigned(c) < unsigned(vertexCount);
        };
        if (const oxIndexBuffer* list = plainTriangleList()) {
            const int triangles = list->GetIndexQuantity() / 3;
            if (!list->rawData())
                return;
            if (list->GetIndexType() == oxIndexBuffer::IBT_32) {
                const int* indices = list->getData();
                for (int t = 0; t < triangles; ++t) {
                    const int a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
                    if (inRange(a, b, c))
                        visit(a, b, c);
                }
            } else {
                const uint16_t* indices = list->GetShortData();
                for (int t = 0; t < triangles; ++t) {
                    const int a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
                    if (inRange(a, b, c))
                        visit(a, b, c);
                }
            }
            return;
        }
        const int triangles = GetTriangleQuantity();
        for (int t = 0; t < triangles; ++t) {
            int a = 0, b = 0, c = 0;
            if (GetTriangle(t, a, b, c) && inRange(a, b, c))
                visit(a, b, c);
        }
    }
    void computeTangentsFromCoordinates(int set);
    void computeTangentsFromGeometry();
};

} // namespace ox
