/*
 * Loads damaged or unusual glTF through the driver and checks how many triangles survive and which
 * messages come back. The tables that spoil a mesh start from SpoiledPair, a good pair of
 * triangles: a row changes its vectors before build() or its JSON afterwards, and the bytes go to
 * loadBytes. Two outcomes are kept apart. Bad indices, positions or counts cost triangles while
 * the load stays ok, and are told with code 1; a refused file gives ok false and is told with code
 * 0. The expected texts are fragments, so the rest of a message may change freely.
 */
#include "drivers/gltf/tests/GltfTestSupport.h"

#include "scenegraph/bounds/oxBoundingVolume.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <limits>

using namespace ox;
using ox::test::GltfDoc;
using ox::test::GltfLoad;
using ox::test::triangleCount;
using json = nlohmann::json;

namespace {

class GltfDamagedTest : public ox::test::GltfDriverTest {
protected:
    static std::string testdata(const std::string& name)
    {
        // Without the variable the path is relative, so the data is then looked for under the
        // working directory.
        const char* root = std::getenv("OX_TESTDATA_DIR");
        return std::string(root ? root : "testdata") + "/gltf/" + name;
    }
};

// Every vertex that a triangle of the load uses has a finite position.
bool usedPositionsFinite(const GltfLoad& load)
{
    std::vector<const oxGeometry*> geometries;
    // A load without a scene leaves the list empty and the answer true, so the triangle count has
    // to be checked as well.
    if (load.scene())
        ox::test::collectGeometries(load.scene(), geometries);
    for (const oxGeometry* g : geometries) {
        const oxVertexBuffer& vertices = *g->getVertexBuffer();
        // Walking the indices rather than the vertices lets a spoiled vertex stay in the buffer as
        // long as no triangle uses it.
        for (uint32_t v : ox::test::indicesOf(g->getIndexBuffer()))
            for (int c = 0; c < 3; ++c)
                if (!std::isfinite(vertices.Position3(int(v))[c]))
                    return false;
    }
    return true;
}

// The texts of the messages of one code.
std::vector<std::string> messageTexts(const GltfLoad& load, int64_t code)
{
    std::vector<std::string> out;
    for (const oxErrorMessage& m : load.messages)
        if (m.code == code)
            out.push_back(m.text);
    return out;
}

bool anyMentions(const std::vector<std::string>& all, const std::string& part)
{
    // An empty list gives false for whatever part, while an empty part is found in any text. A
    // caller that expects no message must therefore test the list itself.
    for (const std::string& text : all)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// Two triangles over four vertices, whose data the cases spoil.
struct SpoiledPair {
    GltfDoc doc;
    // Three floats a vertex: the corners (0,0), (1,0), (0,1) and (1,1) of a unit square at z = 0.
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // Both triangles turn the same way and share the edge between vertices 1 and 2. Vertices 0 and
    // 3 belong to one triangle each, so spoiling either of them costs exactly one triangle.
    std::vector<uint32_t> indices = {0, 1, 2, 2, 1, 3};
    int mode = 4;
    // When false, build() passes -1 instead of an index accessor and the vertices are taken three
    // at a time.
    bool indexed = true;

    std::string build()
    {
        // The positions go in before the indices, and the cases below rely on it: they address the
        // positions as accessor and view 0, the indices as accessor and view 1.
        const int p = doc.positions(positions);
        const int i = indexed ? doc.indices(indices) : -1;
        doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i, mode)}))}});
        return doc.text();
    }
};

} // namespace

TEST_F(GltfDamagedTest, PrimitivesWithoutIndicesAreRead)
{
    for (const char* name :
         {"Mesh_PrimitiveMode_04.gltf", "Mesh_PrimitiveMode_05.gltf", "Mesh_PrimitiveMode_06.gltf"}) {
        const GltfLoad result = loadFile(testdata(name));
        ASSERT_TRUE(result.ok) << "case " << name;
        EXPECT_EQ(triangleCount(result), 2u) << "case " << name;
        // Missing indices are no damage, so not even a warning may come back.
        EXPECT_TRUE(result.messages.empty()) << "case " << name;
    }
}

TEST_F(GltfDamagedTest, OnlyTheTrianglesOfBadIndicesOrPositionsAreDroppedAndTheUserIsTold)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Traced through the vectors: index 4 is the first one past vertices 0 to 3 and replaces the
    // last corner of the second triangle, so the first stays. The infinity lands in y of vertex 3,
    // which the second triangle alone uses, and the NaN in x of vertex 0, which the first alone
    // uses; either way one triangle is left.
    const struct {
        const char* name;
        // Runs before the document is built. A row that edits the JSON instead calls build()
        // itself first.
        std::function<void(SpoiledPair&)> spoil;
        size_t triangles;
        const char* told; // a part of the message, empty for none
    } rows[] = {
        {"nothing wrong", [](SpoiledPair&) {}, 2, ""},
        {"one index past the vertices", [](SpoiledPair& t) { t.indices[5] = 4; }, 1, "index past the vertices"},
        {"every index past the vertices", [](SpoiledPair& t) { t.indices.assign(6, 70000); }, 0,
         "index past the vertices"},
        {"an infinite coordinate", [inf](SpoiledPair& t) { t.positions[10] = inf; }, 1, "infinite or undefined"},
        {"a NaN coordinate", [nan](SpoiledPair& t) { t.positions[0] = nan; }, 1, "infinite or undefined"},
        {"a NaN in a list without indices",
         [nan](SpoiledPair& t) {
             // Without indices the seven vertices make the triangles (0, 1, 2) and (3, 4, 5), with
             // vertex 6 left over. The NaN is x of vertex 5, so the first triangle stays.
             t.indexed = false;
             t.positions.insert(t.positions.end(), {0, 0, 1, nan, 0, 1, 0, 1, 1});
         },
         1, "infinite or undefined"},
        {"a count no buffer holds",
         [](SpoiledPair& t) {
             t.build();
             // At 12 bytes a position this count asks for about 51 billion bytes, where 48 were
             // written.
             t.doc.json["accessors"][0]["count"] = 4294967295u;
         },
         0, "could not be read"},
        {"a count of a trillion",
         [](SpoiledPair& t) {
             t.build();
             // A trillion does not fit in 32 bits, so here the count of the index accessor is one
             // that needs a 64-bit type to be read at all.
             t.doc.json["accessors"][1]["count"] = 1000000000000ull;
         },
         0, "could not be read"},
    };
    for (const auto& row : rows) {
        SpoiledPair triangles;
        row.spoil(triangles);
        // The rows that edit the JSON have a mesh by now and must not be built a second time. A
        // missing key reads as null, which counts as empty too.
        if (triangles.doc.json["meshes"].empty())
            (void)triangles.build();
        const GltfLoad result = loadBytes(triangles.doc.text());
        // The load must succeed even in the rows that end with no triangle at all.
        ASSERT_TRUE(result.ok) << "case " << row.name;
        EXPECT_EQ(triangleCount(result), row.triangles) << "case " << row.name;
        EXPECT_TRUE(usedPositionsFinite(result)) << "case " << row.name;
        const std::vector<std::string> dropped = messageTexts(result, 1);
        // An empty fragment would match any text, so the rows without a message check that the
        // list is empty.
        if (*row.told)
            EXPECT_TRUE(anyMentions(dropped, row.told)) << "case " << row.name;
        else
            EXPECT_TRUE(dropped.empty()) << "case " << row.name;
        // A dropped triangle may leave its infinite or NaN vertex behind; the finite radius shows
        // that it did not spread into the bound. With no triangles left there is no size to ask
        // for.
        if (result.scene() && row.triangles > 0) {
            const float radius = result.scene()->getWorldBound().getRadius();
            EXPECT_TRUE(std::isfinite(radius) && radius > 0) << "case " << row.name;
        }
    }
}

TEST_F(GltfDamagedTest, RealDamagedFilesKeepWhatCanBeDrawn)
{
    // In each row the triangles kept and those named in the message add up to 12: 11 + 1, 0 + 12
    // and 0 + 12.
    const struct {
        const char* file;
        size_t triangles;
        const char* told;
    } rows[] = {
        {"IndexOutOfRange.gltf", 11, "1 triangle(s) that use an index past"},
        {"AllIndicesOutOfRange.gltf", 0, "12 triangle(s) that use an index past"},
        {"BoxWithInfinites.glb", 0, "12 triangle(s) with a corner at an infinite"},
    };
    for (const auto& row : rows) {
        const GltfLoad result = loadFile(testdata(row.file));
        ASSERT_TRUE(result.ok) << "case " << row.file;
        EXPECT_EQ(triangleCount(result), row.triangles) << "case " << row.file;
        EXPECT_TRUE(anyMentions(messageTexts(result, 1), row.told)) << "case " << row.file;
    }
}

TEST_F(GltfDamagedTest, NegativeOffsetsAndStridesAreRefused)
{
    const struct {
        const char* name;
        std::function<void(json&)> spoil;
        const char* told;
    } rows[] = {
        {"an accessor's byteOffset", [](json& j) { j["accessors"][1]["byteOffset"] = -12; }, "negative byteOffset"},
        {"a view's byteOffset", [](json& j) { j["bufferViews"][1]["byteOffset"] = -4; }, "negative byteOffset"},
        {"a view's byteStride", [](json& j) { j["bufferViews"][0]["byteStride"] = -12; }, "negative byteStride"},
    };
    for (const auto& row : rows) {
        // The same JSON is tried in both containers, as the rule must not depend on how the file
        // is packed.
        for (const bool binary : {false, true}) {
            SpoiledPair triangles;
            (void)triangles.build();
            // Comes after build(), which writes the accessors and views that the row changes.
            row.spoil(triangles.doc.json);
            const GltfLoad result = loadBytes(binary ? triangles.doc.glb() : triangles.doc.text());
            // Unlike a bad index, a negative offset or stride fails the whole load instead of
            // costing some triangles.
            EXPECT_FALSE(result.ok) << "case " << row.name;
            EXPECT_TRUE(anyMentions(messageTexts(result, 0), row.told)) << "case " << row.name;
        }
    }
    // Only the accessors' and the views' own members count: the same names
    // elsewhere, in extras and extensions, are data the reader never uses.
    const struct {
        const char* name;
        std::function<void(json&)> add;
    } elsewhere[] = {
        {"an accessor's extras", [](json& j) { j["accessors"][1]["extras"]["byteOffset"] = -4; }},
        {"a view's extras", [](json& j) { j["bufferViews"][0]["extras"] = {{"byteStride", -12}, {"byteOffset", -4}}; }},
        {"the asset's extras", [](json& j) { j["asset"]["extras"]["layout"] = {{"byteOffset", -4}}; }},
        {"an extension of a node", [](json& j) { j["nodes"][0]["extensions"]["EXT_unknown"]["byteOffset"] = -8; }},
    };
    for (const auto& row : elsewhere) {
        for (const bool binary : {false, true}) {
            SpoiledPair triangles;
            (void)triangles.build();
            // Indexing a missing key creates it, so the rows can write into extras and extensions
            // that the document did not have.
            row.add(triangles.doc.json);
            const GltfLoad result = loadBytes(binary ? triangles.doc.glb() : triangles.doc.text());
            EXPECT_TRUE(result.ok) << "case " << row.name << (binary ? " (binary)" : " (text)") << ": "
                                   << (result.messages.empty() ? "" : result.messages[0].text);
            // Both triangles must still be there: a load that is ok but empty would mean that the
            // stray member had been taken for a real one.
            EXPECT_EQ(triangleCount(result), 2u) << "case " << row.name;
        }
    }
    // Zero written with a sign is no negative offset.
    SpoiledPair zero;
    (void)zero.build();
    std::string text = zero.doc.text();
    const size_t at = text.find("\"byteOffset\":0");
    // Guards the replacement: without a match, replace() would throw on npos.
    ASSERT_NE(at, std::string::npos);
    // The 14 characters are the quoted name (12), the colon and the zero. The new text also has
    // spaces around the colon, which JSON allows, so the sign does not directly follow it.
    text.replace(at, 14, "\"byteOffset\" : -0");
    EXPECT_EQ(triangleCount(loadBytes(text)), 2u);
}

TEST_F(GltfDamagedTest, RefusalsSayWhy)
{
    SpoiledPair base;
    (void)base.build();
    const std::string glb = base.doc.glb();
    // A copy, so that base stays whole for the other rows.
    GltfDoc noScenes = base.doc;
    noScenes.json.erase("scenes");
    json noUri = json::parse(base.doc.text());
    noUri["buffers"][0].erase("uri");
    // glTF 1.0 as the sample models' trucks have it: named dictionaries,
    // and a binary container of version 1 around the same JSON.
    json versionOne = {
        {"asset", {{"version", "1.0"}}},
        {"scene", "defaultScene"},
        {"scenes", {{"defaultScene", {{"nodes", json::array({"truck"})}}}}},
        {"nodes", {{"truck", {{"meshes", json::array({"body"})}}}}},
        {"meshes",
         {{"body", {{"primitives", json::array({{{"attributes", {{"POSITION", "positions"}}}, {"mode", 4}}})}}}}},
        {"accessors",
         {{"positions", {{"bufferView", "view"}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}}},
        {"bufferViews", {{"view", {{"buffer", "binary_glTF"}, {"byteLength", 36}}}}},
        {"buffers", {{"binary_glTF", {{"byteLength", 36}, {"uri", "data:,"}}}}},
    };
    // With the asset gone, the layout alone gives the version away: objects keyed by name where
    // glTF 2.0 has arrays.
    json unversioned = versionOne;
    unversioned.erase("asset");
    const std::string oneJson = versionOne.dump();
    // The explicit length keeps the zero bytes of the version, which a plain C string would lose.
    // Twelve zero bytes follow as room for the rest of the header, so the JSON starts at byte 20.
    std::string glbOne = std::string("glTF") + std::string("\1\0\0\0", 4) + std::string(12, '\0') + oneJson;
    const auto put32 = [&glbOne](size_t at, uint32_t value) { std::memcpy(&glbOne[at], &value, 4); };
    // The length of the whole file, header included, goes to byte 8 and that of the JSON to byte
    // 12. Both can be filled in only once the JSON is appended; bytes 16 to 19 stay zero.
    put32(8, uint32_t(glbOne.size()));
    put32(12, uint32_t(oneJson.size()));
    // The first three rows cut the container in different places: eight bytes short of its end,
    // right after the 12-byte header, and at byte 6, in the middle of the version field.
    const struct {
        const char* name;
        std::string bytes;
        const char* told;
    } rows[] = {
        {"a truncated binary container", glb.substr(0, glb.size() - 8), "truncated"},
        {"a header only", glb.substr(0, 12), "truncated"},
        {"a few bytes of a header", glb.substr(0, 6), "truncated"},
        {"no scene", noScenes.text(), "no scene"},
        {"unreadable JSON", "{ \"asset\": ", "The glTF library refused the file: "},
        {"a buffer that cannot be found", base.doc.text("absent.bin"), "absent.bin"},
        {"a text file's buffer without a uri", noUri.dump(), "Buffer 0 has no uri"},
        {"glTF 1.0", oneJson, "The file is glTF 1.0: only glTF 2.0 is read"},
        {"glTF 1.0 without an asset version", unversioned.dump(), "laid out as glTF 1.0"},
        {"a binary glTF 1.0 container", glbOne, "binary glTF 1.0 container: only glTF 2.0 is read"},
    };
    for (const auto& row : rows) {
        const GltfLoad result = loadBytes(row.bytes);
        EXPECT_FALSE(result.ok) << "case " << row.name;
        EXPECT_TRUE(anyMentions(messageTexts(result, 0), row.told))
            << "case " << row.name << ": " << (result.messages.empty() ? "" : result.messages[0].text);
    }

    // The file really exists and holds the right bytes, so the refusal below can come only from
    // where it lies and not from a failed read.
    const std::string secret = dir.write("secret.bin", std::string(base.doc.bin.begin(), base.doc.bin.end()));
    (void)secret;
    std::filesystem::create_directories(dir.path() + "/model");
    // The model sits one folder down, so "../secret.bin" leads exactly to the file just written.
    const GltfLoad outside = loadFile(dir.write("model/model.gltf", base.doc.text("../secret.bin")));
    EXPECT_FALSE(outside.ok);
    EXPECT_TRUE(anyMentions(messageTexts(outside, 0), "outside the model's folder"));
}

TEST_F(GltfDamagedTest, SkinsAndAnimationsTheDriverDoesNotUseDoNotStopALoad)
{
    const struct {
        const char* name;
        std::function<void(json&)> add;
    } rows[] = {
        {"an animation channel without a node",
         [](json& j) {
             // The target has a path but no node, which glTF 2.0 permits. Input and output both
             // name accessor 0, the positions, so the document needs no further data.
             j["animations"] =
                 json::array({{{"channels", json::array({{{"sampler", 0}, {"target", {{"path", "translation"}}}}})},
                               {"samplers", json::array({{{"input", 0}, {"output", 0}}})}}});
         }},
        {"a skin without inverseBindMatrices",
         [](json& j) {
             // The matrices are optional in glTF 2.0. The one joint is node 0, the node that also
             // carries the mesh.
             j["skins"] = json::array({{{"joints", json::array({0})}}});
             j["nodes"][0]["skin"] = 0;
         }},
    };
    for (const auto& row : rows) {
        for (const bool binary : {false, true}) {
            SpoiledPair triangles;
            (void)triangles.build();
            row.add(triangles.doc.json);
            const GltfLoad result = loadBytes(binary ? triangles.doc.glb() : triangles.doc.text());
            EXPECT_TRUE(result.ok) << "case " << row.name
                                   << (result.messages.empty() ? "" : ": " + result.messages[0].text);
            EXPECT_EQ(triangleCount(result), 2u) << "case " << row.name;
        }
    }
}
