/*
 * Builds small scenes in memory, saves them through the driver and inspects the result: as parsed
 * JSON, by loading it back, and with tinygltf, Assimp and the Khronos validator as independent
 * readers. The save helper writes into the fixture's temporary folder, where the tests find the
 * files again by name. Scenes are compared by their triangles in world coordinates, so a different
 * arrangement of nodes does not matter as long as the geometry lands in the same place. The
 * validator runs as a separate node process, with its script and modules given by two macros.
 */
#include "drivers/gltf/tests/GltfTestSupport.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "scenegraph/states/oxMaterialState.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace ox;
using json = nlohmann::json;

namespace {

class GltfWriterTest : public ox::test::GltfDriverTest {
protected:
    struct Saved {
        bool ok = false;
        std::string bytes;
        std::vector<oxErrorMessage> messages;
        json document; // the JSON of either form
    };

    Saved save(oxObject* root, const std::string& name = "scene.gltf", const oxVariantMapImpl& options = {})
    {
        Saved saved;
        // A null root leaves the list empty, which is how a save of nothing is tested. Callers
        // hold the root in an oxPointer of their own, so it outlives this list.
        std::vector<oxPointer<oxObject>> objects;
        if (root)
            objects.emplace_back(root);
        const std::string path = dir.path() + "/" + name;
        saved.ok = driver.saveMeshes(objects, path, nullptr, options, false);
        // Fetches the messages and then clears them, so each Saved holds only those of its own
        // save.
        driver.getLastErrorsAndWarnings(saved.messages);
        driver.clearErrorMessages();
        // Read back whether or not the save worked, so a test can look at what is on disk after
        // either outcome.
        saved.bytes = ox::test::oxTestTempDir::read(path);
        // The first 20 bytes of a container are the 12-byte header and the length and type of the
        // JSON chunk. A shorter file has no chunk to cut out and is treated as plain JSON.
        if (saved.bytes.size() >= 20 && saved.bytes.compare(0, 4, "glTF") == 0) {
            uint32_t length;
            std::memcpy(&length, saved.bytes.data() + 12, 4);
            // With exceptions off, text that isn't JSON gives a discarded value; the tests ask for
            // that with is_discarded.
            saved.document = json::parse(saved.bytes.substr(20, length), nullptr, false);
        } else {
            saved.document = json::parse(saved.bytes, nullptr, false);
        }
        return saved;
    }
};

// A geometry over its own buffers: positions, indices, normals computed.
oxPointer<oxGeometry> makeGeometry(const std::vector<float>& positions, const std::vector<int>& indices,
                                   const std::string& name = "")
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    // positions holds three floats per vertex, so its size must be a multiple of three. The
    // buffers are new at every call: geometries share data only where a test passes on the buffers
    // of another one.
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, int(positions.size() / 3));
    for (int v = 0; v < vertices->GetVertexQuantity(); ++v)
        vertices->Position3(v) =
            Wm4::Vector3<float>(positions[size_t(3 * v)], positions[size_t(3 * v + 1)], positions[size_t(3 * v + 2)]);
    oxPointer<oxIndexBuffer> triangles = new oxIndexBuffer(int(indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < indices.size(); ++i)
        triangles->getData()[i] = indices[i];
    oxPointer<oxGeometry> geometry = new oxGeometry(vertices.get(), triangles.get(), true, -2);
    geometry->SetName(name);
    return geometry;
}

// The unit square in the plane z = 0, made of two triangles that share the diagonal from corner 0
// to corner 2.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<int> kSquareIndices = {0, 1, 2, 0, 2, 3};

oxPointer<oxGeometry> square(const std::string& name = "")
{
    return makeGeometry(kSquare, kSquareIndices, name);
}

size_t count(const json& document, const char* array)
{
    // Asks first whether the member is there, because the document is const and a missing key must
    // not be looked up in it. An absent array counts as 0.
    return document.contains(array) ? document[array].size() : 0;
}

// Every triangle of a loaded or saved subtree in world coordinates, as text
// rounded to 1e-4, sorted: the same set means the same triangles.
std::vector<std::string> worldTriangles(oxSpatial* root)
{
    // Comes before the world transforms are read below, so that local transforms set by a test are
    // taken into account.
    root->UpdateGS_Flags();
    std::vector<const oxGeometry*> geometries;
    ox::test::collectGeometries(root, geometries);
    std::vector<std::string> out;
    for (const oxGeometry* g : geometries) {
        const oxVertexBuffer& v = *g->getVertexBuffer();
        const oxIndexBuffer& i = *g->getIndexBuffer();
        // Goes in steps of three and stops before an incomplete group at the end.
        for (int k = 0; k + 2 < i.GetIndexQuantity(); k += 3) {
            std::string text;
            for (int c = 0; c < 3; ++c) {
                // Each coordinate becomes a whole number of ten-thousandths, so 0.5 is written as
                // 5000 and small rounding differences between saving and loading vanish. The
                // corners keep their order: the same triangle begun at another corner gives a
                // different text.
                const Wm4::Vector3<float> p = g->getWorldTransform().ApplyForward(v.Position3(i[k + c]), true);
                for (int a = 0; a < 3; ++a)
                    text += std::to_string(std::lround(p[a] * 1e4f)) + " ";
            }
            out.push_back(text);
        }
    }
    // Geometries may come back in another order than they were saved in, so the list is sorted
    // before it is compared.
    std::sort(out.begin(), out.end());
    return out;
}

// The lowest and highest world coordinate along axis of a subtree's vertices.
std::pair<float, float> worldRange(oxSpatial* root, int axis)
{
    root->UpdateGS_Flags();
    std::vector<const oxGeometry*> geometries;
    ox::test::collectGeometries(root, geometries);
    // Starts the wrong way round, so the first vertex sets both ends. A subtree without vertices
    // keeps (1e9, -1e9).
    std::pair<float, float> range(1e9f, -1e9f);
    for (const oxGeometry* g : geometries)
        for (int v = 0; v < g->getVertexBuffer()->GetVertexQuantity(); ++v) {
            // Takes every vertex of the buffer, also one that no index uses.
            const float p = g->getWorldTransform().ApplyForward(g->getVertexBuffer()->Position3(v), true)[axis];
            range = {std::min(range.first, p), std::max(range.second, p)};
        }
    return range;
}

const oxSpatial* findSpatial(const oxSpatial* spatial, const std::string& name)
{
    // The start itself can be the answer, and a null start returns null. The search goes down
    // before it goes sideways, so among equal names the first on that path wins.
    if (!spatial || spatial->GetName() == name)
        return spatial;
    if (const auto* node = oxStaticCast<oxNode>(spatial))
        for (int c = 0; c < node->getNbChildren(); ++c)
            if (const oxSpatial* found = findSpatial(node->getChild(c), name))
                return found;
    return nullptr;
}

// The Khronos validator's verdict on the files: empty when none has an
// error, else its report.
std::string validatorErrors(const std::vector<std::string>& paths)
{
    // The paths are put in single quotes for the shell, so none of them may contain one.
    std::string command = std::string("node '") + OX_GLTF_VALIDATE_SCRIPT + "' '" + OX_GLTF_NODE_MODULES + "'";
    for (const std::string& path : paths)
        command += " '" + path + "'";
    // Joins the error output to the pipe, so a report also shows why the process itself could not
    // run.
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "validator did not start";
    char chunk[4096];
    size_t read;
    // Reads to the end before pclose, since closing the pipe early could cut the process off in
    // the middle of its report.
    while ((read = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, read);
    // The exit status decides. With status 0 the output is thrown away, even if the validator
    // printed something.
    return pclose(pipe) == 0 ? std::string() : output;
}

} // namespace

TEST_F(GltfWriterTest, TheNameOrTheFormatOptionChoosesTheForm)
{
    oxVariantMapImpl format;
    format["format"] = oxVariant(int64_t(0));
    // The ending is matched without regard to case, "format" 0 asks for JSON even under a .glb
    // name, and an ending that is neither form gives JSON.
    const std::vector<std::tuple<const char*, oxVariantMapImpl, bool>> rows = {
        {"Model.GLB", {}, true}, {"model.gltf", {}, false}, {"model.glb", format, false}, {"model.bin", {}, false}};
    for (const auto& [name, options, binary] : rows) {
        oxPointer<oxGeometry> root = square();
        const Saved saved = save(root.get(), name, options);
        ASSERT_TRUE(saved.ok) << "case " << name;
        EXPECT_EQ(saved.bytes.compare(0, 4, "glTF") == 0, binary) << "case " << name;
        EXPECT_EQ(saved.bytes.front() == '{', !binary) << "case " << name;
        EXPECT_FALSE(saved.document.is_discarded()) << "case " << name;
        EXPECT_EQ(saved.document["asset"]["version"], "2.0");
    }
}

TEST_F(GltfWriterTest, SubtreesBecomeNodesMeshesAndBuffers)
{
    // A root geometry without a parent.
    {
        // Not attached to anything, so the writer has to make a node for the mesh by itself.
        oxPointer<oxGeometry> root = square("alone");
        const Saved saved = save(root.get());
        ASSERT_TRUE(saved.ok);
        const json& d = saved.document;
        ASSERT_EQ(count(d, "nodes"), 1u);
        EXPECT_EQ(d["nodes"][0]["mesh"], 0);
        ASSERT_EQ(count(d, "meshes"), 1u);
        EXPECT_EQ(d["meshes"][0]["primitives"].size(), 1u);
        EXPECT_EQ(d["meshes"][0]["name"], "alone");
        // One buffer for the vertices and one for the indices. The three accessors are positions,
        // normals and indices.
        EXPECT_EQ(count(d, "buffers"), 2u);
        EXPECT_EQ(count(d, "accessors"), 3u);
        EXPECT_EQ(d["scene"], 0);
        EXPECT_EQ(d["scenes"][0]["nodes"], json::array({0}));
    }
    // A node with two identity geometries and a child node.
    {
        oxPointer<oxNode> root = new oxNode;
        root->SetName("assembly");
        oxPointer<oxNode> child = new oxNode;
        child->SetName("child");
        (void)root->attachChild(square("a").get());
        (void)root->attachChild(child.get());
        (void)root->attachChild(square("b").get());
        const Saved saved = save(root.get());
        ASSERT_TRUE(saved.ok);
        const json& d = saved.document;
        ASSERT_EQ(count(d, "meshes"), 1u);
        EXPECT_EQ(d["meshes"][0]["name"], "assembly");
        // The geometries sit at the node's own place, so both become primitives of one mesh on
        // that node. Only the child node adds a second entry to "nodes".
        EXPECT_EQ(d["meshes"][0]["primitives"].size(), 2u);
        ASSERT_EQ(count(d, "nodes"), 2u);
        // Looks the top node up through the scene's root list, so the test doesn't depend on the
        // order in which nodes are written.
        const json& top = d["nodes"][d["scenes"][0]["nodes"][0].get<size_t>()];
        EXPECT_EQ(top["name"], "assembly");
        EXPECT_EQ(top["mesh"], 0);
        ASSERT_EQ(top["children"].size(), 1u);
        EXPECT_EQ(d["nodes"][top["children"][0].get<size_t>()]["name"], "child");
    }
    // A root node whose geometries all have identity transforms.
    {
        oxPointer<oxNode> root = new oxNode;
        root->SetName("only");
        (void)root->attachChild(square("a").get());
        (void)root->attachChild(square("b").get());
        const Saved saved = save(root.get());
        ASSERT_TRUE(saved.ok);
        ASSERT_EQ(count(saved.document, "nodes"), 1u);
        EXPECT_EQ(saved.document["nodes"][0]["mesh"], 0);
        EXPECT_EQ(saved.document["meshes"][0]["primitives"].size(), 2u);
    }
    // Two geometries over one pair of buffers.
    {
        oxPointer<oxNode> root = new oxNode;
        oxPointer<oxGeometry> first = square();
        // Uses the first geometry's buffers, so the file should hold two buffers and not four.
        oxPointer<oxGeometry> second = new oxGeometry(first->getVertexBuffer(), first->getIndexBuffer(), false, -2);
        // The shift keeps the second geometry from joining the first in one mesh, so two meshes
        // share the data.
        second->editLocalTransform(true).SetTranslate({2, 0, 0});
        (void)root->attachChild(first.get());
        (void)root->attachChild(second.get());
        const Saved saved = save(root.get());
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(count(saved.document, "buffers"), 2u);
        EXPECT_EQ(count(saved.document, "meshes"), 2u);
    }
}

TEST_F(GltfWriterTest, TransformsMaterialsAndBounds)
{
    oxPointer<oxNode> root = new oxNode;
    // 5 % 4 is 1, so this is the single triangle 0, 1, 3 over the square's vertices.
    oxPointer<oxGeometry> moved = makeGeometry(kSquare, {0, 5 % 4, 3}, "moved");
    moved->editLocalTransform(true).SetTranslate({1, 2, 3});
    oxPointer<oxGeometry> sheared = square("sheared");
    // The 0.5 off the diagonal is a shear. No single translation, rotation and scale can express
    // it, so the node has to carry a matrix.
    Wm4::Matrix4<float> shear(1, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    sheared->editLocalTransform(true).FromHomogeneousMatrix(shear, true);
    oxPointer<oxMaterialState> red = new oxMaterialState;
    red->setDiffuse(Wm4::ColorRGB(1, 0, 0));
    moved->setMaterialState(red.get(), true);
    (void)root->attachChild(moved.get());
    (void)root->attachChild(sheared.get());
    const Saved saved = save(root.get());
    ASSERT_TRUE(saved.ok);
    const json& d = saved.document;
    for (const json& node : d["nodes"]) {
        if (node.value("name", "") == "moved") {
            EXPECT_EQ(node["translation"], json::array({1, 2, 3}));
            // A node has either a matrix or the separate parts, never both. Parts that would only
            // state the default are left out.
            EXPECT_FALSE(node.contains("matrix") || node.contains("rotation") || node.contains("scale"));
        } else if (node.value("name", "") == "sheared") {
            EXPECT_EQ(node["matrix"].size(), 16u);
            EXPECT_FALSE(node.contains("translation") || node.contains("rotation") || node.contains("scale"));
        }
    }
    // Only the moved geometry has a material state; the sheared one must not add a default
    // material.
    ASSERT_EQ(count(d, "materials"), 1u);
    EXPECT_EQ(d["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"], json::array({1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(d["materials"][0]["doubleSided"], true);
}

// Painted surfaces, not glTF's default of bare metal; the highlight's width
// gives the roughness. Read back by tinygltf, as other viewers read them.
TEST_F(GltfWriterTest, MaterialsAreDielectricWithTheirHighlightsRoughness)
{
    // The expected values follow the fourth root of 2 / (shininess + 2): for 6 that is the root of
    // 1/4, 0.7071068, and for 126 the root of 1/64, 0.3535534. A highlight of level 0 cannot be
    // seen, so it counts as fully rough whatever its shininess, as the row with 64 shows.
    const struct {
        const char* name;
        float shininess, level;
        double roughness;
    } cases[] = {{"matte: no highlight", 0.0f, 0.0f, 1.0},
                 {"a highlight of no strength", 64.0f, 0.0f, 1.0},
                 {"a broad highlight", 6.0f, 1.0f, 0.7071068},
                 {"a narrow highlight", 126.0f, 1.0f, 0.3535534}};
    oxPointer<oxNode> root = new oxNode;
    for (const auto& c : cases) {
        oxPointer<oxMaterialState> material = new oxMaterialState;
        material->SetName(c.name);
        material->setDiffuse(Wm4::ColorRGB(0.8f, 0.6f, 0.4f));
        material->setSpecular(Wm4::ColorRGB(1, 1, 1));
        material->setShininess(c.shininess);
        material->setSpecularLevel(c.level);
        // Geometry and material share the case's name, which later finds the material again in the
        // file.
        oxPointer<oxGeometry> geometry = square(c.name);
        geometry->setMaterialState(material.get(), true);
        (void)root->attachChild(geometry.get());
    }
    const Saved saved = save(root.get());
    ASSERT_TRUE(saved.ok);
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    ASSERT_TRUE(loader.LoadASCIIFromString(&model, &error, &warning, saved.bytes.data(),
                                           unsigned(saved.bytes.size()), ""))
        << error;
    // Four different materials must stay four, although their colours are the same.
    ASSERT_EQ(model.materials.size(), std::size(cases));
    for (const auto& c : cases) {
        // Searches by name, so the order of the materials in the file is free.
        const auto found = std::find_if(model.materials.begin(), model.materials.end(),
                                        [&](const tinygltf::Material& m) { return m.name == c.name; });
        ASSERT_NE(found, model.materials.end()) << "case " << c.name;
        EXPECT_EQ(found->pbrMetallicRoughness.metallicFactor, 0.0) << "case " << c.name;
        EXPECT_NEAR(found->pbrMetallicRoughness.roughnessFactor, c.roughness, 1e-6) << "case " << c.name;
    }
}

// A GLB holds its data in its binary chunk, as one buffer without a URI:
// readers that take only that (F3D) open it.
TEST_F(GltfWriterTest, GlbDataIsOneBufferInTheBinaryChunk)
{
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxGeometry> first = square("first");
    // Three 16-bit indices take 6 bytes, which is not a multiple of four. Data placed after them
    // in the single buffer needs two bytes of filling, and the check on byteOffset below depends
    // on this odd length.
    oxPointer<oxIndexBuffer> shortIndices = new oxIndexBuffer(3, oxIndexBuffer::IBT_16);
    for (int i = 0; i < 3; ++i)
        shortIndices->GetShortData()[i] = uint16_t(i);
    // Shares the vertex buffer of the first geometry, so shared data is tested in the one-buffer
    // form too.
    oxPointer<oxGeometry> odd = new oxGeometry(first->getVertexBuffer(), shortIndices.get(), false, -2);
    odd->SetName("odd");
    odd->editLocalTransform(true).SetTranslate({2, 0, 0});
    (void)root->attachChild(first.get());
    (void)root->attachChild(odd.get());
    (void)root->attachChild(makeGeometry({0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2}, "third").get());
    // The JSON form keeps a buffer each: the same triangles come from both.
    ASSERT_TRUE(save(root.get(), "one.gltf").ok);
    const auto text = loadFile(dir.path() + "/one.gltf");
    ASSERT_TRUE(text.ok && text.scene());
    const std::vector<std::string> expected = worldTriangles(text.scene());
    // Two triangles from the square and one each from "odd" and "third". The number is checked so
    // that two empty lists could not pass as equal.
    ASSERT_EQ(expected.size(), 4u);
    const Saved saved = save(root.get(), "one.glb");
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(count(saved.document, "buffers"), 1u);
    EXPECT_FALSE(saved.document["buffers"][0].contains("uri"));
    // Searches the whole file, so embedded text data would be noticed wherever it was placed.
    EXPECT_EQ(saved.bytes.find("data:application"), std::string::npos);
    // A view without a byteOffset starts at 0 and so counts as aligned.
    for (const json& view : saved.document["bufferViews"])
        EXPECT_EQ(view.value("byteOffset", 0) % 4, 0) << view.dump();

    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    ASSERT_TRUE(loader.LoadBinaryFromMemory(&model, &error, &warning,
                                            reinterpret_cast<const unsigned char*>(saved.bytes.data()),
                                            unsigned(saved.bytes.size()), ""))
        << error;
    // A second reader must also find just the one buffer, with the data taken from the binary
    // chunk.
    ASSERT_EQ(model.buffers.size(), 1u);
    EXPECT_TRUE(model.buffers[0].uri.empty());
    const auto loaded = loadFile(dir.path() + "/one.glb");
    ASSERT_TRUE(loaded.ok && loaded.scene());
    EXPECT_EQ(worldTriangles(loaded.scene()), expected);
    EXPECT_EQ(validatorErrors({dir.path() + "/one.glb"}), "");

    // Indices (0, 5, 3) have the bounds 0 and 5.
    oxPointer<oxGeometry> wide = makeGeometry({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 2, 0}, {0, 5, 3});
    const Saved indices = save(wide.get());
    ASSERT_TRUE(indices.ok);
    // The writer puts the index accessor first here, so entry 0 is the one whose bounds are
    // checked.
    const json& accessor = indices.document["accessors"][0];
    EXPECT_EQ(accessor["min"], json::array({0}));
    // The largest index stands in the middle of the list, so bounds taken from its first and last
    // entries would give 3.
    EXPECT_EQ(accessor["max"], json::array({5}));
}

TEST_F(GltfWriterTest, WhatCannotBeSavedIsRefusedWithAText)
{
    oxPointer<oxGeometry> one = square();
    const Saved nothing = save(nullptr);
    EXPECT_FALSE(nothing.ok);
    ASSERT_EQ(nothing.messages.size(), 1u);
    EXPECT_EQ(nothing.messages[0].text, "gltf write is used only with one node (scene)");

    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> bare = new oxVertexBuffer(layout, 3);
    oxPointer<oxIndexBuffer> triangle = new oxIndexBuffer(3, oxIndexBuffer::IBT_32);
    // The layout has positions only. The writer is expected to refuse it with a message, whose
    // wording the test leaves open.
    oxPointer<oxGeometry> noNormals = new oxGeometry(bare.get(), triangle.get(), false, -2);
    const Saved refused = save(noNormals.get());
    EXPECT_FALSE(refused.ok);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_FALSE(refused.messages[0].text.empty());

    oxPointer<oxNode> empty = new oxNode;
    // A node without any geometry is still a scene and can be saved.
    EXPECT_TRUE(save(empty.get()).ok);
}

TEST_F(GltfWriterTest, ARefusedSaveLeavesTheEarlierFileAndNoTemporary)
{
    // Positions without normals: a layout the writer refuses.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> bare = new oxVertexBuffer(layout, 3);
    oxPointer<oxIndexBuffer> triangle = new oxIndexBuffer(3, oxIndexBuffer::IBT_32);
    oxPointer<oxGeometry> refused = new oxGeometry(bare.get(), triangle.get(), false, -2);
    oxPointer<oxGeometry> accepted = square("square");

    for (const char* name : {"earlier.gltf", "earlier.glb"}) {
        // The old content is plain text that no writer would produce, so finding it unchanged
        // shows that the refused save did not touch the file.
        const std::string path = dir.write(name, "the earlier model");
        EXPECT_FALSE(save(refused.get(), name).ok) << "case " << name;
        EXPECT_EQ(ox::test::oxTestTempDir::read(path), "the earlier model") << "case " << name;

        // Saves under the same name right after the refusal, to show that the failed attempt does
        // not block the next one and that an existing file is replaced.
        const Saved replaced = save(accepted.get(), name);
        EXPECT_TRUE(replaced.ok) << "case " << name;
        EXPECT_FALSE(replaced.document.is_discarded()) << "case " << name;
    }
    // Counts whatever the four saves left behind. Only earlier.gltf and earlier.glb may be there,
    // so an unfinished file under any other name makes the count too high.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2u) << "a temporary file was left in the folder";
}

TEST_F(GltfWriterTest, SavedScenesLoadBackAndAssimpReadsThem)
{
    oxPointer<oxNode> root = new oxNode;
    root->SetName("root");
    oxPointer<oxNode> arm = new oxNode;
    arm->SetName("arm");
    // Turn, shift and scale are all set on the parent, and "turned" adds an uneven scale below it.
    // A transform that is lost or applied in the wrong order therefore moves the triangles.
    arm->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(Wm4::Vector3<float>(0, 0, 1), 0.5f));
    arm->editLocalTransform(true).SetTranslate({0, 0, 4});
    arm->editLocalTransform(true).SetUniformScale(2);
    oxPointer<oxGeometry> turned = square("turned");
    turned->editLocalTransform(true).SetTranslate({5, 0, 0});
    turned->editLocalTransform(true).SetScale({1, 2, 3});
    (void)arm->attachChild(square("plain").get());
    (void)arm->attachChild(turned.get());
    (void)root->attachChild(arm.get());
    (void)root->attachChild(makeGeometry({0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2}, "top").get());
    const std::vector<std::string> expected = worldTriangles(root.get());
    // Two squares with two triangles each and the single triangle "top".
    ASSERT_EQ(expected.size(), 5u);
    const auto heights = worldRange(root.get(), 2), depths = worldRange(root.get(), 1);
    // The arm lies at z = 4 and "top" at z = 1, a height of 3. In a flat scene a mistake in the up
    // axis could go unseen.
    ASSERT_GT(heights.second - heights.first, 1.0f);

    std::vector<std::string> written;
    for (const char* name : {"round.gltf", "round.glb"}) {
        const Saved saved = save(root.get(), name);
        written.push_back(dir.path() + "/" + name);
        ASSERT_TRUE(saved.ok) << name;
        // Under the first writer's name a file reads as standing Z up.
        EXPECT_NE(saved.document["asset"].value("generator", ""), "Korvane gltf generator") << name;
        const auto loaded = loadFile(dir.path() + "/" + name);
        ASSERT_TRUE(loaded.ok) << name;
        ASSERT_TRUE(loaded.scene());
        EXPECT_EQ(worldTriangles(loaded.scene()), expected) << name;
        // Every placement comes back as it was, the top's too.
        for (const char* node : {"root", "arm", "turned"}) {
            const oxSpatial* before = findSpatial(root.get(), node);
            // Below the scene, which takes the root's name too.
            const oxSpatial* after = findSpatial(loaded.scene()->getChild(0), node);
            ASSERT_TRUE(before && after) << name << ", node " << node;
            // Compares where points end up and not the stored parts, as the same placement can be
            // stored in more than one way. The origin shows the translation alone; (1, 2, 3)
            // weighs each axis differently, so exchanged axes show as well.
            for (const Wm4::Vector3<float>& p : {Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(1, 2, 3)}) {
                const Wm4::Vector3<float> difference = after->getLocalTransform().ApplyForward(p, true) -
                                                       before->getLocalTransform().ApplyForward(p, true);
                EXPECT_LT(difference.Length(), 1e-5f) << name << ", node " << node;
            }
        }
        // glTF stands y up and this scene z up. The turn between them must not be left behind on
        // the top node after loading.
        EXPECT_TRUE(loaded.scene()->getChild(0)->getLocalTransform().IsIdentity()) << name;

        Assimp::Importer importer;
        // Data in memory has no file name, so Assimp gets the ending as a hint: "round." is six
        // characters, which leaves "gltf" or "glb".
        const aiScene* scene = importer.ReadFileFromMemory(saved.bytes.data(), saved.bytes.size(),
                                                           aiProcess_Triangulate, std::string(name).substr(6).c_str());
        ASSERT_TRUE(scene) << name << ": " << importer.GetErrorString();
        size_t triangles = 0;
        // A std::function, because the lambda has to call itself by name. Faces are counted for
        // each node that refers to a mesh, so a mesh used twice counts twice, as it does in
        // expected.
        std::function<void(const aiNode*)> walk = [&](const aiNode* node) {
            for (unsigned m = 0; m < node->mNumMeshes; ++m)
                triangles += scene->mMeshes[node->mMeshes[m]]->mNumFaces;
            for (unsigned c = 0; c < node->mNumChildren; ++c)
                walk(node->mChildren[c]);
        };
        walk(scene->mRootNode);
        EXPECT_EQ(triangles, expected.size()) << name;
        // glTF is +Y up: the model's heights are assimp's y, its depth -z.
        aiVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        std::function<void(const aiNode*, const aiMatrix4x4&)> bound = [&](const aiNode* node,
                                                                           const aiMatrix4x4& parent) {
            // The parent's matrix stands on the left, since Assimp multiplies a matrix by a column
            // vector. In the other order the child's placement would be applied last.
            const aiMatrix4x4 world = parent * node->mTransformation;
            for (unsigned m = 0; m < node->mNumMeshes; ++m) {
                const aiMesh& mesh = *scene->mMeshes[node->mMeshes[m]];
                for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                    const aiVector3D p = world * mesh.mVertices[v];
                    for (unsigned a = 0; a < 3; ++a)
                        low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
                }
            }
            for (unsigned c = 0; c < node->mNumChildren; ++c)
                bound(node->mChildren[c], world);
        };
        bound(scene->mRootNode, aiMatrix4x4());
        // Low and high heights keep their order, because the model's z becomes y without a change
        // of sign.
        EXPECT_NEAR(low.y, heights.first, 1e-4f) << name;
        EXPECT_NEAR(high.y, heights.second, 1e-4f) << name;
        // Depth changes sign: a model y of 2 is z = -2 in the file. The ends therefore swap, and
        // the highest z belongs to the lowest depth.
        EXPECT_NEAR(-high.z, depths.first, 1e-4f) << name;
        EXPECT_NEAR(-low.z, depths.second, 1e-4f) << name;
    }

    // The other writer cases' files too: a root geometry, a 16-bit index
    // buffer, a material, a sheared matrix.
    oxPointer<oxGeometry> single = square("single");
    oxPointer<oxIndexBuffer> shortIndices = new oxIndexBuffer(6, oxIndexBuffer::IBT_16);
    for (int i = 0; i < 6; ++i)
        shortIndices->GetShortData()[i] = uint16_t(kSquareIndices[size_t(i)]);
    // The same square with its indices in 16 bits. This one geometry carries the short indices,
    // the material and the sheared matrix together.
    oxPointer<oxGeometry> narrow = new oxGeometry(single->getVertexBuffer(), shortIndices.get(), false, -2);
    oxPointer<oxMaterialState> red = new oxMaterialState;
    red->setDiffuse(Wm4::ColorRGB(1, 0, 0));
    narrow->setMaterialState(red.get(), true);
    Wm4::Matrix4<float> shear(1, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1);
    narrow->editLocalTransform(true).FromHomogeneousMatrix(shear, true);
    oxPointer<oxNode> mixed = new oxNode;
    (void)mixed->attachChild(narrow.get());
    // The pair type is written out because a braced list needs one element type, and a geometry
    // and a node meet only as oxObject pointers.
    for (const auto& [object, name] : {std::pair<oxObject*, const char*>{single.get(), "single.glb"},
                                       std::pair<oxObject*, const char*>{mixed.get(), "mixed.gltf"}}) {
        ASSERT_TRUE(save(object, name).ok) << name;
        written.push_back(dir.path() + "/" + name);
    }
    // One run of the validator covers all four files, the two round trips and these two.
    EXPECT_EQ(validatorErrors(written), "");
}
