#include "drivers/openctm/detail/CtmVezConvert.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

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

// A 6 x 6 grid with normals and `sets` texture sets of three components:
// set s of vertex v holds (v + s, v - s, s) / 64.
void grid(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices, int sets)
{
    constexpr int kSide = 6;
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    for (int s = 0; s < sets; ++s)
        layout.SetTCoordChannels(s, 3);
    vertices = new oxVertexBuffer(layout, kSide * kSide);
    for (int v = 0; v < kSide * kSide; ++v) {
        const float x = float(v % kSide) * 0.1f, y = float(v / kSide) * 0.1f;
        vertices->Position3(v) = Wm4::Vector3<float>(x, y, 0.05f * std::sin(x * 7.0f + y));
        Wm4::Vector3<float> n(0.1f * x, -0.2f * y, 1.0f);
        n.Normalize();
        vertices->Normal3(v) = n;
        for (int s = 0; s < sets; ++s) {
            float* uv = vertices->TCoordTuple(s, v);
            uv[0] = float(v + s) / 64.0f;
            uv[1] = float(v - s) / 64.0f;
            uv[2] = float(s) / 64.0f;
        }
    }
    std::vector<int> corners;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int v = y * kSide + x;
            corners.insert(corners.end(), {v, v + 1, v + kSide + 1, v, v + kSide + 1, v + kSide});
        }
    indices = new oxIndexBuffer(int(corners.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < corners.size(); ++i)
        indices->getData()[i] = corners[i];
}

// The source vertex at the loaded vertex's place (OpenCTM may reorder them).
int sourceOf(const oxVertexBuffer& source, const Wm4::Vector3<float>& position)
{
    for (int v = 0; v < source.GetVertexQuantity(); ++v)
        if ((source.Position3(v) - position).Length() < 1e-3f)
            return v;
    return -1;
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

namespace ox {

TEST_F(CtmConversion, MeshesRoundTripWithTheirTextureSetsUnderEveryMethod)
{
    for (const int sets : {0, 1, 2, 3, 9}) {
        for (const unsigned floats : {1u, 2u}) {
            for (const int method : {513, 514, 515, 7}) {
                SCOPED_TRACE("sets " + std::to_string(sets) + ", F " + std::to_string(floats) + ", method " +
                             std::to_string(method));
                oxPointer<oxIndexBuffer> indices;
                oxPointer<oxVertexBuffer> vertices;
                grid(indices, vertices, sets);
                oxCtm::CtmBuffer image;
                ASSERT_TRUE(oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), vertices.get(), image, method,
                                                                          1, floats));
                oxPointer<oxIndexBuffer> loadedIndices;
                oxPointer<oxVertexBuffer> loaded;
                ASSERT_TRUE(
                    oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(loadedIndices, loaded, image, floats, nullptr));
                ASSERT_EQ(loaded->GetVertexQuantity(), vertices->GetVertexQuantity());
                ASSERT_EQ(loadedIndices->GetIndexQuantity(), indices->GetIndexQuantity());
                const int expectedSets = std::min(sets, 8);
                ASSERT_EQ(loaded->GetAttributes().GetMaxTCoords(), expectedSets);
                std::vector<int> map(size_t(loaded->GetVertexQuantity()));
                for (int v = 0; v < loaded->GetVertexQuantity(); ++v) {
                    const int s = sourceOf(*vertices, loaded->Position3(v));
                    ASSERT_GE(s, 0) << "vertex " << v;
                    map[size_t(v)] = s;
                    // MG2 keeps normals to its normal precision (0.001 in angle terms).
                    EXPECT_LT((loaded->Normal3(v) - vertices->Normal3(s)).Length(), 1e-2f) << "vertex " << v;
                    for (int set = 0; set < expectedSets; ++set) {
                        ASSERT_EQ(loaded->GetAttributes().GetTCoordChannels(set), int(floats));
                        for (unsigned c = 0; c < floats; ++c)
                            EXPECT_NEAR(loaded->TCoordTuple(set, v)[c], vertices->TCoordTuple(set, s)[c], 2e-4f);
                    }
                }
                // The same triangles, each in its own turn.
                std::multiset<std::array<int, 3>> expected, got;
                const auto canonical = [](std::array<int, 3> t) {
                    while (!(t[0] < t[1] && t[0] < t[2]))
                        std::rotate(t.begin(), t.begin() + 1, t.end());
                    return t;
                };
                for (int t = 0; t < indices->GetIndexQuantity(); t += 3) {
                    expected.insert(canonical({(*indices)[t], (*indices)[t + 1], (*indices)[t + 2]}));
                    got.insert(canonical({map[size_t((*loadedIndices)[t])], map[size_t((*loadedIndices)[t + 1])],
                                          map[size_t((*loadedIndices)[t + 2])]}));
                }
                EXPECT_EQ(got, expected);
            }
        }
    }
}

} // namespace ox
