// The nesting measured from a file's bytes against the tree assimp itself
// builds from them: a measure short of assimp's tree would let a file past
// the bound into assimp's recursive walks.
#include "platform/fbxsdk/FbxRecordIndex.h"
#include "platform/fbxsdk/FbxRecords.h"
#include "platform/fbxsdk/detail/FbxNesting.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace ox::fbx;

namespace {

// Levels of assimp's tree, its root included; 0 when assimp refuses the bytes.
size_t assimpLevels(const std::string& bytes, const char* hint)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, hint);
    if (!scene || !scene->mRootNode)
        return 0;
    size_t deepest = 0;
    std::vector<std::pair<const aiNode*, size_t>> pending{{scene->mRootNode, 1}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            pending.emplace_back(node->mChildren[i], level + 1);
    }
    return deepest;
}

std::string chunk(uint16_t id, const std::string& body)
{
    std::string out(6, '\0');
    const uint32_t size = uint32_t(6 + body.size());
    std::memcpy(out.data(), &id, 2);
    std::memcpy(out.data() + 2, &size, 4);
    return out + body;
}

template <class T>
std::string bytesOf(std::initializer_list<T> values)
{
    std::string out;
    for (const T value : values)
        out.append(reinterpret_cast<const char*>(&value), sizeof(T));
    return out;
}

struct KeyframerNode {
    uint16_t kind; // 0xB002 an object, 0xB003 a camera, 0xB005 a light
    std::string name;
    int16_t parent;
};

// A triangle and the keyframer's nodes, each with its name and parent number.
std::string threeDs(const std::vector<KeyframerNode>& nodes)
{
    const std::string vertices = bytesOf<uint16_t>({3}) + bytesOf<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::string object =
        chunk(0x4000, std::string("tri", 4) +
                          chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4120, bytesOf<uint16_t>({1, 0, 1, 2, 0}))));
    std::string keyframer;
    for (size_t i = 0; i < nodes.size(); ++i)
        keyframer +=
            chunk(nodes[i].kind, chunk(0xB030, bytesOf<uint16_t>({uint16_t(i)})) +
                                     chunk(0xB010, nodes[i].name + std::string(1, '\0') + bytesOf<uint16_t>({0, 0}) +
                                                       bytesOf<int16_t>({nodes[i].parent})));
    return chunk(0x4D4D, chunk(0x0002, bytesOf<uint32_t>({3})) + chunk(0x3D3D, object) + chunk(0xB000, keyframer));
}

std::vector<KeyframerNode> objects(const std::vector<int16_t>& parents)
{
    std::vector<KeyframerNode> nodes;
    for (size_t i = 0; i < parents.size(); ++i)
        nodes.push_back({0xB002, "n" + std::to_string(i), parents[i]});
    return nodes;
}

} // namespace

// The 3DS reader places a node by its parent number as it reads them: one
// past the last number read goes a level deeper whatever it names, a number
// seen before goes back up. The measure follows those rules to the level;
// where names repeat it takes the deepest node of the name, never fewer.
TEST(FbxNesting, ThreeDsHierarchiesMeasureAsAssimpBuildsThem)
{
    struct Row {
        const char* name;
        std::vector<KeyframerNode> nodes;
    };
    std::vector<Row> rows = {
        {"a chain", objects({-1, 0, 1, 2, 3})},
        {"siblings", objects({-1, -1, -1})},
        {"a parent number skipping ahead", objects({-1, 0, 5, 10, 15})},
        {"back up the chain", objects({-1, 0, 1, 0, 3, 1})},
        {"the number below the root", objects({-1, -2, -1, 7})},
        {"the largest numbers", objects({32766, -32768, 32767, 0})},
        {"a camera and its target", {{0xB003, "cam", -1}, {0xB002, "a", 0}, {0xB004, "cam", 1}, {0xB002, "b", 2}}},
    };
    std::mt19937 random(163);
    for (int i = 0; i < 300; ++i) {
        Row row{"random", {}};
        const int count = 1 + int(random() % 14);
        for (int n = 0; n < count; ++n) {
            const uint16_t kinds[] = {0xB002, 0xB002, 0xB002, 0xB003, 0xB005};
            const char* names[] = {"a", "b", "$$$DUMMY"};
            const int16_t parents[] = {-1, -2, int16_t(n - 1), int16_t(random() % 20), 32766, -32768};
            row.nodes.push_back({kinds[random() % 5], random() % 2 ? "u" + std::to_string(n) : names[random() % 3],
                                 parents[random() % 6]});
        }
        rows.push_back(std::move(row));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string bytes = threeDs(row.nodes);
        const size_t assimp = assimpLevels(bytes, "3ds");
        ASSERT_GT(assimp, 0u) << "case " << row.name << " " << i;
        const size_t measured = detail::threeDsNesting(bytes).levels;
        std::vector<std::string> names;
        for (const KeyframerNode& node : row.nodes)
            names.push_back(node.name);
        std::sort(names.begin(), names.end());
        const bool unique = std::adjacent_find(names.begin(), names.end()) == names.end();
        if (unique)
            EXPECT_EQ(measured, assimp) << "case " << row.name << " " << i;
        else
            EXPECT_GE(measured, assimp) << "case " << row.name << " " << i;
    }
}

// Collada nodes nest within each other and through the nodes they
// instance; a node instancing one it lies in is named, since assimp would
// follow it without end.
TEST(FbxNesting, ColladaNodesMeasureAsAssimpBuildsThem)
{
    const std::string head = "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                             "version=\"1.4.1\"><asset><up_axis>Z_UP</up_axis></asset>";
    const auto document = [&](const std::string& library, const std::string& scene) {
        return head + (library.empty() ? "" : "<library_nodes>" + library + "</library_nodes>") +
               "<library_visual_scenes><visual_scene id=\"s\">" + scene +
               "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>";
    };
    struct Row {
        const char* name;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"a chain", document("", "<node id=\"a\"><node id=\"b\"><node id=\"c\"/></node></node>")},
        {"siblings", document("", "<node id=\"a\"/><node id=\"b\"><node id=\"c\"/></node>")},
        {"instanced twice down",
         document("<node id=\"x\"><node id=\"y\"/></node><node id=\"z\"><instance_node url=\"#x\"/></node>",
                  "<node id=\"a\"><instance_node url=\"#z\"/><instance_node url=\"#x\"/></node>")},
        {"comments, text and CDATA hide no nodes",
         document("", "<!-- <node> --><node id=\"a\"><extra><![CDATA[<node>]]></extra><node id=\"b\"/></node>")},
    };
    for (const Row& row : rows) {
        const detail::FbxNesting nesting = detail::xmlNesting(row.text);
        EXPECT_TRUE(nesting.cycle.empty()) << "case " << row.name;
        EXPECT_EQ(nesting.levels, assimpLevels(row.text, "dae")) << "case " << row.name;
    }
    const detail::FbxNesting circle =
        detail::xmlNesting(document("<node id=\"x\"><node id=\"y\"><instance_node url=\"#x\"/></node></node>",
                                    "<node id=\"a\"><instance_node url=\"#x\"/></node>"));
    EXPECT_EQ(circle.cycle, "x");
}

// FBX models hang below each other by the file's connections, object 0
// being the scene's root.
TEST(FbxNesting, FbxModelsMeasureAsAssimpBuildsThem)
{
    const auto document = [](int models, const std::vector<std::pair<int, int>>& links) {
        std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n";
        for (int i = 1; i <= models; ++i)
            text += "\tModel: " + std::to_string(i) + ", \"Model::m" + std::to_string(i) + "\", \"Null\" {\n\t}\n";
        text += "}\nConnections:  {\n";
        for (const auto& [child, parent] : links)
            text += "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n";
        return text + "}\n";
    };
    const auto measure = [](const std::string& text) {
        FbxRecordFile records;
        std::string error;
        EXPECT_TRUE(readFbxRecords(text, records, false, error)) << error;
        FbxRecordIndex index;
        index.build(records);
        return detail::fbxNesting(index);
    };
    struct Row {
        const char* name;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"a chain", document(4, {{1, 0}, {2, 1}, {3, 2}, {4, 3}})},
        {"two branches", document(4, {{1, 0}, {2, 1}, {3, 0}, {4, 3}})},
        {"a model below two parents", document(3, {{1, 0}, {2, 1}, {3, 2}, {3, 1}})},
    };
    for (const Row& row : rows)
        EXPECT_EQ(measure(row.text).levels, assimpLevels(row.text, "fbx")) << "case " << row.name;
    EXPECT_EQ(measure(document(2, {{1, 0}, {2, 1}, {1, 2}})).cycle, "m1");
    // assimp follows a connection of any kind (it recursed without end
    // through this one, found by the fuzzer).
    std::string odd = document(2, {{1, 0}, {2, 1}, {1, 2}});
    odd.replace(odd.find("\"OO\",1,0"), 4, "\"O\xff\"");
    EXPECT_EQ(measure(odd).cycle, "m1");
}
