/*
 * Checks what the glTF driver makes of well-formed and odd documents: index lists, shared buffers,
 * normals, transforms, the up axis, materials and the choice of scene. Most of it is a table whose
 * rows hold one function that writes a document and one that inspects the scene loaded from it. A
 * single test runs the table, once as JSON text and once as a binary container. The last test
 * leaves the driver out and calls the index conversion directly on raw bytes.
 */
#include "drivers/gltf/detail/GltfSceneBuilder.h"
#include "drivers/gltf/tests/GltfTestSupport.h"

#include "scenegraph/states/oxMaterialState.h"

#include <cmath>
#include <functional>

using namespace ox;
using ox::test::collectGeometries;
using ox::test::GltfDoc;
using ox::test::indicesOf;
using json = nlohmann::json;

namespace {

class GltfConversionTest : public ox::test::GltfDriverTest {};

// Four corners in the plane z = 0, in strip order: (0,0,0), (1,0,0), (0,1,0), (1,1,0). The
// triangle 0, 1, 2 runs counter-clockwise seen from +Z, so its computed normal is (0, 0, 1).
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};

std::vector<const oxGeometry*> geometriesOf(const oxScene& scene)
{
    std::vector<const oxGeometry*> out;
    collectGeometries(&scene, out);
    return out;
}

// Null for a scene without children or when the first child is not a node, so that a check can
// fail rather than crash.
const oxNode* firstNode(const oxScene& scene)
{
    return scene.getNbChildren() > 0 ? oxStaticCast<oxNode>(scene.getChild(0)) : nullptr;
}

// Compares by component with an absolute tolerance; a NaN makes the comparison false, so it cannot
// pass unnoticed.
bool near(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, float tolerance = 1e-5f)
{
    return std::fabs(a[0] - b[0]) < tolerance && std::fabs(a[1] - b[1]) < tolerance &&
           std::fabs(a[2] - b[2]) < tolerance;
}

struct ConversionCase {
    const char* name;
    // Receives a new document for each form, so it may rely on the indices starting at 0.
    std::function<void(GltfDoc&)> build;
    std::function<void(const oxScene&)> check;
};

// A quad whose four indices are drawn in mode.
void quadIn(GltfDoc& doc, int mode)
{
    const int p = doc.positions(kQuad);
    const int i = doc.indices({0, 1, 2, 3});
    doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i, mode)}))}});
}

// A node whose transform fields are given, below a plain top node (the
// scene's top nodes are turned up Z).
void transformed(GltfDoc& doc, json fields)
{
    // The mesh keeps the node from being a bare transform; only the transform is looked at.
    const int p = doc.positions(kQuad);
    const int i = doc.indices({0, 1, 2});
    fields["mesh"] = doc.mesh(json::array({GltfDoc::primitive(p, i)}));
    // The inner call runs first: the child becomes node 0, outside the scene's list, and the
    // parent node 1 names it.
    doc.node({{"children", {doc.node(fields, false)}}});
}

const oxGenericTransformation<float>& transformOf(const oxScene& scene)
{
    // Static because a reference is returned; it stands in when the scene lacks the expected
    // nodes.
    static const oxGenericTransformation<float> kNone;
    const oxNode* top = firstNode(scene);
    const oxNode* node = top && top->getNbChildren() > 0 ? oxStaticCast<oxNode>(top->getChild(0)) : nullptr;
    return node ? node->getLocalTransform() : kNone;
}

const oxGenericTransformation<float>& topTransformOf(const oxScene& scene)
{
    static const oxGenericTransformation<float> kNone;
    const oxNode* node = firstNode(scene);
    return node ? node->getLocalTransform() : kNone;
}

std::vector<ConversionCase> conversionCases()
{
    return {
        {"strip quad", [](GltfDoc& doc) { quadIn(doc, 5); },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 1u);
             // The second triangle of the strip is 1, 2, 3, written as 1, 3, 2: odd triangles swap
             // two corners, so that both face the same way.
             EXPECT_EQ(indicesOf(g[0]->getIndexBuffer()), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
         }},
        {"fan quad", [](GltfDoc& doc) { quadIn(doc, 6); },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 1u);
             // Triangles of a fan share the first index: 0 with 1, 2 and then 0 with 2, 3.
             EXPECT_EQ(indicesOf(g[0]->getIndexBuffer()), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
         }},
        {"unsigned byte indices",
         [](GltfDoc& doc) {
             const int p = doc.positions(kQuad);
             // The order 3, 1, 2, 0 differs from counting, so the result shows that the bytes were
             // read: the fan turns about vertex 3.
             const int i = doc.data(std::vector<uint8_t>{3, 1, 2, 0}, 5121, "SCALAR", 1, 34963);
             doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i, 6)}))}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 1u);
             EXPECT_EQ(indicesOf(g[0]->getIndexBuffer()), (std::vector<uint32_t>{3, 1, 2, 3, 2, 0}));
         }},
        {"the accessor's count, not the view's end",
         [](GltfDoc& doc) {
             std::vector<float> view(120, 0.5f); // 480 bytes
             const size_t offset = doc.append(view);
             const int v = doc.view(offset, 480);
             // Ten elements of 12 bytes from byte 120 end at byte 240 of a view of 480. Reading on
             // to the view's end would give (480 - 120) / 12 = 30 vertices.
             const int p = doc.accessor(v, 120, 5126, 10, "VEC3");
             // Index 9 names the last of the ten vertices, so the triangle is kept.
             const int i = doc.indices({0, 1, 9});
             doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i)}))}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 1u);
             EXPECT_EQ(g[0]->getVertexBuffer()->GetVertexQuantity(), 10);
         }},
        {"sparse indices",
         [](GltfDoc& doc) {
             const int p = doc.positions(kQuad);
             // The base list is six zeros. The sparse part puts 1, 2, 3, 2 at places 1, 2, 4 and
             // 5, which gives 0, 1, 2, 0, 3, 2; places 0 and 3 keep their zeros.
             const int base = doc.data(std::vector<uint16_t>{0, 0, 0, 0, 0, 0}, 5123, "SCALAR", 1, 34963);
             const size_t where = doc.append(std::vector<uint8_t>{1, 2, 4, 5});
             const size_t what = doc.append(std::vector<uint16_t>{1, 2, 3, 2});
             const int whereView = doc.view(where, 4, 0, 0);
             const int whatView = doc.view(what, 8, 0, 0);
             doc.json["accessors"][size_t(base)]["sparse"] = {
                 {"count", 4},
                 {"indices", {{"bufferView", whereView}, {"componentType", 5121}}},
                 {"values", {{"bufferView", whatView}}}};
             doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, base)}))}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 1u);
             EXPECT_EQ(indicesOf(g[0]->getIndexBuffer()), (std::vector<uint32_t>{0, 1, 2, 0, 3, 2}));
         }},
        {"normals computed from every primitive sharing the positions",
         [](GltfDoc& doc) {
             // The origin and one point on each axis. The triangle 0, 1, 2 has the normal X x Y =
             // +Z, and 0, 3, 1 has Z x X = +Y.
             const int p = doc.positions({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
             const int a = doc.indices({0, 1, 2});
             const int b = doc.indices({0, 3, 1});
             doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, a), GltfDoc::primitive(p, b)}))}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 2u);
             // One vertex buffer serves both primitives, so its normals can be right only if the
             // triangles of both were taken into account.
             ASSERT_EQ(g[0]->getVertexBuffer(), g[1]->getVertexBuffer());
             const oxVertexBuffer& vertices = *g[0]->getVertexBuffer();
             ASSERT_EQ(vertices.GetAttributes().GetNormalChannels(), 3);
             // Vertex 2 belongs to the first triangle alone. Vertices 0 and 1 lie in both and
             // would show a mixture of the two normals.
             EXPECT_TRUE(near(vertices.Normal3(2), {0, 0, 1}));
             EXPECT_TRUE(near(vertices.Normal3(3), {0, 1, 0})); // only the second primitive uses it
         }},
        {"an unusable normal gives computed normals",
         [](GltfDoc& doc) {
             const int p = doc.positions(kQuad);
             // Four elements, as many as there are positions, but of four bytes each instead of
             // three floats. They are dropped in favour of computed normals, and the primitive
             // stays.
             const int n = doc.data(std::vector<uint8_t>(16, 0), 5121, "VEC4", 4, 34962);
             doc.json["accessors"][size_t(n)]["normalized"] = true;
             const int i = doc.indices({0, 1, 2});
             doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i, 4, n)}))}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 1u);
             EXPECT_TRUE(near(g[0]->getVertexBuffer()->Normal3(0), {0, 0, 1}));
         }},
        {"given normals",
         [](GltfDoc& doc) {
             const int p = doc.positions(kQuad);
             // The helper for positions serves for any list of three floats. The normals point
             // along +Y although the triangle faces +Z, so the check can tell the given ones from
             // computed ones.
             const int n = doc.positions({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
             const int i = doc.indices({0, 1, 2});
             doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i, 4, n)}))}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 1u);
             // Vertex 3 is in no triangle, so this value can only come from the file.
             EXPECT_TRUE(near(g[0]->getVertexBuffer()->Normal3(3), {0, 1, 0}));
         }},
        {"uniform scale",
         [](GltfDoc& doc) {
             transformed(doc, {{"scale", {2, 2, 2}}});
         },
         [](const oxScene& scene) {
             // Three equal factors must end up as a uniform scale, not as three separate ones that
             // happen to agree.
             EXPECT_TRUE(transformOf(scene).IsUniformScale());
             EXPECT_EQ(transformOf(scene).GetUniformScale(), 2.0f);
         }},
        {"unit scale",
         [](GltfDoc& doc) {
             // A scale that is written out but changes nothing must still give an identity
             // transform.
             transformed(doc, {{"scale", {1, 1, 1}}});
         },
         [](const oxScene& scene) { EXPECT_TRUE(transformOf(scene).IsIdentity()); }},
        {"non-uniform scale",
         [](GltfDoc& doc) {
             transformed(doc, {{"scale", {1, 2, 1}}});
         },
         [](const oxScene& scene) {
             EXPECT_FALSE(transformOf(scene).IsUniformScale());
             // Only y is doubled: (1, 1, 1) becomes (1, 2, 1).
             EXPECT_TRUE(near(transformOf(scene).ApplyForward({1, 1, 1}, true), {1, 2, 1}));
         }},
        {"identity rotation",
         [](GltfDoc& doc) {
             transformed(doc, {{"rotation", {0, 0, 0, 1}}});
         },
         [](const oxScene& scene) { EXPECT_TRUE(transformOf(scene).IsIdentity()); }},
        {"90 degrees about Z",
         [](GltfDoc& doc) {
             // glTF writes a quaternion as x, y, z, w; here z and w are the sine and cosine of 45
             // degrees, half the angle, so the x axis turns onto y.
             transformed(doc, {{"rotation", {0, 0, 0.7071068, 0.7071068}}});
         },
         [](const oxScene& scene) {
             EXPECT_TRUE(near(transformOf(scene).ApplyForward({1, 0, 0}, true), {0, 1, 0}));
         }},
        {"translation",
         [](GltfDoc& doc) {
             transformed(doc, {{"translation", {1, 2, 3}}});
         },
         [](const oxScene& scene) {
             EXPECT_TRUE(near(transformOf(scene).GetTranslate(), {1, 2, 3}));
             // The origin moves by the whole translation, which shows that it is applied and not
             // just stored.
             EXPECT_TRUE(near(transformOf(scene).ApplyForward({0, 0, 0}, true), {1, 2, 3}));
         }},
        {"matrix wins over translation",
         [](GltfDoc& doc) {
             // Column-major: x to y, y to -x, moved by (5, 6, 7).
             transformed(doc,
                         {{"matrix", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}}, {"translation", {1, 2, 3}}});
         },
         [](const oxScene& scene) {
             // The matrix takes (1, 0, 0) to (0, 1, 0) and moves it by (5, 6, 7) to (5, 7, 7). Had
             // the translation (1, 2, 3) been used as well, the result would differ.
             EXPECT_TRUE(near(transformOf(scene).ApplyForward({1, 0, 0}, true), {5, 7, 7}));
         }},
        {"a top node stands +Y up on Z",
         [](GltfDoc& doc) { doc.node({{"translation", {1, 2, 3}}}); },
         [](const oxScene& scene) {
             // The turn takes (x, y, z) to (x, -z, y). With false the argument is a direction, so
             // the node's translation stays out of the result.
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 1, 0}, false), {0, 0, 1}));
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 0, 1}, false), {0, -1, 0}));
             // As a point, the origin first moves to (1, 2, 3) and is then turned to (1, -3, 2):
             // the turn also covers the node's own translation.
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 0, 0}, true), {1, -3, 2}));
         }},
        {"a top matrix is turned as a whole",
         [](GltfDoc& doc) { doc.node({{"matrix", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}}}); },
         [](const oxScene& scene) {
             // The matrix alone gives (5, 7, 7), as in the row for a child node, and the turn
             // makes it (5, -7, 7).
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({1, 0, 0}, true), {5, -7, 7}));
         }},
        {"the turn a writer added up Y comes off exactly",
         [](GltfDoc& doc) { doc.node({{"rotation", {-0.70710677, 0, 0, 0.70710677}}}); },
         [](const oxScene& scene) { EXPECT_TRUE(topTransformOf(scene).IsIdentity()); }},
        // Which way up a file stands goes by its writer: this viewer's first
        // writer left its Z up as it was, every other writer stands +Y up.
        {"the first writer's files stand Z up as written",
         [](GltfDoc& doc) {
             doc.json["asset"]["generator"] = "Korvane gltf generator";
             // This material gives a colour and no metallic factor; the next row has the same
             // generator name and differs in its material.
             doc.json["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0, 1}}}}}});
             doc.node({{"translation", {1, 2, 3}}});
         },
         [](const oxScene& scene) {
             // The translation arrives as written, without the turn to (1, -3, 2).
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 0, 0}, true), {1, 2, 3}));
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 0, 1}, false), {0, 0, 1}));
         }},
        {"the +Y writer under the first writer's name is known by its dielectric paint",
         [](GltfDoc& doc) {
             doc.json["asset"]["generator"] = "Korvane gltf generator";
             // A metallic factor of 0 is what tips the decision here: the same name and
             // translation as above now give a turned node.
             doc.json["materials"] = json::array({{{"pbrMetallicRoughness", {{"metallicFactor", 0}}}}});
             doc.node({{"translation", {1, 2, 3}}});
         },
         [](const oxScene& scene) {
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 0, 0}, true), {1, -3, 2}));
         }},
        {"this writer's files stand +Y up",
         [](GltfDoc& doc) {
             // The name begins with that of the first writer, so a comparison of the beginning
             // alone would take this file for one of its own and leave it unturned.
             doc.json["asset"]["generator"] = "Korvane gltf generator 2";
             doc.node({{"translation", {1, 2, 3}}});
         },
         [](const oxScene& scene) {
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 0, 0}, true), {1, -3, 2}));
         }},
        {"another writer's files stand +Y up",
         [](GltfDoc& doc) {
             doc.json["asset"]["generator"] = "Khronos glTF Blender I/O v3.6.27";
             doc.node({{"translation", {1, 2, 3}}});
         },
         [](const oxScene& scene) {
             EXPECT_TRUE(near(topTransformOf(scene).ApplyForward({0, 0, 0}, true), {1, -3, 2}));
         }},
        {"base colour and a missing material",
         [](GltfDoc& doc) {
             doc.json["materials"] =
                 json::array({{{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.25, 1, 0.3}}}}}, json::object()});
             // Two materials exist, numbers 0 and 1. The second primitive below asks for number 7,
             // which is past the end.
             const int p = doc.positions(kQuad);
             const int i = doc.indices({0, 1, 2});
             doc.node({{"mesh", doc.mesh(json::array(
                                    {GltfDoc::primitive(p, i, 4, -1, 0), GltfDoc::primitive(p, i, 4, -1, 7)}))}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 2u);
             ASSERT_TRUE(g[0]->getMaterialState());
             const Wm4::ColorRGB& diffuse = g[0]->getMaterialState()->getDiffuse();
             // The three values are exact in binary, so they can be compared without a tolerance.
             // The fourth, 0.3, has no place in the diffuse colour.
             EXPECT_EQ(diffuse, Wm4::ColorRGB(0.5f, 0.25f, 1.0f));
             // A material number out of range costs the primitive its material, not its geometry.
             EXPECT_FALSE(g[1]->getMaterialState());
         }},
        {"points are skipped, primitives without indices take their vertices in order",
         [](GltfDoc& doc) {
             const int p = doc.positions(kQuad);
             const int i = doc.indices({0, 1, 2});
             // Five primitives over the same four vertices: points, then a list, a strip and a fan
             // without indices, then a list with indices. The points are dropped, so four
             // geometries remain and g[0] is the second primitive.
             doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i, 0), GltfDoc::primitive(p, -1),
                                                      GltfDoc::primitive(p, -1, 5), GltfDoc::primitive(p, -1, 6),
                                                      GltfDoc::primitive(p, i, 4)}),
                                         "kept")}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 4u);
             // The name is the mesh's; the node has none.
             EXPECT_EQ(g[0]->GetName(), "kept");
             // Four vertices taken in order make one whole triangle; vertex 3 is left over.
             EXPECT_EQ(indicesOf(g[0]->getIndexBuffer()), (std::vector<uint32_t>{0, 1, 2}));
             EXPECT_EQ(indicesOf(g[1]->getIndexBuffer()), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
             EXPECT_EQ(indicesOf(g[2]->getIndexBuffer()), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
             EXPECT_EQ(indicesOf(g[3]->getIndexBuffer()), (std::vector<uint32_t>{0, 1, 2}));
             // Sharing goes by the position data alone: a primitive without indices uses the same
             // vertex buffer as one with them.
             EXPECT_EQ(g[0]->getVertexBuffer(), g[3]->getVertexBuffer());
         }},
        {"one mesh in three nodes",
         [](GltfDoc& doc) {
             const int p = doc.positions(kQuad);
             const int i = doc.indices({0, 1, 2});
             const int m = doc.mesh(json::array({GltfDoc::primitive(p, i)}));
             // Both children are kept out of the scene's list, so the mesh is met three times and
             // not five.
             const int a = doc.node({{"mesh", m}, {"name", "a"}}, false);
             const int b = doc.node({{"mesh", m}, {"name", "b"}}, false);
             doc.node({{"mesh", m}, {"name", "top"}, {"children", {a, b}}});
         },
         [](const oxScene& scene) {
             const auto g = geometriesOf(scene);
             ASSERT_EQ(g.size(), 3u);
             // Each use of the mesh has a geometry of its own, since a geometry hangs below one
             // node, while the buffers behind it are the same.
             EXPECT_NE(g[0], g[1]);
             for (const oxGeometry* geometry : g) {
                 EXPECT_EQ(geometry->getVertexBuffer(), g[0]->getVertexBuffer());
                 EXPECT_EQ(geometry->getIndexBuffer(), g[0]->getIndexBuffer());
             }
             const oxNode* top = firstNode(scene);
             ASSERT_TRUE(top);
             EXPECT_EQ(top->GetName(), "top");
             ASSERT_EQ(top->getNbChildren(), 3); // child nodes first, then the geometry
             EXPECT_EQ(top->getChild(0)->GetName(), "a");
             // The parent's own geometry comes after its child nodes, so collectGeometries meets
             // those of a and b first.
             EXPECT_TRUE(oxStaticCast<oxGeometry>(top->getChild(2)));
         }},
    };
}

} // namespace

TEST_F(GltfConversionTest, FilesOfBothFormsConvert)
{
    for (const ConversionCase& row : conversionCases()) {
        for (const bool binary : {false, true}) {
            // Made anew for both forms, because build adds to the document.
            GltfDoc doc;
            row.build(doc);
            const auto result = loadBytes(binary ? doc.glb() : doc.text());
            // A failed load ends the test, since there is no scene to check. A failed ASSERT
            // inside a check only leaves that check, and the remaining rows still run.
            ASSERT_TRUE(result.ok) << "case " << row.name << (binary ? " (glb)" : " (gltf)")
                                   << (result.messages.empty() ? "" : result.messages[0].text);
            ASSERT_TRUE(result.scene()) << "case " << row.name;
            // The checks do not know their row, so this adds its name and form to whatever they
            // report.
            SCOPED_TRACE(std::string("case ") + row.name + (binary ? " (glb)" : " (gltf)"));
            row.check(*result.scene());
        }
    }
}

TEST_F(GltfConversionTest, TheDefaultSceneOrSceneZeroIsConverted)
{
    // With two scenes, 5 is past the end and -1 names none, so both fall back to scene 0; only 1
    // picks the second.
    for (const int defaultScene : {5, -1, 1}) {
        GltfDoc doc;
        // Scenes without a node list: each still converts to a scene, which carries its name.
        doc.json["scenes"] = json::array({{{"name", "zero"}}, {{"name", "one"}}});
        doc.json["scene"] = defaultScene;
        const auto result = loadBytes(doc.text());
        ASSERT_TRUE(result.ok);
        ASSERT_TRUE(result.scene());
        EXPECT_EQ(result.scene()->GetName(), defaultScene == 1 ? "one" : "zero") << "default " << defaultScene;
    }
}

TEST_F(GltfConversionTest, IndexComponentTypesWidenAsTheyShould)
{
    struct Row {
        const char* name;
        int componentType;
        std::vector<unsigned char> bytes;
        uint32_t expected;
    };
    // Gives the value's bytes as they lie in memory, as accessor data would hold them.
    const auto bytesOf = [](auto value) {
        std::vector<unsigned char> out(sizeof(value));
        std::memcpy(out.data(), &value, sizeof(value));
        return out;
    };
    // Signed values are extended to 32 bits and then seen as unsigned, so -1 becomes 4294967295
    // and -2 becomes 4294967294. Fractions are cut off, 7.9 to 7. A NaN gets the highest index,
    // which lies past the vertices of a real primitive. 4000000000 does not fit a signed 32-bit
    // integer and must come through unchanged.
    const std::vector<Row> rows = {
        {"UNSIGNED_BYTE 255", 5121, bytesOf(uint8_t(255)), 255u},
        {"BYTE -1", 5120, bytesOf(int8_t(-1)), 4294967295u},
        {"SHORT -2", 5122, bytesOf(int16_t(-2)), 4294967294u},
        {"UNSIGNED_SHORT 65535", 5123, bytesOf(uint16_t(65535)), 65535u},
        {"UNSIGNED_INT", 5125, bytesOf(uint32_t(4000000000u)), 4000000000u},
        {"FLOAT 7.9", 5126, bytesOf(7.9f), 7u},
        {"DOUBLE 3.5", 5130, bytesOf(3.5), 3u},
        {"FLOAT NaN", 5126, bytesOf(std::nanf("")), 4294967295u},
    };
    for (const Row& row : rows) {
        std::vector<unsigned char> three;
        // Three copies make one triangle, the least a list needs.
        for (int i = 0; i < 3; ++i)
            three.insert(three.end(), row.bytes.begin(), row.bytes.end());
        GltfSceneBuilder::AccessorData data;
        // The accessor only points at the bytes, so the vector has to live until the buffer is
        // built.
        data.data = three.data();
        // Packed without gaps, so the step between elements is the size of the type: 1 byte for
        // the first row, 8 for the double.
        data.stride = row.bytes.size();
        data.count = 3;
        data.componentType = row.componentType;
        data.components = 1;
        // Type 0 is a plain list, which keeps the order and number of the indices, so the result
        // is the conversion of the values and nothing else.
        oxPointer<oxIndexBuffer> buffer = GltfSceneBuilder::buildIndexBuffer(data, 0);
        ASSERT_TRUE(buffer) << "case " << row.name;
        EXPECT_EQ(indicesOf(buffer.get()), (std::vector<uint32_t>(3, row.expected))) << "case " << row.name;
    }
}
