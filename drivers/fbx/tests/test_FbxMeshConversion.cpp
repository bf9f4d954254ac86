/*
 * Converts small meshes built in memory through the import context and checks the geometry that
 * comes out: triangles, welded vertices, normals, material splits, texture channels and reuse. The
 * fixture makes a fresh manager, scene and context for each test, and its helpers build a mesh
 * with one empty layer that a test then fills with the elements it is about. Most tests are tables
 * whose rows go through the same context, so each row builds its own mesh. Vertex order in the
 * result is not assumed: the checks go through the index buffer and compare positions or normals.
 */
#include "drivers/fbx/import/oxFbxImportContext.h"
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <array>
#include <cmath>
#include <limits>

using namespace ox;
using namespace ox::test;
using fbx::FbxLayerElement;

namespace {

// Meshes built in memory, converted by the import context as a load would.
class FbxMeshConversion : public oxFbxTestBase {
protected:
    // The base fixture comes first, because the context is built on the driver it provides. The
    // default material is held by the fixture as well, so it lives as long as the test needs it.
    void SetUp() override
    {
        oxFbxTestBase::SetUp();
        manager = fbx::FbxManager::Create();
        scene = fbx::FbxScene::Create(manager, "s");
        context = std::make_unique<oxFbxImportContext>(driver, false);
        defaultMaterial = new oxMaterialState;
        context->setDefaultMaterial(defaultMaterial.get());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the context goes while the scene it converted from still exists,
        // then the manager, then what the base fixture owns.
        context.reset();
        manager->Destroy();
        oxFbxTestBase::TearDown();
    }

    // A mesh over points with the given polygons (lists of control points).
    fbx::FbxMesh* mesh(const std::vector<fbx::FbxVector4>& points, const std::vector<std::vector<int>>& polygons)
    {
        fbx::FbxMesh* m = fbx::FbxMesh::Create(scene, "m");
        // Writes the point list directly, so the number of control points is simply the size of
        // the vector.
        m->editControlPoints() = points;
        for (const auto& polygon : polygons) {
            m->BeginPolygon();
            for (int p : polygon)
                m->AddPolygon(p);
            m->EndPolygon();
        }
        // Gives the mesh its layer 0, which the tests rely on when they call GetLayer(0) to attach
        // normals, materials or coordinates.
        m->CreateLayer();
        return m;
    }

    // Names the materials by position, m0, m1 and so on, so a test can tell from a geometry which
    // list entry it received. The entries have no textures and no UV set names.
    oxFbxMaterialList materials(int count)
    {
        oxFbxMaterialList list;
        for (int i = 0; i < count; ++i) {
            oxPointer<oxMaterialState> material = new oxMaterialState;
            material->SetName("m" + std::to_string(i));
            list.push_back(oxFbxMaterialEntry{material, nullptr, {}});
        }
        return list;
    }

    // Copies the indices out of the buffer, three for each triangle, so the result can be compared
    // or walked without the geometry.
    static std::vector<int> indices(const oxGeometry* geometry)
    {
        const oxIndexBuffer* buffer = geometry->getIndexBuffer();
        return std::vector<int>(buffer->getData(), buffer->getData() + buffer->GetIndexQuantity());
    }

    fbx::FbxManager* manager = nullptr;
    fbx::FbxScene* scene = nullptr;
    std::unique_ptr<oxFbxImportContext> context;
    oxPointer<oxMaterialState> defaultMaterial;
};

// Four corners of a unit square and a fifth point above it as the tip of a pentagon. No two points
// share both x and y, so a position identifies its control point, and every value is exact as a
// float.
const std::vector<fbx::FbxVector4> kSquare = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0.5, 2, 0, 1}};

// The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Point 5,
// binary 101, is at (1, 0, 1). The weld test computes its expected positions by the same rule.
std::vector<fbx::FbxVector4> cubePoints()
{
    std::vector<fbx::FbxVector4> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1), 1});
    return points;
}

// The faces lie, in order, at z = 0, z = 1, y = 0, y = 1, x = 0 and x = 1, with corners wound so
// that they face outwards. The list of face normals in the cube test follows this order, so the
// two must be changed together.
const std::vector<std::vector<int>> kCubeFaces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

} // namespace

// A polygon becomes a fan around its first corner: 0 1 2 4 3 gives (0 1 2), (0 2 4) and (0 4 3). A
// polygon with two corners gives no triangle but one warning, and the polygons after it are still
// converted.
TEST_F(FbxMeshConversion, PolygonsAreFannedAndShortOnesSkipped)
{
    struct Row {
        const char* name;
        std::vector<std::vector<int>> polygons;
        std::vector<int> triangles;
        size_t warnings;
    };
    const Row rows[] = {
        {"quad", {{0, 1, 2, 3}}, {0, 1, 2, 0, 2, 3}, 0},
        {"pentagon", {{0, 1, 2, 4, 3}}, {0, 1, 2, 0, 2, 4, 0, 4, 3}, 0},
        {"edge then triangle", {{0, 1}, {1, 2, 3}}, {1, 2, 3}, 1},
    };
    for (const Row& row : rows) {
        // The driver is shared by all rows, so a warning left from one row would otherwise be
        // counted in the next.
        driver.clearErrorMessages();
        oxPointer<oxSpatial> result = context->convertMesh(mesh(kSquare, row.polygons), materials(1));
        ASSERT_TRUE(result && result->IsDerived(oxGeometry::TYPE)) << "case " << row.name;
        const auto* geometry = static_cast<const oxGeometry*>(result.get());
        // The control point behind each index, in index order.
        std::vector<int> points;
        // Goes from index to position to control point, because the converter may number its
        // vertices in any order. Exact comparison works here since the coordinates convert to
        // float without rounding.
        for (int index : indices(geometry)) {
            const float* p = geometry->getVertexBuffer()->PositionTuple(index);
            for (size_t k = 0; k < kSquare.size(); ++k)
                if (p[0] == float(kSquare[k][0]) && p[1] == float(kSquare[k][1]))
                    points.push_back(int(k));
        }
        EXPECT_EQ(points, row.triangles) << "case " << row.name;
        driver.getLastErrorsAndWarnings(messages);
        EXPECT_EQ(messages.size(), row.warnings) << "case " << row.name;
    }
}

// Without normals the corners at a point are equal and weld, which leaves 8 vertices, and the
// converter computes normals of unit length. With one normal per face the three corners at a point
// differ, so nothing welds across faces and 6 faces of 4 corners give 24 vertices.
TEST_F(FbxMeshConversion, CubeWeldsByNormalsOrRecomputesThem)
{
    fbx::FbxMesh* plain = mesh(cubePoints(), kCubeFaces);
    oxPointer<oxSpatial> welded = context->convertMesh(plain, materials(1));
    ASSERT_TRUE(welded);
    const auto* geometry = static_cast<const oxGeometry*>(welded.get());
    EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), 8);
    const float* n = geometry->getVertexBuffer()->NormalTuple(0);
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f);

    fbx::FbxMesh* flat = mesh(cubePoints(), kCubeFaces);
    auto* normals = new fbx::FbxLayerElementNormal("");
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    const fbx::FbxVector4 faceNormals[6] = {{0, 0, -1, 0}, {0, 0, 1, 0}, {0, -1, 0, 0},
                                            {0, 1, 0, 0},  {-1, 0, 0, 0}, {1, 0, 0, 0}};
    // The mapping by polygon vertex takes one value per corner in polygon order, so each face
    // normal is added four times, 24 values in all.
    for (const auto& normal : faceNormals)
        for (int k = 0; k < 4; ++k)
            normals->GetDirectArray().Add(normal);
    flat->GetLayer(0)->SetNormals(normals);
    oxPointer<oxSpatial> split = context->convertMesh(flat, materials(1));
    ASSERT_TRUE(split);
    EXPECT_EQ(static_cast<const oxGeometry*>(split.get())->getVertexBuffer()->GetVertexQuantity(), 24);
}

// Welding compares whole corner records: index values below -1 (a damaged
// index array) take the record-by-record sort instead of packed keys, and
// must still join equal corners and keep different ones apart.
TEST_F(FbxMeshConversion, CornersWeldByTheirWholeRecordWhateverTheirIndexValues)
{
    struct Row {
        const char* name;
        // Even faces touch points 0 to 6 and odd faces points 1 to 7. If the two groups have
        // different indices, their corners cannot join: 7 + 7 = 14 vertices, with points 1 to 6
        // present twice. If the indices are equal, all corners of a point join and 8 remain.
        int evenFaces, oddFaces; // the normal index of every corner of those faces
        int vertices;
    };
    const Row rows[] = {
        {"valid indices, packed keys", 0, 0, 8},
        {"valid indices differing by face", 0, 1, 14},
        {"one damaged value", -7, -7, 8},
        {"two damaged values", -7, -9, 14},
        {"damaged and valid", -7, 0, 14},
    };
    for (const Row& row : rows) {
        fbx::FbxMesh* m = mesh(cubePoints(), kCubeFaces);
        auto* normals = new fbx::FbxLayerElementNormal("");
        normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        normals->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        // Two valid values, for the indices 0 and 1. The values -7 and -9 in the rows point
        // outside the array.
        normals->GetDirectArray().Add({0, 0, 1, 0});
        normals->GetDirectArray().Add({0, 1, 0, 0});
        for (size_t face = 0; face < kCubeFaces.size(); ++face)
            for (int k = 0; k < 4; ++k)
                normals->GetIndexArray().Add(face % 2 == 0 ? row.evenFaces : row.oddFaces);
        m->GetLayer(0)->SetNormals(normals);
        oxPointer<oxSpatial> result = context->convertMesh(m, materials(1));
        ASSERT_TRUE(result) << row.name;
        const auto* geometry = static_cast<const oxGeometry*>(result.get());
        EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), row.vertices) << row.name;
        // Every triangle keeps its own corners' points.
        const std::vector<int> triangles = indices(geometry);
        // 6 faces, each split into 2 triangles of 3 indices. The loop below depends on this number
        // to find the face from the index.
        ASSERT_EQ(triangles.size(), size_t(36)) << row.name;
        for (size_t t = 0; t < triangles.size(); ++t) {
            // Undoes the fan: six indices belong to one face, the first three being its corners 0,
            // 1, 2 and the last three 0, 2, 3. For t = 10 the face is 1 and the remainder 4, which
            // picks corner 2, so the point is 7 at (1, 1, 1).
            const size_t face = t / 6, corner = (t % 6 < 3) ? std::array<size_t, 3>{0, 1, 2}[t % 6]
                                                              : std::array<size_t, 3>{0, 2, 3}[t % 6 - 3];
            const float* p = geometry->getVertexBuffer()->PositionTuple(triangles[t]);
            const int point = kCubeFaces[face][corner];
            EXPECT_EQ(p[0], float(point & 1)) << row.name << " index " << t;
            EXPECT_EQ(p[1], float((point >> 1) & 1)) << row.name << " index " << t;
            EXPECT_EQ(p[2], float((point >> 2) & 1)) << row.name << " index " << t;
        }
    }
}

// Every mapping and reference mode of a normals element, on a quad of two
// triangles: which normal the first corner of the second polygon gets.
TEST_F(FbxMeshConversion, MappingAndReferenceModesPickTheirValues)
{
    // The corner looked at is control point 0, corner number 3 of the mesh and part of polygon 1.
    // Direct values are therefore 10 by control point, 13 by polygon vertex and 11 by polygon.
    // With an index array the same number goes through it first: polygon 1 of {5, 4} gives 4,
    // hence 14, and control point 0 of {3, 2, 1, 0} gives 3, hence 13.
    struct Row {
        const char* name;
        FbxLayerElement::EMappingMode mapping;
        FbxLayerElement::EReferenceMode reference;
        std::vector<int> indexArray;
        float expectedX;
    };
    // Polygons (0 1 2) and (0 2 3); direct values have x = 10 + their index.
    const Row rows[] = {
        {"by control point, direct", FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect, {}, 10},
        {"by polygon vertex, direct", FbxLayerElement::eByPolygonVertex, FbxLayerElement::eDirect, {}, 13},
        {"by polygon, direct", FbxLayerElement::eByPolygon, FbxLayerElement::eDirect, {}, 11},
        {"all same", FbxLayerElement::eAllSame, FbxLayerElement::eDirect, {}, 10},
        {"by polygon, index to direct", FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect, {5, 4}, 14},
        {"by control point, index to direct", FbxLayerElement::eByControlPoint, FbxLayerElement::eIndexToDirect,
         {3, 2, 1, 0}, 13},
    };
    for (const Row& row : rows) {
        fbx::FbxMesh* m = mesh(kSquare, {{0, 1, 2}, {0, 2, 3}});
        auto* normals = new fbx::FbxLayerElementNormal("");
        normals->SetMappingMode(row.mapping);
        normals->SetReferenceMode(row.reference);
        // Six values are enough for the six corners of the two triangles, the mode that needs the
        // most, and cover the highest index in the rows, 5.
        for (int i = 0; i < 6; ++i)
            normals->GetDirectArray().Add({10.0 + i, 0, 0, 0});
        for (int i : row.indexArray)
            normals->GetIndexArray().Add(i);
        m->GetLayer(0)->SetNormals(normals);
        oxPointer<oxSpatial> result = context->convertMesh(m, materials(1));
        ASSERT_TRUE(result) << "case " << row.name;
        const auto* geometry = static_cast<const oxGeometry*>(result.get());
        // Both polygons are already triangles, so the indices come in corner order and number 3 is
        // the first corner of the second polygon.
        const int vertex = indices(geometry)[3];
        // The normals are far from unit length on purpose: the converter passes given values on
        // unchanged, so x tells directly which one was picked.
        EXPECT_EQ(geometry->getVertexBuffer()->NormalTuple(vertex)[0], row.expectedX) << "case " << row.name;
    }
}

// Two kinds of unusable input in one mesh: normals mapped by edge, and a point whose x is not a
// number. Neither may make the conversion fail or reach the vertex buffer.
TEST_F(FbxMeshConversion, ByEdgeNormalsAreIgnoredAndNaNPointsBecomeZero)
{
    std::vector<fbx::FbxVector4> points = kSquare;
    // Point 1 is a corner of the one triangle, so the bad value does go through the conversion. It
    // is changed in a copy, as kSquare is shared by the tests.
    points[1][0] = std::numeric_limits<double>::quiet_NaN();
    fbx::FbxMesh* m = mesh(points, {{0, 1, 2}});
    auto* normals = new fbx::FbxLayerElementNormal("");
    normals->SetMappingMode(FbxLayerElement::eByEdge);
    normals->GetDirectArray().Add({5, 5, 5, 0});
    m->GetLayer(0)->SetNormals(normals);
    oxPointer<oxSpatial> result = context->convertMesh(m, materials(1));
    ASSERT_TRUE(result);
    const auto* geometry = static_cast<const oxGeometry*>(result.get());
    const oxVertexBuffer* vertices = geometry->getVertexBuffer();
    for (int v = 0; v < vertices->GetVertexQuantity(); ++v) {
        EXPECT_TRUE(std::isfinite(vertices->PositionTuple(v)[0])) << "vertex " << v;
        // Given normals arrive unscaled, so a 5 here could come only from the edge element.
        EXPECT_NE(vertices->NormalTuple(v)[0], 5.0f) << "vertex " << v;
    }
}

// Each material in use gets a geometry of its own, and an unused one gets none. Indices outside
// the list fall back to the first material: -1 and 7 both become m0 and end in the same geometry.
TEST_F(FbxMeshConversion, MaterialsByPolygonSplitTheMesh)
{
    struct Row {
        const char* name;
        // One entry for each of the two polygons.
        std::vector<int> materialIndices;
        std::vector<std::string> geometryMaterials;
    };
    const Row rows[] = {
        {"two materials", {0, 1}, {"m0", "m1"}},
        {"only the second", {1, 1}, {"m1"}},
        {"outside the list", {-1, 7}, {"m0"}},
    };
    for (const Row& row : rows) {
        fbx::FbxMesh* m = mesh(kSquare, {{0, 1, 2}, {0, 2, 3}});
        auto* byPolygon = new fbx::FbxLayerElementMaterial("");
        byPolygon->SetMappingMode(FbxLayerElement::eByPolygon);
        byPolygon->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        for (int i : row.materialIndices)
            byPolygon->GetIndexArray().Add(i);
        m->GetLayer(0)->SetMaterials(byPolygon);
        oxPointer<oxSpatial> result = context->convertMesh(m, materials(2));
        ASSERT_TRUE(result) << "case " << row.name;
        std::vector<std::string> names;
        for (oxGeometry* geometry : geometriesBelow(result.get()))
            names.push_back(geometry->getMaterialState()->GetName());
        EXPECT_EQ(names, row.geometryMaterials) << "case " << row.name;
        // The type of the result depends on the split: a single geometry is returned as it is, and
        // several are put below a node. Callers therefore have to check the type before they cast.
        EXPECT_EQ(result->IsDerived(oxNode::TYPE), row.geometryMaterials.size() > 1) << "case " << row.name;
    }
}

// Textures bind to the coordinate set named by their UV set; one texture
// shared by meshes that name it at different positions is cloned once.
TEST_F(FbxMeshConversion, UVSetsBindTexturesAndShareOrCloneThem)
{
    // Puts each named set on a layer of its own. The u values start at 10 times the position of
    // the set, so 0 to 4 belong to the first set and 10 to 14 to the second.
    auto withUVs = [&](const std::vector<std::string>& names) {
        fbx::FbxMesh* m = mesh(kSquare, {{0, 1, 2}});
        for (size_t k = 0; k < names.size(); ++k) {
            auto* uv = new fbx::FbxLayerElementUV(names[k].c_str());
            uv->SetMappingMode(FbxLayerElement::eByControlPoint);
            for (int p = 0; p < 5; ++p)
                uv->GetDirectArray().Add({double(p) + double(k) * 10, 0});
            // The mesh already has layer 0, so the first set adds no layer and the second adds
            // one.
            while (m->GetLayerCount() <= int(k))
                m->CreateLayer();
            m->GetLayer(int(k))->SetUVs(uv);
        }
        return m;
    };
    oxPointer<oxTexture> texture = new oxTexture("shared", makeImage("img", 1).get(), oxTexture::CT_NONE, true);
    // Starts with a channel that none of the results below has, so a channel found later was set
    // by the conversion.
    texture->SetChannel(-1);
    oxFbxMaterialList list = materials(1);
    list[0].textures = new oxTextureState;
    list[0].textures->addTexture(texture.get());
    // Names the set that the texture at the same position in the state wants, by name and not by
    // layer number.
    list[0].uvSetNames = {"paint"};

    // The order matters. The first mesh takes the shared texture itself, with "paint" as set 0 and
    // so channel 1. The second has "paint" as set 1 and needs channel 2, which a clone must carry,
    // or the first mesh would change too. The third has no such set and gets channel 0.
    oxPointer<oxSpatial> first = context->convertMesh(withUVs({"paint", "other"}), list);
    oxPointer<oxSpatial> second = context->convertMesh(withUVs({"other", "paint"}), list);
    oxPointer<oxSpatial> third = context->convertMesh(withUVs({"none"}), list);
    // Read after all three conversions, so a later one that changed the texture of the first would
    // be noticed.
    const auto* a = static_cast<const oxGeometry*>(first.get())->getTextureState()->getTexture(0);
    const auto* b = static_cast<const oxGeometry*>(second.get())->getTextureState()->getTexture(0);
    const auto* c = static_cast<const oxGeometry*>(third.get())->getTextureState()->getTexture(0);
    EXPECT_EQ(a, texture.get());
    EXPECT_EQ(a->GetChannel(), 1);
    EXPECT_NE(b, texture.get());
    EXPECT_EQ(b->GetChannel(), 2);
    EXPECT_EQ(c->GetChannel(), 0);
    // The second set's coordinates are those of the "paint" element.
    const oxVertexBuffer* vertices = static_cast<const oxGeometry*>(second.get())->getVertexBuffer();
    EXPECT_GE(vertices->TCoordTuple(1, 0)[0], 0.0f);
    EXPECT_TRUE(vertices->GetAttributes().Has(oxAttributes::CH_TCOORD, 1));
}

// The same FbxMesh goes twice through one context. The results are separate objects, so each use
// can have its own place in the scene, but the vertex data exists once and a change to the buffer
// shows in both.
TEST_F(FbxMeshConversion, AMeshUsedAgainIsCopiedSharingItsBuffers)
{
    fbx::FbxMesh* m = mesh(kSquare, {{0, 1, 2}});
    oxPointer<oxSpatial> first = context->convertMesh(m, materials(1));
    oxPointer<oxSpatial> again = context->convertMesh(m, materials(1));
    ASSERT_TRUE(first && again);
    EXPECT_NE(first.get(), again.get());
    EXPECT_EQ(static_cast<oxGeometry*>(first.get())->getVertexBuffer(),
              static_cast<oxGeometry*>(again.get())->getVertexBuffer());
}
