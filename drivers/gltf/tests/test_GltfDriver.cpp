/*
 * Drives the glTF mesh driver through the fixture's loadBytes and loadFile and compares return
 * values, messages and triangle counts. Cases that need a special device, a progress notifier or
 * threads call driver.loadMeshes directly and fetch the messages themselves. Those messages gather
 * in the driver from load to load, so the looped failure case clears them after each row. The
 * model is a single generated triangle, so a load that worked counts one triangle.
 */
#include "drivers/gltf/oxGltf.h"
#include "drivers/gltf/tests/GltfTestSupport.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "system/oxProgressNotifier.h"

#include <unistd.h>

#include <thread>

using namespace ox;
using ox::test::GltfDoc;
using ox::test::GltfLoad;
using ox::test::triangleCount;
using json = nlohmann::json;

namespace {

class GltfDriverBehaviourTest : public ox::test::GltfDriverTest {};

// A device that cannot seek, as a pipe.
class StreamOnlyDevice : public ox::test::oxTestMemoryDevice {
public:
    using oxTestMemoryDevice::oxTestMemoryDevice;
    // Reports the refusal twice, by the return value and by the device's error state. Everything
    // else is inherited, so only seeking tells this device from the seekable one.
    bool seekg(int64_t, SeekStart) override
    {
        setError(true);
        return false;
    }
};

// One triangle in one node, buffer 0 as given by the caller.
GltfDoc triangleDoc()
{
    GltfDoc doc;
    // positions and indices return accessor numbers, which the primitive then refers to.
    const int p = doc.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const int i = doc.indices({0, 1, 2});
    doc.node({{"mesh", doc.mesh(json::array({GltfDoc::primitive(p, i)}))}});
    return doc;
}

bool hasMessage(const GltfLoad& load, const std::string& text)
{
    // The text must match as a whole, and code and line must both be zero, so a message that
    // carries a position in the file does not count as a match.
    for (const oxErrorMessage& m : load.messages)
        if (m.code == 0 && m.line == 0 && m.text == text)
            return true;
    return false;
}

} // namespace

TEST_F(GltfDriverBehaviourTest, ClaimsItsExtensionsAsCanNeverPreferred)
{
    const oxVariantMapImpl none;
    // The match is case-sensitive and takes at most one leading dot: ".gltf" is claimed, "..gltf"
    // and "GLTF" are not.
    const std::vector<std::pair<std::string, int>> loads = {{"gltf", 1}, {".gltf", 1}, {"glb", 1},    {".glb", 1},
                                                            {"GLTF", 0}, {"", 0},      {"..gltf", 0}, {"obj", 0}};
    for (const auto& [extension, answer] : loads)
        EXPECT_EQ(driver.canLoad({nullptr, extension}, none), answer) << "case " << extension;
    EXPECT_EQ(driver.canSave("gltf", none), 1);
    EXPECT_EQ(driver.canSave("glb", none), 1);
    EXPECT_EQ(driver.canSave("GLB", none), 0);
    EXPECT_EQ(driver.getLoadExtensions(), (std::vector<std::string>{"gltf", "glb"}));
}

TEST_F(GltfDriverBehaviourTest, TheLibraryRegistersOneDriverWhileStarted)
{
    const auto& meshes = oxIoManager::edit().editMeshManager();
    // Counts are taken relative to this one, since the manager may already hold other drivers.
    const size_t before = meshes.getDrivers().size();
    // Starts are counted. The second start adds no second driver, and the first of the two
    // terminate calls below leaves the driver registered; only the second one removes it.
    initializeGltfLibrary();
    initializeGltfLibrary();
    ASSERT_EQ(meshes.getDrivers().size(), before + 1);
    EXPECT_TRUE(dynamic_cast<GltfMeshDriver*>(meshes.getFirstLoadDriver({nullptr, "glb"}, oxVariantMapImpl())));
    terminateGltfLibrary();
    EXPECT_EQ(meshes.getDrivers().size(), before + 1);
    terminateGltfLibrary();
    EXPECT_EQ(meshes.getDrivers().size(), before);
    EXPECT_EQ(oxGltf::Version::GetDescStringMajorMinorReleaseRevisionDate(), std::string("3.0.0.9799 2020-3"));
}

TEST_F(GltfDriverBehaviourTest, TheFirstByteChoosesTheForm)
{
    const GltfDoc doc = triangleDoc();
    EXPECT_EQ(triangleCount(loadBytes(doc.text())), 1u);
    // White space ahead of the JSON is passed over before the form is chosen.
    EXPECT_EQ(triangleCount(loadBytes(" \n\t" + doc.text())), 1u);
    // A binary container named .gltf is still a container.
    const std::string glbPath = dir.write("container.gltf", doc.glb());
    EXPECT_EQ(triangleCount(loadFile(glbPath)), 1u);
    // Anything starting with 'g' is taken for a container.
    const GltfLoad garbage = loadBytes("garbage that is long enough to be a header");
    // The text is longer than the 12-byte container header, so the refusal is about the magic and
    // not about the length.
    EXPECT_FALSE(garbage.ok);
    EXPECT_TRUE(hasMessage(garbage, "The glTF library refused the file: Invalid magic."));
}

TEST_F(GltfDriverBehaviourTest, RelativeBuffersComeFromTheModelsFolder)
{
    const GltfDoc doc = triangleDoc();
    (void)dir.write("model.bin", std::string(doc.bin.begin(), doc.bin.end()));
    // Here the argument of text() is the URI written for buffer 0, resolved against the folder of
    // the .gltf file.
    const std::string path = dir.write("model.gltf", doc.text("model.bin"));
    EXPECT_EQ(triangleCount(loadFile(path)), 1u);

    // From a device, the folder of "original_file"; without it the current folder.
    const std::string text = doc.text("model.bin");
    oxVariantMapImpl options;
    options["original_file"] = oxVariant(path);
    EXPECT_EQ(triangleCount(loadBytes(text, options)), 1u);
    // The same bytes with no "original_file" fail, because the current folder is not yet the one
    // that holds model.bin.
    const GltfLoad elsewhere = loadBytes(text);
    EXPECT_FALSE(elsewhere.ok);
    // The working folder belongs to the whole process, so it is put back before later tests run.
    // With a null buffer getcwd allocates the result, hence the free below.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(triangleCount(loadBytes(text)), 1u);
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}

TEST_F(GltfDriverBehaviourTest, FailuresAndTheirMessages)
{
    GltfDoc noScenes = triangleDoc();
    noScenes.json.erase("scenes");
    struct Row {
        const char* name;
        std::string bytes;
        bool seekable;
        // Handed to setPhantomTail. With 16 the driver's read comes up short; with 0 the device
        // behaves normally.
        uint64_t phantom;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"device cannot seek", triangleDoc().text(), false, 0,
         "Gltf library requirements during loading are not met by the current oxIoDevice"},
        {"empty device", "", true, 0, "No data to load"},
        {"short read", triangleDoc().text(), true, 16, "Read error while loading gltf file"},
        {"model without scenes", noScenes.text(), true, 0, "The file has no scene"},
    };
    for (const Row& row : rows) {
        GltfLoad result;
        std::unique_ptr<ox::test::oxTestMemoryDevice> device =
            row.seekable ? std::make_unique<ox::test::oxTestMemoryDevice>(row.bytes.data(), row.bytes.size())
                         : std::make_unique<StreamOnlyDevice>(row.bytes.data(), row.bytes.size());
        device->setPhantomTail(row.phantom);
        oxCatalog<oxImage> images("images");
        result.ok = driver.loadMeshes(result.objects, *device, nullptr, oxVariantMapImpl(), images);
        driver.getLastErrorsAndWarnings(result.messages);
        driver.clearErrorMessages();
        EXPECT_FALSE(result.ok) << "case " << row.name;
        // A failed load must also leave the output list empty, not half filled.
        EXPECT_TRUE(result.objects.empty()) << "case " << row.name;
        EXPECT_TRUE(hasMessage(result, row.message)) << "case " << row.name;
    }
    // The parser's own text for unreadable JSON, nothing for a missing file.
    const GltfLoad broken = loadBytes("{ \"asset\": ");
    EXPECT_FALSE(broken.ok);
    ASSERT_EQ(broken.messages.size(), 1u);
    EXPECT_FALSE(broken.messages[0].text.empty());
    const GltfLoad missing = loadFile(dir.path() + "/none.gltf");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.messages.empty());
}

TEST_F(GltfDriverBehaviourTest, ACancelledLoadFailsWithoutAMessage)
{
    const std::string text = triangleDoc().text();
    oxProgressNotifier notifier(nullptr, nullptr);
    // Cancelled before the load starts, so the driver meets the request at its first check.
    notifier.cancelJob();
    ox::test::oxTestMemoryDevice device(text.data(), text.size());
    std::vector<oxPointer<oxObject>> out;
    oxCatalog<oxImage> images("images");
    EXPECT_FALSE(driver.loadMeshes(out, device, &notifier, oxVariantMapImpl(), images));
    EXPECT_TRUE(out.empty());
    std::vector<oxErrorMessage> messages;
    driver.getLastErrorsAndWarnings(messages);
    EXPECT_TRUE(messages.empty());

    // Loads append: two loads leave two scenes.
    notifier.resetNotifier();
    // out and images are shared by both rounds on purpose: the second load must keep what the
    // first one added. The notifier had to be reset first, or it would still stand cancelled.
    for (int i = 0; i < 2; ++i) {
        ox::test::oxTestMemoryDevice again(text.data(), text.size());
        EXPECT_TRUE(driver.loadMeshes(out, again, &notifier, oxVariantMapImpl(), images));
    }
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(GltfDriverBehaviourTest, LoadsRunAtOnceOnOneDriver)
{
    const std::string good = triangleDoc().text();
    std::vector<std::thread> threads;
    std::vector<int> loaded(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread writes only its
        // own element of loaded, so the counts need no lock; the driver is the one object the
        // threads share in a load.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Odd rounds load the triangle and even rounds the broken text, so each thread has
                // 10 successes and 10 failures.
                const std::string bytes = (i % 2) ? good : std::string("{ broken");
                ox::test::oxTestMemoryDevice device(bytes.data(), bytes.size());
                std::vector<oxPointer<oxObject>> out;
                oxCatalog<oxImage> images("images");
                loaded[size_t(t)] += driver.loadMeshes(out, device, nullptr, oxVariantMapImpl(), images) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : loaded)
        EXPECT_EQ(count, 10);
    std::vector<oxErrorMessage> messages;
    driver.getLastErrorsAndWarnings(messages);
    // Eight threads with 10 failures each leave 80 messages, one per failed load. None may be lost
    // or doubled when threads report at the same time.
    EXPECT_EQ(messages.size(), 80u);
}
