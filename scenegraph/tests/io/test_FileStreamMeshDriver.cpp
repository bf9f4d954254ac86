/*
 * Saves small node trees with the stream driver, to a memory device or a file, and loads them back
 * to check both the bytes and the objects. A fresh stream begins with a nine byte header that
 * names the version, which comes from the options or falls back to 6.30. Other tests cover the
 * buffer sizes, the loaders registered per type and the calls that must be refused.
 */
#include "scenegraph/stream/oxDataStreamLoader.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

using namespace ox;
using ox::test::oxTestMemoryDevice;
using ox::test::oxTestNode;

namespace {

class FileStreamMeshDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ox::test::ensureTestFactories(); }

    // A new fixture is built for each test, so buffer sizes and loaders set on this driver do not
    // carry over to the next one.
    oxFileStreamMeshDriver driver;
    oxCatalog<oxImage> images{"images"};
    const oxVariantMapImpl noOptions{};
};

// Answers each data check with a set result and counts the checks, so a test can tell that the
// stream really asked.
class CountingLoader : public oxDataStreamLoader {
public:
    explicit CountingLoader(bool accept) : mAccept(accept) {}
    bool onLoadData(oxObject*, oxBaseStream&, oxLink*) override { return true; }
    bool onCheckData() override
    {
        ++checks;
        return mAccept;
    }
    bool onWaitForFinished(oxProgressNotifierInterface*) override { return true; }
    void cancelLoading() override {}
    int checks = 0;

private:
    bool mAccept;
};

std::string header(const std::vector<char>& bytes)
{
    // Eight characters such as "VEB 6.30" are followed by a zero byte, hence nine. The minimum
    // keeps the end iterator valid when fewer bytes were written.
    return std::string(bytes.begin(), bytes.begin() + std::min<size_t>(9, bytes.size()));
}

} // namespace

TEST_F(FileStreamMeshDriverTest, ExtensionsAndBufferSizes)
{
    const std::vector<std::string> extensions{"veb", "vab", "oxs", "fx"};
    EXPECT_EQ(driver.getLoadExtensions(), extensions);
    EXPECT_EQ(driver.getSaveExtensions(), extensions);
    EXPECT_EQ(driver.canLoad({nullptr, "oxs"}, noOptions), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver.canSave("VEB", noOptions), oxCoreMeshDriver::CANNOT_HANDLE);

    int readSize = 0, writeSize = 0;
    driver.getStreamBufferSize(readSize, writeSize);
    EXPECT_EQ(readSize, 1048576);
    EXPECT_EQ(writeSize, 1048576);
    // 64 is taken as given, while 0 is raised to 8.
    driver.setStreamBufferSize(64, 0);
    driver.getStreamBufferSize(readSize, writeSize);
    EXPECT_EQ(readSize, 64);
    EXPECT_EQ(writeSize, 8);
}

TEST_F(FileStreamMeshDriverTest, VersionOptions)
{
    EXPECT_EQ(oxFileStreamMeshDriver::GetVersionFromOptions(noOptions), oxStreamVersion(6, 30));
    oxVariantMapImpl onlyMajor;
    onlyMajor["versionMajor"] = oxVariant(int64_t(5));
    // One number alone is not used: a lone major 5 gives the full default and not 5.30.
    EXPECT_EQ(oxFileStreamMeshDriver::GetVersionFromOptions(onlyMajor), oxStreamVersion(6, 30));

    oxVariantMapImpl options = oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(6, 20));
    EXPECT_EQ(options.getValue("versionMajor").getType(), oxVariant::INTEGER);
    EXPECT_EQ(options.getValue("versionMinor").toInteger(), 20);
    EXPECT_EQ(oxFileStreamMeshDriver::GetVersionFromOptions(options), oxStreamVersion(6, 20));
    oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(6, 6), options);
    EXPECT_EQ(oxFileStreamMeshDriver::GetVersionFromOptions(options), oxStreamVersion(6, 6));

    // Texts convert; each number keeps its low 16 bits.
    options["versionMajor"] = oxVariant("6");
    // The sum is 0x1000A, whose low 16 bits are 10.
    options["versionMinor"] = oxVariant(int64_t(0x10000 + 10));
    EXPECT_EQ(oxFileStreamMeshDriver::GetVersionFromOptions(options), oxStreamVersion(6, 10));
}

TEST_F(FileStreamMeshDriverTest, StreamLoadersRegisterOncePerType)
{
    CountingLoader first(true), second(true);
    EXPECT_TRUE(driver.registerStreamLoader(&oxTestNode::TYPE, &first));
    EXPECT_FALSE(driver.registerStreamLoader(&oxTestNode::TYPE, &second));
    EXPECT_TRUE(driver.unregisterStreamLoader(&oxTestNode::TYPE));
    // False here also shows that the refused second loader was not kept behind the first.
    EXPECT_FALSE(driver.unregisterStreamLoader(&oxTestNode::TYPE));
}

TEST_F(FileStreamMeshDriverTest, SaveWritesSharedObjectsOnceAndLoadReturnsTheTopLevel)
{
    oxPointer<oxTestNode> root = new oxTestNode(1);
    oxPointer<oxTestNode> leaf = new oxTestNode(2);
    root->addChild(leaf.get());
    oxTestMemoryDevice device;
    // The null entry is skipped and the repeated root is stored once, so the load below yields one
    // object and not two.
    ASSERT_TRUE(driver.saveMeshes({root, root, nullptr}, device, nullptr, noOptions, false));
    // The length is passed because the text contains a zero byte, at which a string built from the
    // bare literal would end.
    EXPECT_EQ(header(device.bytes()), std::string("VEB 6.30\0", 9));

    oxTestMemoryDevice input(device.bytes());
    std::vector<oxPointer<oxObject>> out{leaf}; // appended to
    ASSERT_TRUE(driver.loadMeshes(out, input, nullptr, noOptions, images));
    // The leaf put in beforehand plus the loaded root. The loaded child is reached through its
    // parent and not listed by itself.
    ASSERT_EQ(out.size(), 2u);
    const oxTestNode* loaded = oxStaticCast<oxTestNode>(out[1].get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->value(), 1);
    ASSERT_EQ(loaded->childCount(), 1);
    EXPECT_EQ(static_cast<const oxTestNode*>(loaded->child(0))->value(), 2);
    // Only the result list may own the root after the load; a higher count would mean that a
    // reference was left behind.
    EXPECT_EQ(out[1]->GetReferences(), 1);
}

TEST_F(FileStreamMeshDriverTest, SaveVersionComesFromTheOptions)
{
    oxPointer<oxObject> node = new oxTestNode(3);
    oxTestMemoryDevice device;
    ASSERT_TRUE(driver.saveMeshes({node}, device, nullptr,
                                  oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(6, 20)), false));
    EXPECT_EQ(header(device.bytes()), std::string("VEB 6.20\0", 9));
}

TEST_F(FileStreamMeshDriverTest, RefusedSaves)
{
    oxPointer<oxObject> node = new oxTestNode(3);
    oxTestMemoryDevice device;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(driver.saveMeshes({}, device, nullptr, noOptions, false));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "oxFileStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n");
    device.setError(true);
    EXPECT_FALSE(driver.saveMeshes({node}, device, nullptr, noOptions, false));
    // The device's error must be noticed before a single byte is written, header included.
    EXPECT_TRUE(device.bytes().empty());
    EXPECT_FALSE(driver.saveMeshes({node}, "/nonexistent-folder/x.veb", nullptr, noOptions, false));
}

TEST_F(FileStreamMeshDriverTest, FileRoundTripAndAppend)
{
    ox::test::oxTestTempDir folder;
    const std::string path = folder.file("scene.veb");
    oxPointer<oxObject> first = new oxTestNode(10);
    oxPointer<oxObject> second = new oxTestNode(20);
    ASSERT_TRUE(driver.saveMeshes({first}, path, nullptr, noOptions, false));
    // Kept as the reference: the append must leave these bytes in front, and the later plain save
    // must produce them again.
    const std::string once = ox::test::oxTestTempDir::read(path);

    std::vector<oxPointer<oxObject>> out;
    ASSERT_TRUE(driver.loadMeshes(out, path, nullptr, noOptions, images));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(static_cast<oxTestNode*>(out[0].get())->value(), 10);

    // An appended stream follows the existing bytes, without header.
    ASSERT_TRUE(driver.saveMeshes({second}, path, nullptr, noOptions, true));
    const std::string twice = ox::test::oxTestTempDir::read(path);
    ASSERT_GT(twice.size(), once.size());
    EXPECT_EQ(twice.substr(0, once.size()), once);
    // The search starts behind the old bytes, since it would otherwise find their own header.
    EXPECT_EQ(twice.find("VEB ", once.size()), std::string::npos);

    // Saving without append starts the file again.
    ASSERT_TRUE(driver.saveMeshes({first}, path, nullptr, noOptions, false));
    EXPECT_EQ(ox::test::oxTestTempDir::read(path), once);

    // Emptied so that the last check proves that neither failed load added an object.
    out.clear();
    EXPECT_FALSE(driver.loadMeshes(out, folder.file("missing.veb"), nullptr, noOptions, images));
    // Seven bytes, two short of a full header.
    EXPECT_FALSE(driver.loadMeshes(out, folder.write("short.veb", "VEB 6.3"), nullptr, noOptions, images));
    EXPECT_TRUE(out.empty());
}

TEST_F(FileStreamMeshDriverTest, RegisteredLoadersAreHandedToTheStream)
{
    oxPointer<oxObject> node = new oxTestNode(3);
    oxTestMemoryDevice device;
    ASSERT_TRUE(driver.saveMeshes({node}, device, nullptr, noOptions, false));

    CountingLoader refusing(false);
    // Registered after the save, so its refusal can affect nothing but the load.
    driver.registerStreamLoader(&oxTestNode::TYPE, &refusing);
    oxTestMemoryDevice input(device.bytes());
    std::vector<oxPointer<oxObject>> out;
    EXPECT_FALSE(driver.loadMeshes(out, input, nullptr, noOptions, images));
    EXPECT_GT(refusing.checks, 0);
    EXPECT_TRUE(out.empty());
    // The fixture's driver outlives this local loader, so the loader is taken out before it goes.
    driver.unregisterStreamLoader(&oxTestNode::TYPE);
}
