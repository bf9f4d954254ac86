/*
 * Checks how the driver turns scripted face tessellations into geometries: faces of one material
 * in a body are merged into one vertex and one index buffer, faces without triangles are dropped
 * with a warning, and an element type it cannot read fails the load. Each test fills a scripted
 * kernel first, then calls load() and inspects the objects, messages and printed text that call
 * leaves in the fixture. The kernel itself shows which faces were cleaned and whether lists stayed
 * open.
 */
#include "test_CaoMeshDriverSupport.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxLog.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <algorithm>

namespace ox::test {

namespace {

using Kernel = oxScriptedCtKernel;
using CT = oxCoreTechnoInterface;

// A part with one body of 12 faces: six of material 1, six of material 2
// (alternating), and a 13th face of material 3 that has no triangles. Faces
// 0 and 1 deliver 16-bit normals, face 2 a single normal, all doubles as
// positions.
struct TwelveFaces {
    CT::Id body = 0;

    // The part is the first object added, so the kernel takes it as the main object that loadFile
    // hands out; this needs a kernel that holds no objects yet.
    explicit TwelveFaces(Kernel& kernel)
    {
        const auto part = kernel.add(529, "Plate");
        body = kernel.addBody(part, "Body");
        for (int i = 0; i < 12; ++i) {
            // The height tells the faces apart in a merged buffer: face 0 lies at z = 0.1, face 2
            // at 2.1.
            Kernel::Face face = Kernel::Quad(i + 0.1);
            if (i < 2)
                face.normalType = CT::kTypeInt16;
            // The kernel reports 3 / 3 = 1 normal for four vertices. It points along y, so it
            // cannot be mistaken for the (0, 0, 1) of the other quads.
            if (i == 2)
                face.normals = {0, 1, 0};
            if (i == 3)
                face.indexType = CT::kTypeUInt16;
            // Faces of one group are never neighbours: the second face of material 1 is face 2,
            // not face 1.
            kernel.at(kernel.addFace(body, face)).materialId = 1 + i % 2;
        }
        kernel.at(kernel.addFace(body, Kernel::Face())).materialId = 3;
        kernel.materials[1].diffuse = Wm4::ColorRGB(1, 0, 0);
        kernel.materials[2].diffuse = Wm4::ColorRGB(0, 0, 1);
        kernel.materials[3].diffuse = Wm4::ColorRGB(0, 1, 0);
    }
};

// Steps by the buffer's vertex size and adds the attribute's byte offset, so other interleaved
// attributes do not matter. The positions must be stored as floats and i must be below the vertex
// quantity.
Wm4::Vector3<float> position(const oxVertexBuffer& buffer, int i)
{
    const float* p = reinterpret_cast<const float*>(buffer.getDataByte() + std::size_t(buffer.GetVertexSizeByte()) * i +
                                                    buffer.GetAttributes().GetPositionOffsetByte());
    return Wm4::Vector3<float>(p[0], p[1], p[2]);
}

Wm4::Vector3<float> normal(const oxVertexBuffer& buffer, int i)
{
    const float* p = reinterpret_cast<const float*>(buffer.getDataByte() + std::size_t(buffer.GetVertexSizeByte()) * i +
                                                    buffer.GetAttributes().GetNormalOffsetByte());
    return Wm4::Vector3<float>(p[0], p[1], p[2]);
}

// Looks at direct children only and skips null ones. The object must be an oxNode, as the cast is
// unchecked, and must outlive the returned raw pointers.
std::vector<oxGeometry*> geometriesOf(const oxPointer<oxObject>& object)
{
    std::vector<oxGeometry*> out;
    auto* node = static_cast<oxNode*>(object.get());
    for (int i = 0; i < node->getNbChildren(); ++i)
        if (node->getChild(i) && node->getChild(i)->IsDerived(oxGeometry::TYPE))
            out.push_back(static_cast<oxGeometry*>(node->getChild(i)));
    return out;
}

} // namespace

TEST_F(CaoDriverTest, FacesOfOneMaterialShareOneGeometryWithLocalIndices)
{
    TwelveFaces model(kernel);
    ASSERT_TRUE(load()) << printed;
    ASSERT_EQ(driver.bodyGeometryNames.size(), 1u);
    EXPECT_EQ(driver.bodyGeometryNames[0], (std::vector<std::string>{"Body-0", "Body-1"}));
    ASSERT_EQ(objects.size(), 1u);
    const std::vector<oxGeometry*> geometries = geometriesOf(objects[0]);
    ASSERT_EQ(geometries.size(), 2u);
    for (const oxGeometry* geometry : geometries) {
        EXPECT_EQ(geometry->GetName(), "Body");
        const oxVertexBuffer& vertices = *geometry->getVertexBuffer();
        const oxIndexBuffer& indices = *geometry->getIndexBuffer();
        // Six quads with 4 vertices and 6 indices each: 6 * 4 = 24 and 6 * 6 = 36.
        ASSERT_EQ(vertices.GetVertexQuantity(), 24);
        ASSERT_EQ(indices.GetIndexQuantity(), 36);
        EXPECT_EQ(indices.GetIndexType(), oxIndexBuffer::IBT_32);
        for (int i = 0; i < indices.GetIndexQuantity(); ++i)
            ASSERT_LT(indices[i], 24);
        // Face k of the group starts at vertex 4k.
        EXPECT_EQ(indices[6], 4);
        // The sixth face starts at vertex 5 * 4 = 20, and the last index of a quad is 3.
        EXPECT_EQ(indices[35], 23);
    }
    // Sorted by the diffuse colour's bytes: blue (0,0,1) before red (1,0,0).
    EXPECT_EQ(geometries[0]->getMaterialState()->getDiffuse(), Wm4::ColorRGB(0, 0, 1));
    // Vertices 0 to 3 come from face 0 and 4 to 7 from face 2, so vertex 5 is that quad's second
    // corner, (1, 0, 2.1).
    const oxVertexBuffer& red = *geometries[1]->getVertexBuffer();
    EXPECT_FLOAT_EQ(position(red, 0)[2], 0.1f);
    EXPECT_FLOAT_EQ(position(red, 5)[0], 1.0f);
    EXPECT_EQ(normal(red, 0), Wm4::Vector3<float>(0, 0, 1)); // 16-bit, by value
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(normal(red, i), Wm4::Vector3<float>(0, 1, 0)) << "replicated single normal, vertex " << i;
    EXPECT_EQ(kernel.cleanedFaces.size(), 13u);
}

TEST_F(CaoDriverTest, WithoutGeometryEveryMaterialGroupIsAnEmptyGeometry)
{
    TwelveFaces model(kernel);
    oxVariantMapImpl options;
    options[oxMeshManager::sOptionLoadGeometry] = oxVariant(false);
    ASSERT_TRUE(load(options));
    const std::vector<oxGeometry*> geometries = geometriesOf(objects[0]);
    // The face without triangles still brings its material here, so there are three groups against
    // two in a full load.
    ASSERT_EQ(geometries.size(), 3u);
    for (const oxGeometry* geometry : geometries) {
        EXPECT_EQ(geometry->getVertexBuffer(), nullptr);
        EXPECT_NE(geometry->getMaterialState(), nullptr);
        EXPECT_EQ(geometry->GetName(), "Body");
    }
}

// A face the kernel could not mesh, among faces of the same material, is
// left out and the body keeps the others; the user is told how many faces
// are missing, in the load's messages and in the log.
TEST_F(CaoDriverTest, FaceWithoutTrianglesIsLeftOutOfItsGroup)
{
    const auto body = kernel.addBody(kernel.add(529, "Plate"), "Body");
    kernel.addFace(body, Kernel::Quad(0.1));
    kernel.addFace(body, Kernel::Face());
    kernel.addFace(body, Kernel::Quad(1.1));
    oxTestLogCapture log;
    ASSERT_TRUE(load(oxVariantMapImpl(), "parts/plate.stp")) << printed;
    const std::string told = "1 face of plate.stp could not be triangulated";
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [&](const oxErrorMessage& m) { return m.text == told; }),
              1);
    int warnings = 0;
    for (const auto& record : log.records())
        warnings += record.type == oxLogType::WARNING && record.text == told;
    EXPECT_EQ(warnings, 1);
    ASSERT_EQ(objects.size(), 1u);
    const std::vector<oxGeometry*> geometries = geometriesOf(objects[0]);
    ASSERT_EQ(geometries.size(), 1u);
    EXPECT_EQ(geometries[0]->getVertexBuffer()->GetVertexQuantity(), 8);
    EXPECT_EQ(geometries[0]->getIndexBuffer()->GetIndexQuantity(), 12);
    EXPECT_NE(printed.find("Ignoring face, no valid information"), std::string::npos);
}

TEST_F(CaoDriverTest, UnreadableTessellationFailsTheWalk)
{
    struct Row {
        const char* name;
        int vertexType, normalType, indexType;
        const char* printed;
    };
    // Each row has one type the driver cannot read and two it can, so the printed text must name
    // the buffer that stopped the load.
    const Row rows[] = {
        {"byte normals", CT::kTypeFloat64, CT::kTypeInt8, CT::kTypeUInt32, "Tesselation normal byte called"},
        {"unknown normals", CT::kTypeFloat64, CT::kTypeUInt32, CT::kTypeUInt32, "Tesselation normal error"},
        {"unknown positions", CT::kTypeInt16, CT::kTypeFloat32, CT::kTypeUInt32, "Tesselation vertex error"},
        {"unknown indices", CT::kTypeFloat32, CT::kTypeFloat32, CT::kTypeFloat32, "Tesselation index error"},
    };
    for (const Row& row : rows) {
        // A new kernel for each row, so that liveLists() counts the lists of this load alone.
        Kernel fresh;
        (void)impl::exchangeCoreTechnoInterface(&fresh);
        Kernel::Face face = Kernel::Quad(0);
        face.vertexType = row.vertexType, face.normalType = row.normalType, face.indexType = row.indexType;
        fresh.addFace(fresh.addBody(fresh.add(529, "P")), face);
        EXPECT_FALSE(load()) << "case " << row.name;
        EXPECT_NE(printed.find(row.printed), std::string::npos) << "case " << row.name << ": " << printed;
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().code, 5) << "case " << row.name;
        // No list may stay open after a walk that stops halfway.
        EXPECT_EQ(fresh.liveLists(), 0);
    }
    (void)impl::exchangeCoreTechnoInterface(&kernel);
}

} // namespace ox::test
