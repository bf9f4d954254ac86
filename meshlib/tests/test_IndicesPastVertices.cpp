// A mesh from outside may name a vertex its buffer does not hold. Each public
// entry point of the library checks once, in every build, and refuses such a
// mesh with a WARNING record instead of sizing tables by the vertex count and
// writing past them.
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/debug/oxDataToGeometry.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::Vec3;

// An icosphere whose last corner names the vertex one past its buffer; its
// normals are set by hand, nothing computed over the bad corner.
oxPointer<oxGeometry> meshWithACornerPastItsVertices()
{
    test::MeshData data = test::icosphere(1);
    data.indices.back() = uint32_t(data.positions.size());
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i) {
        vertices->Position3(int(i)) = data.positions[i];
        vertices->Normal3(int(i)) = Vec3(1.0f, 0.0f, 0.0f);
    }
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    return oxPointer<oxGeometry>(new oxGeometry(vertices, indices, false, -2));
}

std::vector<int> indicesOf(const oxTriMesh& mesh)
{
    std::vector<int> out;
    const oxIndexBuffer& indices = *mesh.getIndexBuffer();
    for (int i = 0; i < indices.GetIndexQuantity(); ++i)
        out.push_back(indices[i]);
    return out;
}

TEST(IndicesPastVertices, EveryEntryPointRefusesTheMeshWithARecord)
{
    struct Case {
        const char* name;
        // Runs the entry point on the mesh; true when it refused it.
        std::function<bool(oxGeometry&)> refused;
    };
    const Case cases[] = {
        {"edge table",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             const tEdgeProperty& table = properties.edges();
             return table.built && table.edges.empty() && table.triangleEdges.empty() && table.vertexEdges.empty();
         }},
        {"vertex valency",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             return properties.vertexValency().values.empty();
         }},
        {"triangle normals",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             return properties.triangleNormals().values.empty();
         }},
        {"vertex normals",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             return properties.vertexNormals().values.empty();
         }},
        {"curvature",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             return properties.curvature().values.empty();
         }},
        {"normal recomputation",
         [](oxGeometry& mesh) {
             oxMeshProcessing::RecomputeNormals(mesh);
             const oxVertexBuffer& buffer = *mesh.getVertexBuffer();
             for (int v = 0; v < buffer.GetVertexQuantity(); ++v)
                 if (buffer.Normal3(v) != Vec3(1.0f, 0.0f, 0.0f))
                     return false;
             return true;
         }},
        {"high-quality collapse",
         [](oxGeometry& mesh) {
             const oxVertexBuffer* vertices = mesh.getVertexBuffer();
             const std::vector<int> before = indicesOf(mesh);
             oxMeshProcessing::HQEdgeCollapse(mesh, nullptr);
             return mesh.getVertexBuffer() == vertices && indicesOf(mesh) == before;
         }},
        {"surface distance field",
         [](oxGeometry& mesh) {
             const std::vector<int> before = indicesOf(mesh);
             oxSurfacicDistanceField field(&mesh);
             Vec3 nearest;
             unsigned triangle = 0;
             const float distance = field.findNearest(Vec3(0.0f, 0.0f, 0.0f), nearest, triangle);
             return distance == std::numeric_limits<float>::infinity() && indicesOf(mesh) == before;
         }},
        {"cross field",
         [](oxGeometry& mesh) {
             oxCrossField field(&mesh);
             field.compute();
             return field.failed();
         }},
        {"cross-field drawing",
         [](oxGeometry& mesh) {
             const oxCrossField field(&mesh);
             const oxPointer<oxGenericGeometry> drawing(oxDataToGeometry::CrossFieldToGeometry(field));
             return drawing && drawing->getVertexBuffer()->GetVertexQuantity() == 0;
         }},
        {"quad remeshing",
         [](oxGeometry& mesh) {
             oxTriMeshQuadrangulizer quadrangulizer(&mesh);
             return !oxPointer<oxGenericGeometry>(quadrangulizer.compute());
         }},
    };
    for (const Case& c : cases) {
        oxPointer<oxGeometry> mesh = meshWithACornerPastItsVertices();
        test::oxTestLogCapture log;
        EXPECT_TRUE(c.refused(*mesh)) << c.name;
        EXPECT_GE(log.count("past the mesh's"), 1) << c.name;
        for (const auto& record : log.records())
            EXPECT_EQ(record.type, oxLogType::WARNING) << c.name << ": " << record.text;
    }
}

TEST(IndicesPastVertices, TheSameMeshWithinItsVerticesIsAccepted)
{
    oxPointer<oxGeometry> mesh = test::makeGeometry(test::icosphere(1));
    test::oxTestLogCapture log;
    oxMeshProperties properties(mesh.get());
    EXPECT_FALSE(properties.edges().edges.empty());
    oxCrossField field(mesh.get());
    field.compute();
    EXPECT_FALSE(field.failed());
    EXPECT_EQ(log.count("past the mesh's"), 0);
}

} // namespace
} // namespace ox
