/*
 * Feeds the driver damaged, misleading or extremely nested glTF and checks that it refuses the
 * file or leaves the bad geometry out. The inputs start from one valid triangle, which is then
 * changed in its JSON, in its buffer URI or in the bytes of the finished container. Results are
 * judged by the number of geometries in the scene, and where the reason matters also by the exact
 * message. The folder, container and nesting tests load a sound file as well, so a driver that
 * refused everything would not pass.
 */
#include "drivers/gltf/tests/GltfTestSupport.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <filesystem>
#include <functional>

using namespace ox;
using ox::test::GltfDoc;
using ox::test::GltfLoad;
using json = nlohmann::json;

namespace {

class GltfHostileTest : public ox::test::GltfDriverTest {};

size_t geometryCount(const GltfLoad& load)
{
    // A load without a scene counts 0, the same as a scene whose geometry was skipped. Callers
    // that must tell the two apart check ok as well.
    std::vector<const oxGeometry*> geometries;
    if (load.scene())
        ox::test::collectGeometries(load.scene(), geometries);
    return geometries.size();
}

// One triangle whose parts the cases spoil.
struct SpoiledTriangle {
    GltfDoc doc;
    // Both are accessor numbers in doc, valid for accessor() and viewOf().
    int positions = 0;
    int indices = 0;
    SpoiledTriangle()
    {
        positions = doc.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
        indices = doc.indices({0, 1, 2});
        doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(positions, indices)}))}});
    }
    // Returns a reference into the document, so an assignment edits the file to be written. Don't
    // keep it across a call that adds an accessor, since the array may move its elements when it
    // grows.
    json& accessor(int index) { return doc.json["accessors"][size_t(index)]; }
    // Goes from the accessor to its buffer view, so the accessor must still have its "bufferView"
    // member; after that is erased the conversion to size_t throws.
    json& viewOf(int index) { return doc.json["bufferViews"][accessor(index)["bufferView"].get<size_t>()]; }
};

struct HostileCase {
    const char* name;
    // Gets a fresh triangle for each of the two file forms, so a change never carries over from
    // one case to the next.
    std::function<void(SpoiledTriangle&)> spoil;
};

} // namespace

TEST_F(GltfHostileTest, SpoiledFilesFailOrSkipCleanly)
{
    // The positions are nine floats, 36 bytes. A byteOffset of 8 therefore needs 44 bytes and a
    // count of 4 needs 48, both more than the view has. A count of 2^62 elements of four bytes is
    // 2^64 bytes, which wraps to 0 in 64 bits, so a check made after the multiplication would let
    // it through.
    const std::vector<HostileCase> cases = {
        {"a view past its buffer", [](SpoiledTriangle& t) { t.viewOf(t.positions)["byteLength"] = 4096; }},
        {"a view starting past its buffer", [](SpoiledTriangle& t) { t.viewOf(t.positions)["byteOffset"] = 1 << 30; }},
        {"an accessor past its view", [](SpoiledTriangle& t) { t.accessor(t.positions)["byteOffset"] = 8; }},
        {"an accessor counting past its view", [](SpoiledTriangle& t) { t.accessor(t.positions)["count"] = 4; }},
        {"a stride overflow",
         [](SpoiledTriangle& t) {
             // With this stride the third position starts at byte 2 * 252 = 504 and ends at 516,
             // though the count itself is unchanged.
             t.viewOf(t.positions)["byteStride"] = 252;
             t.accessor(t.positions)["count"] = 3;
         }},
        {"a count that overflows a size",
         [](SpoiledTriangle& t) { t.accessor(t.indices)["count"] = uint64_t(1) << 62; }},
        {"a stride below the element", [](SpoiledTriangle& t) { t.viewOf(t.positions)["byteStride"] = 4; }},
        {"a missing buffer view", [](SpoiledTriangle& t) { t.accessor(t.positions)["bufferView"] = 99; }},
        {"a missing accessor",
         [](SpoiledTriangle& t) { t.doc.json["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 42; }},
        {"matrix indices", [](SpoiledTriangle& t) { t.accessor(t.indices)["type"] = "MAT4"; }},
        {"an index past the vertices",
         [](SpoiledTriangle& t) {
             // The new accessor is well formed in size and type. Only its value 3 is wrong, as the
             // vertices are 0 to 2, so this can be found only by reading the indices.
             const int wide = t.doc.indices({0, 1, 3});
             t.doc.json["meshes"][0]["primitives"][0]["indices"] = wide;
         }},
        {"a sparse index beyond the count",
         [](SpoiledTriangle& t) {
             // One sparse entry that replaces element 1000000 of an accessor with three elements.
             // Applied unchecked, it would write far outside the array.
             const size_t where = t.doc.append(std::vector<uint32_t>{1000000});
             const size_t what = t.doc.append(std::vector<uint32_t>{1});
             t.accessor(t.indices)["sparse"] = {
                 {"count", 1},
                 {"indices", {{"bufferView", t.doc.view(where, 4, 0, 0)}, {"componentType", 5125}}},
                 {"values", {{"bufferView", t.doc.view(what, 4, 0, 0)}}}};
         }},
        {"sparse values past their view",
         [](SpoiledTriangle& t) {
             // The same four bytes serve as element numbers and as values. The numbers 0, 1, 2 are
             // in order and fit their view, so what is wrong is the values: from byteOffset 2 only
             // two bytes are left for three elements.
             const size_t where = t.doc.append(std::vector<uint8_t>{0, 1, 2, 0});
             t.accessor(t.indices)["sparse"] = {
                 {"count", 3},
                 {"indices", {{"bufferView", t.doc.view(where, 4, 0, 0)}, {"componentType", 5121}}},
                 {"values", {{"bufferView", t.doc.view(where, 4, 0, 0)}, {"byteOffset", 2}}}};
         }},
        {"a huge sparse accessor without a view",
         [](SpoiledTriangle& t) {
             // An accessor without a view stands for zeros in glTF, so the size of the file no
             // longer limits its count. 2^31 positions of 12 bytes would take 24 GiB, which makes
             // the count something to refuse before memory is reserved.
             const size_t where = t.doc.append(std::vector<uint32_t>{0, 1});
             t.accessor(t.positions).erase("bufferView");
             t.accessor(t.positions)["count"] = uint64_t(1) << 31;
             t.accessor(t.positions)["sparse"] = {
                 {"count", 1},
                 {"indices", {{"bufferView", t.doc.view(where, 4, 0, 0)}, {"componentType", 5125}}},
                 {"values", {{"bufferView", t.doc.view(where, 8, 0, 0)}}}};
         }},
        {"a mesh index outside the meshes", [](SpoiledTriangle& t) { t.doc.json["nodes"][0]["mesh"] = 7; }},
        {"a node cycle",
         [](SpoiledTriangle& t) {
             // Node 0 now has child 1, and node 1 has child 0. The false keeps node 1 out of the
             // scene's roots, so it is reached only through node 0.
             t.doc.json["nodes"][0]["children"] = {1};
             t.doc.node({{"children", {0}}}, false);
         }},
        {"children shared down forty levels",
         [](SpoiledTriangle& t) {
             // Nodes 1 to 40 each name the next node twice, so there are 2^40 paths down to node
             // 41. A loader that followed each path would not finish; one that takes a node once
             // is done after 42 nodes.
             for (int level = 1; level <= 40; ++level)
                 t.doc.node({{"children", {level + 1, level + 1}}}, false);
             // Node 41 ends the ladder, so the children of node 40 do exist.
             t.doc.node(json::object(), false);
             t.doc.json["nodes"][0]["children"] = {1};
         }},
        {"a child and a root outside the nodes",
         [](SpoiledTriangle& t) {
             // Node 0 is the only node, so 5, -2 and the root 9 all point at nothing. They are to
             // be dropped while node 0 still loads.
             t.doc.json["nodes"][0]["children"] = {5, -2};
             t.doc.json["scenes"][0]["nodes"].push_back(9);
         }},
    };
    for (const HostileCase& row : cases) {
        for (const bool binary : {false, true}) {
            SpoiledTriangle triangle;
            row.spoil(triangle);
            const GltfLoad result = loadBytes(binary ? triangle.doc.glb() : triangle.doc.text());
            // These three cases spoil only the links between nodes. The triangle itself is intact,
            // so the load must succeed and hold it exactly once: neither lost nor repeated for
            // each path.
            if (std::string(row.name) == "a node cycle" ||
                std::string(row.name) == "children shared down forty levels" ||
                std::string(row.name) == "a child and a root outside the nodes") {
                ASSERT_TRUE(result.ok) << "case " << row.name;
                EXPECT_EQ(geometryCount(result), 1u) << "case " << row.name;
            } else {
                // The load may fail or may succeed without the mesh; both are accepted as long as
                // no geometry comes from the spoiled data.
                EXPECT_EQ(geometryCount(result), 0u) << "case " << row.name << (binary ? " (glb)" : " (gltf)");
            }
        }
    }
}

TEST_F(GltfHostileTest, BuffersOutsideTheModelsFolderAreNeverRead)
{
    namespace fs = std::filesystem;
    SpoiledTriangle triangle;
    // The outside file holds the triangle's real buffer. If any URI below reached it, the load
    // would give a whole triangle, so a leak shows as success and not as some other failure.
    const std::string secret = dir.write("secret.bin", std::string(triangle.doc.bin.begin(), triangle.doc.bin.end()));
    fs::create_directories(dir.path() + "/model");
    fs::create_symlink(secret, dir.path() + "/model/link.bin");
    (void)dir.write("model/own.bin", std::string(triangle.doc.bin.begin(), triangle.doc.bin.end()));
    // Each row gets past a simpler check. "%2E%2E" is ".." only after decoding, "./../model/../"
    // passes through the model's folder and still ends above it, and link.bin looks like a file
    // inside until the link is resolved.
    const std::vector<std::pair<const char*, std::string>> uris = {
        {"a parent step", "../secret.bin"},
        {"an escaped parent step", "%2E%2E/secret.bin"},
        {"a parent step inside", "./../model/../secret.bin"},
        {"an absolute path", secret},
        {"a file URI", "file://" + secret},
        {"a link leading out", "link.bin"},
    };
    for (const auto& [name, uri] : uris) {
        // The same path is written again for each row, so the model's folder stays the same and
        // only the URI differs.
        const std::string path = dir.write("model/model.gltf", triangle.doc.text(uri));
        const GltfLoad result = loadFile(path);
        EXPECT_FALSE(result.ok) << "case " << name;
        EXPECT_EQ(geometryCount(result), 0u) << "case " << name;
    }
    // The counterpart: a file of the same content inside the folder is read.
    const std::string path = dir.write("model/model.gltf", triangle.doc.text("own.bin"));
    EXPECT_EQ(geometryCount(loadFile(path)), 1u);
}

TEST_F(GltfHostileTest, LyingContainerLengthsFail)
{
    SpoiledTriangle triangle;
    const std::string good = triangle.doc.glb();
    // Returns a changed copy and leaves good as it was, so each row carries a single wrong length.
    const auto patched = [&good](size_t at, uint32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    uint32_t jsonLength;
    // A container starts with 12 bytes of header, whose total length is at byte 8. The JSON
    // chunk's length follows at 12, its type at 16 and its text at 20, so the length of the BIN
    // chunk is at 20 + jsonLength.
    std::memcpy(&jsonLength, good.data() + 12, 4);
    // The JSON chunk's text starts at byte 20, so a chunk as long as the whole file must run past
    // the end. The truncated row loses its last 8 bytes while its header still states the full
    // length.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"total past the end", patched(8, uint32_t(good.size()) + 64)},
        {"JSON chunk past the end", patched(12, uint32_t(good.size()))},
        {"JSON chunk of 0xFFFFFFFF", patched(12, 0xFFFFFFFFu)},
        {"BIN chunk past the end", patched(20 + jsonLength, 0x10000000u)},
        {"truncated", good.substr(0, good.size() - 8)},
        {"header only", good.substr(0, 12)},
    };
    for (const auto& [name, bytes] : rows) {
        const GltfLoad result = loadBytes(bytes);
        EXPECT_EQ(geometryCount(result), 0u) << "case " << name;
    }
    EXPECT_EQ(geometryCount(loadBytes(good)), 1u);
}

namespace {

// A triangle under a chain of nodes, the innermost holding the mesh.
GltfDoc nodeChain(int length)
{
    GltfDoc doc;
    const int positions = doc.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const int mesh = doc.mesh(json::array({GltfDoc::primitive(positions, doc.indices({0, 1, 2}))}));
    // Node i gets number i, so a node can name its child i + 1 before that child has been added.
    // Only the first is a root of the scene.
    for (int i = 0; i < length; ++i) {
        json node = json::object();
        if (i + 1 < length)
            node["children"] = {i + 1};
        else
            node["mesh"] = mesh;
        doc.node(std::move(node), i == 0);
    }
    return doc;
}

// The JSON text of a file with member spliced in first into its top object
// (glTF lets any object carry extras): written as text, since a JSON
// library's writer would itself recurse through it.
std::string withMember(const std::string& text, const std::string& member)
{
    // The text must start with the top object's brace and have at least one member, because a
    // comma follows the new one: {"asset":1} becomes {"extras":[],"asset":1}.
    return "{" + member + "," + text.substr(1);
}

std::string deepArrays(int levels)
{
    return std::string(size_t(levels), '[') + std::string(size_t(levels), ']');
}

// A binary container around JSON text, with the BIN chunk of doc.
std::string glbAround(const GltfDoc& doc, std::string jsonText)
{
    const std::string plain = doc.glb();
    uint32_t oldLength;
    std::memcpy(&oldLength, plain.data() + 12, 4);
    // Container chunks are multiples of four bytes long, and a JSON chunk is filled up with
    // spaces, which leave its meaning alone.
    while (jsonText.size() % 4 != 0)
        jsonText += ' ';
    std::string out = plain.substr(0, 12);
    const uint32_t length = uint32_t(jsonText.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    // Keeps the chunk type and everything after the old JSON, so the BIN chunk moves along
    // unchanged.
    out += plain.substr(16, 4) + jsonText + plain.substr(20 + oldLength);
    // Only now is the full size known, so the total in the copied header is overwritten last.
    const uint32_t total = uint32_t(out.size());
    std::memcpy(out.data() + 8, &total, 4);
    return out;
}

} // namespace

// JSON the library would parse recursively, and node trees deeper than a
// scene stream takes back, are refused with the reason before anything is
// built; one level less loads whole. Before the bound, 30,000 nested arrays
// in extras overflowed the stack inside the library.
TEST_F(GltfHostileTest, NestingPastTheSceneBoundIsRefusedWithItsReason)
{
    // The rows are built from this constant, but the expected messages spell out 4000 and 4001. If
    // the constant changes, those texts must change with it.
    const int bound = int(oxBaseStream::kMaxNodeNesting);
    SpoiledTriangle triangle;
    const GltfDoc& doc = triangle.doc;
    // The nodes' array and its first object hold the extensions' member.
    const auto deepExtension = [&](int levels) {
        std::string text = doc.text();
        // Finds the first brace after the first "nodes":[ in the text, which must be the
        // document's own node array, written without spaces. The first node also needs a member of
        // its own, since the inserted text ends in a comma.
        const size_t node = text.find("{", text.find("\"nodes\":["));
        std::string value;
        for (int i = 0; i < levels; ++i)
            value += "{\"a\":";
        value += "0" + std::string(size_t(levels), '}');
        return text.insert(node + 1, "\"extensions\":{\"X\":" + value + "},");
    };
    struct Row {
        const char* name;
        std::string text;
        const char* reason; // null: the file loads
    };
    // The top object counts as a level: 30000 arrays make 30001, and bound - 1 arrays make exactly
    // 4000, which loads. In a node's extension four levels come first, namely the top object, the
    // node array, the node and "extensions", so 100000 objects make 100004. The 5000 brackets
    // inside a string add no level.
    const std::vector<Row> rows = {
        {"extras of 30,000 arrays", withMember(doc.text(), "\"extras\":" + deepArrays(30000)),
         "JSON values nest 30001 levels deep, more than 4000"},
        {"extras one level past the bound", withMember(doc.text(), "\"extras\":" + deepArrays(bound)),
         "JSON values nest 4001 levels deep, more than 4000"},
        {"extras at the bound", withMember(doc.text(), "\"extras\":" + deepArrays(bound - 1)), nullptr},
        {"an extension of a node 100,000 objects deep", deepExtension(100000),
         "JSON values nest 100004 levels deep, more than 4000"},
        {"a brace inside a string", withMember(doc.text(), "\"extras\":\"" + std::string(5000, '[') + "\""), nullptr},
    };
    for (const Row& row : rows) {
        for (const bool binary : {false, true}) {
            const GltfLoad result = loadBytes(binary ? glbAround(doc, row.text) : row.text);
            const std::string name = std::string(row.name) + (binary ? " (glb)" : " (gltf)");
            if (!row.reason) {
                EXPECT_TRUE(result.ok) << "case " << name;
                EXPECT_EQ(geometryCount(result), 1u) << "case " << name;
                continue;
            }
            EXPECT_FALSE(result.ok) << "case " << name;
            ASSERT_EQ(result.messages.size(), 1u) << "case " << name;
            EXPECT_EQ(result.messages[0].text, row.reason) << "case " << name;
        }
    }

    struct Chain {
        int length;
        const char* reason;
    };
    // The node array is flat in JSON however long the chain is, so here the tree itself is
    // measured. The scene takes one level: a chain of 3999 nodes makes 4000 levels and loads,
    // while one of 4000 makes 4001.
    for (const Chain& chain : {Chain{bound - 1, nullptr}, Chain{bound, "nodes nest 4001 levels deep, more than 4000"},
                               Chain{100000, "nodes nest 100001 levels deep, more than 4000"}}) {
        const GltfLoad result = loadBytes(nodeChain(chain.length).glb());
        if (!chain.reason) {
            ASSERT_TRUE(result.ok) << "case chain of " << chain.length;
            int levels = 0;
            // Follows first children down from the scene and stops at the geometry, which is not a
            // node. The count thus includes the scene itself, which is why it equals bound for a
            // chain of bound - 1.
            for (const oxSpatial* at = result.scene(); const auto* node = oxStaticCast<oxNode>(at);
                 at = node->getNbChildren() ? node->getChild(0) : nullptr)
                ++levels;
            EXPECT_EQ(levels, bound) << "case chain of " << chain.length;
            EXPECT_EQ(geometryCount(result), 1u) << "case chain of " << chain.length;
            continue;
        }
        EXPECT_FALSE(result.ok) << "case chain of " << chain.length;
        ASSERT_EQ(result.messages.size(), 1u) << "case chain of " << chain.length;
        EXPECT_EQ(result.messages[0].text, chain.reason) << "case chain of " << chain.length;
    }
}
