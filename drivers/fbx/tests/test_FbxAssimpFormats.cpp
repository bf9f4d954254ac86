/*
 * Takes small quad scenes from makeAssimpQuadScene, has assimp's exporter write them as 3DS,
 * Collada or FBX, and loads the files back through the driver under test. Each test walks a table
 * of formats and inspects the loaded tree: units, buffer sizes and placement in the first,
 * material colours in the second, vertex colours in the third. A failed ASSERT leaves the whole
 * test, so the formats after it are not tried; the messages name the case for that reason. The
 * rows of a test share one directory and driver, and each writes a file name of its own.
 */
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/states/oxMaterialState.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace ox;
using namespace ox::test;

namespace {

class FbxAssimpFormats : public oxFbxTestBase {};

} // namespace

// Files written by assimp's own exporter: two quads under two nodes, with
// the unit and axes each format gets.
TEST_F(FbxAssimpFormats, FilesOfEachFormatLoad)
{
    // worldUnits is the metres one file unit stands for: 0.01 is a centimetre, 1.0 a metre.
    struct Row {
        const char* format;
        const char* file;
        double worldUnits;
    };
    const Row rows[] = {
        {"3ds", "quads.3ds", 0.01},
        {"collada", "quads.dae", 1.0},
        {"fbx", "quads.fbx", 0.01},
    };
    for (const Row& row : rows) {
        // A fresh scene for each format, owned here: aiScene's destructor frees its nodes, meshes
        // and materials.
        std::unique_ptr<aiScene> scene(makeAssimpQuadScene());
        Assimp::Exporter exporter;
        ASSERT_EQ(exporter.Export(scene.get(), row.format, dir.file(row.file)), aiReturn_SUCCESS)
            << "case " << row.format << ": " << exporter.GetErrorString();
        oxPointer<oxSpatial> root = load(dir.file(row.file));
        // messages may be empty even when the load fails, so it is checked before the first entry
        // is read.
        ASSERT_TRUE(root) << "case " << row.format << ": " << (messages.empty() ? "" : messages[0].text);
        const auto* units =
            static_cast<const oxWorldUnitsMetaData*>(root->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
        ASSERT_TRUE(units) << "case " << row.format;
        EXPECT_DOUBLE_EQ(units->getValue(), row.worldUnits) << "case " << row.format;
        const auto geometries = geometriesBelow(root.get());
        ASSERT_EQ(geometries.size(), 2u) << "case " << row.format;
        for (oxGeometry* geometry : geometries) {
            // Two triangles give six indices over four vertices: the corners on the diagonal must
            // be shared, or there would be six vertices.
            EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 6) << "case " << row.format;
            EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), 4) << "case " << row.format;
        }
        EXPECT_TRUE(findSpatial(root.get(), "right")) << "case " << row.format;
        // The quads' centres lie 3 file units apart, whatever the axes became.
        Wm4::Vector3<float> centres[2];
        for (size_t g = 0; g < 2; ++g) {
            const oxVertexBuffer* vertices = geometries[g]->getVertexBuffer();
            Wm4::Vector3<float> sum(0, 0, 0);
            for (int v = 0; v < 4; ++v) {
                const float* p = vertices->PositionTuple(v);
                // Measured in world space, so the offset counts whether a format keeps it in a
                // transform or in the vertices.
                sum += geometries[g]->getWorldTransform().ApplyForward(Wm4::Vector3<float>(p[0], p[1], p[2]), true);
            }
            centres[g] = sum / 4.0f;
        }
        // A length doesn't change when axes are swapped or the two geometries trade places. It is
        // in file units, so 3 holds for centimetres and metres alike.
        EXPECT_NEAR((centres[1] - centres[0]).Length(), 3.0f, 1e-3f)
            << "case " << row.format;
    }
}

// 3DS and Collada files carry plain (Lambert) materials: their colour and
// opacity come through, not the load's default material.
TEST_F(FbxAssimpFormats, LambertMaterialsKeepTheirColourInEachFormat)
{
    const char* formats[][2] = {{"3ds", "lambert.3ds"}, {"collada", "lambert.dae"}, {"fbx", "lambert.fbx"}};
    for (const auto& [format, file] : formats) {
        std::unique_ptr<aiScene> scene(makeAssimpQuadScene());
        aiMaterial& material = *scene->mMaterials[0];
        const aiColor3D red(0.8f, 0.0f, 0.0f);
        // AddProperty overwrites a property already stored under the same key, so the scene's own
        // values don't survive beside these.
        material.AddProperty(&red, 1, AI_MATKEY_COLOR_DIFFUSE);
        const int shading = aiShadingMode_Gouraud;
        material.AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
        const float opacity = 1.0f;
        material.AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
        Assimp::Exporter exporter;
        ASSERT_EQ(exporter.Export(scene.get(), format, dir.file(file)), aiReturn_SUCCESS)
            << "case " << format << ": " << exporter.GetErrorString();
        oxPointer<oxSpatial> root = load(dir.file(file));
        ASSERT_TRUE(root) << "case " << format;
        const auto geometries = geometriesBelow(root.get());
        ASSERT_EQ(geometries.size(), 2u) << "case " << format;
        for (oxGeometry* geometry : geometries) {
            const oxMaterialState* state = geometry->getMaterialState();
            ASSERT_TRUE(state) << "case " << format;
            // Compared by pointer: a geometry that fell back would hold the driver's default
            // material object itself.
            EXPECT_NE(state, driver.getDefaultMaterial()) << "case " << format;
            // 0.8 is 204/255, so a format that stores eight bits a channel still returns it within
            // the tolerance.
            EXPECT_NEAR(state->getDiffuse()[0], 0.8f, 1e-3f) << "case " << format;
            EXPECT_NEAR(state->getDiffuse()[1], 0.0f, 1e-3f) << "case " << format;
            EXPECT_NEAR(state->getDiffuse()[2], 0.0f, 1e-3f) << "case " << format;
            EXPECT_NEAR(state->getAlpha(), 1.0f, 1e-3f) << "case " << format;
        }
    }
}

// Colours painted on the vertices come through where the format carries
// them (3DS has no place for them) and stand in for the material's colour.
TEST_F(FbxAssimpFormats, VertexColoursComeThroughAndReplaceTheMaterialColour)
{
    const aiColor4D painted[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    const char* formats[][2] = {{"collada", "painted.dae"}, {"fbx", "painted.fbx"}};
    for (const auto& [format, file] : formats) {
        std::unique_ptr<aiScene> scene(makeAssimpQuadScene());
        // The mesh takes ownership and its destructor calls delete[], so the array must come from
        // new[], with one colour for each of the quad's four vertices.
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            scene->mMeshes[m]->mColors[0] = new aiColor4D[4]{painted[0], painted[1], painted[2], painted[3]};
        Assimp::Exporter exporter;
        ASSERT_EQ(exporter.Export(scene.get(), format, dir.file(file)), aiReturn_SUCCESS)
            << "case " << format << ": " << exporter.GetErrorString();
        oxPointer<oxSpatial> root = load(dir.file(file));
        ASSERT_TRUE(root) << "case " << format;
        const auto geometries = geometriesBelow(root.get());
        ASSERT_EQ(geometries.size(), 2u) << "case " << format;
        for (oxGeometry* geometry : geometries) {
            const oxVertexBuffer* vertices = geometry->getVertexBuffer();
            ASSERT_TRUE(vertices->GetAttributes().HasColor(0)) << "case " << format;
            EXPECT_EQ(geometry->getVertexColorBlend(), 1.0f) << "case " << format;
            // An ASSERT, because the loop below reads four colour tuples.
            ASSERT_EQ(vertices->GetVertexQuantity(), 4) << "case " << format;
            // Each corner keeps its own colour: the four come back once each.
            std::vector<std::array<int, 3>> found, expected;
            // Colours become whole hundredths, red being {100, 0, 0}, so float noise can't upset
            // the comparison. Sorting both lists drops the vertex order, which a format may
            // change, and alpha is left out.
            for (int v = 0; v < 4; ++v) {
                const float* c = vertices->ColorTuple(0, v);
                found.push_back(
                    {int(std::lround(c[0] * 100)), int(std::lround(c[1] * 100)), int(std::lround(c[2] * 100))});
                expected.push_back({int(painted[v].r * 100), int(painted[v].g * 100), int(painted[v].b * 100)});
            }
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected) << "case " << format;
        }
    }
}
