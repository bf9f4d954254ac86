// Every reader and writer of a tree against one bound: a file nesting far
// past it (100,000 levels) or one level past it is refused with the levels
// in the reason and without a crash; a file at the bound loads, saves as
// the viewer's cache does (a compressed scene stream) and loads back whole.
// The format's own writer saves what its reader takes back, and refuses,
// with the same reason, what its reader would refuse.
#include "drivers/fbx/oxFBXMeshDriver.h"
#include "drivers/fbx/testsupport/oxTestDeepFiles.h"
#include "drivers/gltf/GltfMeshDriver.h"
#include "drivers/meshdrivers/oxCompressedFileStreamMeshDriver.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/oxVariant.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ox;

namespace {

// A triangle's 36 bytes (three float positions, three 32-bit indices),
// base64, for the glTF files' one buffer.
const char* const kTriangleBuffer = "data:application/octet-stream;base64,"
                                    "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAEAAAACAAAA";

std::string gltfText(const std::string& nodes, int topNode, const std::string& extras)
{
    return "{" + extras + "\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":48,\"uri\":\"" +
           kTriangleBuffer +
           "\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,"
           "\"byteLength\":12}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,"
           "\"type\":\"VEC3\"},{\"bufferView\":1,\"componentType\":5125,\"count\":3,\"type\":\"SCALAR\"}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],\"nodes\":[" +
           nodes + "],\"scenes\":[{\"nodes\":[" + std::to_string(topNode) + "]}]}";
}

// The scene takes its own root above the chain of nodes.
std::string gltfChain(int levels)
{
    std::string nodes;
    const int count = levels - 1;
    for (int i = 0; i < count; ++i)
        nodes += (i ? "," : "") +
                 (i + 1 < count ? "{\"children\":[" + std::to_string(i + 1) + "]}" : std::string("{\"mesh\":0}"));
    return gltfText(nodes, 0, "");
}

// Extras nested as arrays inside the top object, the JSON's first level.
std::string gltfDeepExtras(int levels)
{
    return gltfText("{\"mesh\":0}", 0,
                    "\"extras\":" + std::string(size_t(levels - 1), '[') + std::string(size_t(levels - 1), ']') + ",");
}

std::string vrmlChain(int levels)
{
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < levels; ++i)
        text += "Transform { children [ ";
    text += "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } "
            "coordIndex [0 1 2 -1] } }";
    for (int i = 0; i < levels; ++i)
        text += " ] }";
    return text + "\n";
}

std::string streamChain(int levels)
{
    const std::vector<char> bytes = test::deepNodeChainBytes(levels);
    return std::string(bytes.begin(), bytes.end());
}

class DeepFilesAcrossReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSceneGraph();
        test::ensureTestFactories();
        fbx.setUtf8MediaFolder(dir.file("media"));
        fbx.setUtf8OutOfCoreFolder(dir.file("store"));
    }
    void TearDown() override { terminateOxSceneGraph(); }

    struct Load {
        bool ok = false;
        std::vector<oxPointer<oxObject>> objects;
        std::string messages;
    };
    static Load load(oxCoreMeshDriver& driver, const std::string& path)
    {
        Load result;
        oxCatalog<oxImage> images("images");
        result.ok = driver.loadMeshes(result.objects, path, nullptr, oxVariantMapImpl(), images);
        std::vector<oxErrorMessage> records;
        driver.getLastErrorsAndWarnings(records);
        driver.clearErrorMessages();
        for (const oxErrorMessage& record : records)
            result.messages += record.text + "\n";
        return result;
    }

    test::oxTestTempDir dir{"deepfiles"};
    GltfMeshDriver gltf;
    oxFBXMeshDriver fbx;
    oxVrmlMeshDriver vrml;
    oxFileStreamMeshDriver stream;
    oxCompressedFileStreamMeshDriver cache;
};

} // namespace

TEST_F(DeepFilesAcrossReaders, EveryReaderRefusesPastTheBoundAndKeepsWhatItTakes)
{
    const int bound = int(oxBaseStream::kMaxNodeNesting);
    struct Reader {
        const char* name;
        const char* extension;
        oxCoreMeshDriver& driver;
        // A file whose scene nests the given levels, its root included.
        std::function<std::string(int)> file;
        // What the reason calls the levels.
        const char* what;
        // The node levels of the scene a file at the bound loads to.
        size_t fewest, most;
        // The format's writer, and the levels a saved scene gains in the
        // file: a root of the reader's own, or a Transform around a mesh.
        oxCoreMeshDriver* writer;
        const char* written;
        size_t added;
    };
    const std::vector<Reader> readers = {
        {"glTF node chain", "gltf", gltf, gltfChain, "nodes", size_t(bound), size_t(bound), &gltf, "gltf", 1},
        {"glTF extras", "gltf", gltf, gltfDeepExtras, "JSON values", 2, 2, &gltf, "glb", 1},
        // The innermost node, holding nothing but the mesh, becomes the mesh.
        {"Collada", "dae", fbx, [](int levels) { return test::deepColladaText(levels - 1); }, "nodes",
         size_t(bound) - 1, size_t(bound) - 1, &fbx, "dae", 1},
        {"FBX", "fbx", fbx, [](int levels) { return test::deepFbxText(levels - 1); }, "nodes", size_t(bound) - 1,
         size_t(bound) - 1, &fbx, "fbx", 1},
        {"3DS", "3ds", fbx, [](int levels) { return test::deep3dsBytes(levels - 1); }, "nodes", size_t(bound) - 1,
         size_t(bound) - 1, &fbx, "fbx", 1},
        {"VRML", "wrl", vrml, vrmlChain, "nodes", size_t(bound), size_t(bound), &vrml, "wrl", 1},
        {"scene stream", "oxs", stream, streamChain, "nodes", size_t(bound), size_t(bound), &stream, "oxs", 0},
    };
    for (const Reader& reader : readers) {
        const std::string path = dir.file(std::string("deep.") + reader.extension);
        for (const int levels : {100000, bound + 1}) {
            (void)dir.write(std::string("deep.") + reader.extension, reader.file(levels));
            const Load refused = load(reader.driver, path);
            EXPECT_FALSE(refused.ok) << "case " << reader.name << " " << levels;
            EXPECT_TRUE(refused.objects.empty()) << "case " << reader.name << " " << levels;
            const std::string reason = std::string(reader.what) + " nest " + std::to_string(levels) +
                                       " levels deep, more than " + std::to_string(bound);
            EXPECT_NE(refused.messages.find(reason), std::string::npos)
                << "case " << reader.name << " " << levels << ": " << refused.messages;
        }

        (void)dir.write(std::string("deep.") + reader.extension, reader.file(bound));
        const Load fits = load(reader.driver, path);
        ASSERT_TRUE(fits.ok) << "case " << reader.name << ": " << fits.messages;
        ASSERT_EQ(fits.objects.size(), 1u) << "case " << reader.name;
        const auto* root = oxStaticCast<oxSpatial>(fits.objects[0].get());
        ASSERT_TRUE(root) << "case " << reader.name;
        const size_t levels = oxBaseStream::NodeLevels(root);
        EXPECT_GE(levels, reader.fewest) << "case " << reader.name;
        EXPECT_LE(levels, reader.most) << "case " << reader.name;

        const std::string saved = dir.file("cache.vez");
        ASSERT_TRUE(cache.saveMeshes(fits.objects, saved, nullptr, oxVariantMapImpl(), false))
            << "case " << reader.name;
        const Load back = load(cache, saved);
        ASSERT_TRUE(back.ok) << "case " << reader.name << ": " << back.messages;
        ASSERT_EQ(back.objects.size(), 1u) << "case " << reader.name;
        EXPECT_EQ(oxBaseStream::NodeLevels(oxStaticCast<oxSpatial>(back.objects[0].get())), levels)
            << "case " << reader.name;

        // The format's own writer, on the scene as loaded and on it below
        // one node more.
        const std::string copy = dir.file(std::string("copy.") + reader.written);
        oxPointer<oxNode> wrapped = new oxNode;
        (void)wrapped->attachChild(oxStaticCast<oxSpatial>(fits.objects[0].get()));
        for (const std::pair<oxPointer<oxObject>, size_t>& row :
             {std::make_pair(fits.objects[0], levels),
              std::make_pair(oxPointer<oxObject>(wrapped.get()), levels + 1)}) {
            const size_t written = row.second + reader.added;
            const bool saved = reader.writer->saveMeshes({row.first}, copy, nullptr, oxVariantMapImpl(), false);
            std::vector<oxErrorMessage> records;
            reader.writer->getLastErrorsAndWarnings(records);
            reader.writer->clearErrorMessages();
            if (written > size_t(bound)) {
                EXPECT_FALSE(saved) << "case " << reader.name << " written " << written;
                // The scene stream's writer says why in the log alone.
                if (reader.writer != &stream) {
                    ASSERT_EQ(records.size(), 1u) << "case " << reader.name << " written " << written;
                    EXPECT_EQ(records[0].text, "nodes nest " + std::to_string(written) + " levels deep, more than " +
                                                   std::to_string(bound))
                        << "case " << reader.name;
                }
                continue;
            }
            ASSERT_TRUE(saved) << "case " << reader.name << " written " << written;
            const Load again = load(*reader.writer, copy);
            ASSERT_TRUE(again.ok) << "case " << reader.name << " written " << written << ": " << again.messages;
            ASSERT_EQ(again.objects.size(), 1u) << "case " << reader.name;
            EXPECT_LE(oxBaseStream::NodeLevels(oxStaticCast<oxSpatial>(again.objects[0].get())), size_t(bound))
                << "case " << reader.name;
        }
    }
}
