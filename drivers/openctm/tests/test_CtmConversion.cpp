#include "drivers/openctm/detail/CtmVezConvert.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ox {
namespace {

class CtmConversion : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override { terminateOxSceneGraph(); }
};

// Two triangles of a corner: one in the XY plane, one in the XZ plane,
// sharing vertices 0 and 1.
void corner(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices, bool withNormals)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (withNormals)
        layout.SetNormalChannels(3);
    vertices = new oxVertexBuffer(layout, 4);
    const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int v = 0; v < 4; ++v) {
        vertices->Position3(v) = Wm4::Vector3<float>(points[v]);
        if (withNormals)
            vertices->Normal3(v) = Wm4::Vector3<float>(1, 0, 0);
    }
    indices = new oxIndexBuffer(6, oxIndexBuffer::IBT_32);
    const int corners[6] = {0, 1, 2, 0, 3, 1};
    for (int i = 0; i < 6; ++i)
        indices->getData()[i] = corners[i];
}

bool near(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return (a - b).Length() < 1e-3f;
}

} // namespace

TEST_F(CtmConversion, AnImageWithoutNormalsLoadsWithNormalsFromItsTriangles)
{
    for (const bool withNormals : {false, true}) {
        oxPointer<oxIndexBuffer> indices;
        oxPointer<oxVertexBuffer> vertices;
        corner(indices, vertices, withNormals);
        oxCtm::CtmBuffer image;
        ASSERT_TRUE(oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), vertices.get(), image, 0x203, 1, 2));
        oxPointer<oxIndexBuffer> loadedIndices;
        oxPointer<oxVertexBuffer> loaded;
        ASSERT_TRUE(oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(loadedIndices, loaded, image, 2, nullptr));
        ASSERT_EQ(loaded->GetVertexQuantity(), 4);
        ASSERT_EQ(loaded->GetAttributes().GetNormalChannels(), 3) << (withNormals ? "given" : "computed");
        if (withNormals) {
            EXPECT_TRUE(near(loaded->Normal3(3), {1, 0, 0}));
        } else {
            EXPECT_TRUE(near(loaded->Normal3(2), {0, 0, 1}));
            EXPECT_TRUE(near(loaded->Normal3(3), {0, 1, 0}));
            const float s = std::sqrt(0.5f);
            EXPECT_TRUE(near(loaded->Normal3(0), {0, s, s}));
        }
    }
}

} // namespace ox
