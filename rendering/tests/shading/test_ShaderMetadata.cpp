/*
 * Checks the map from shader names to item shader names in oxShaderMetadata, first as an object
 * and then as stream data. The stream tests register the factories, save or read bytes, and load
 * them through one helper that returns the metadata only if it is the first object. After a plain
 * round trip they damage chosen fields, and finally they cut and overwrite stored sample files
 * byte by byte.
 */
#include "rendering/oxRenderingRegistration.h"
#include "rendering/shading/oxShaderMetadata.h"

#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using ox::test::kV630;

// Loading creates objects through registered factories, so each stream test calls this first. The
// map test builds its objects directly and does without it.
void ensureShaderMetadataFactory()
{
    ox::test::ensureTestFactories();
    ox::registerRenderingFactories();
}

// The returned pointer is borrowed: the objects belong to keep, which must outlive it. A failed
// load, an empty result or a first object of another type gives null, and the type check is what
// makes the static_cast valid.
ox::oxShaderMetadata* loadedMetadata(const std::vector<char>& bytes, std::vector<ox::oxPointer<ox::oxObject>>& keep)
{
    if (!ox::test::loadStream(bytes, keep) || keep.empty())
        return nullptr;
    return keep[0]->IsDerived(ox::oxShaderMetadata::TYPE) ? static_cast<ox::oxShaderMetadata*>(keep[0].get())
                                                         : nullptr;
}

std::filesystem::path shaderMetadataCorpus()
{
    // Without the variable the path is relative, so the test then has to run from a directory that
    // contains "testdata".
    const char* testdata = std::getenv("OX_TESTDATA_DIR");
    return std::filesystem::path(testdata ? testdata : "testdata") / "rendering" / "stream-corpus";
}

} // namespace

TEST(ShaderMetadataMap, FirstMappingStaysAndUnmappedNamesAreEmpty)
{
    ox::oxShaderMetadata metadata;
    EXPECT_EQ(metadata.MetadataType, 1);
    metadata.registerShader("gbuffer", "gbufferHair");
    metadata.registerShader("gbuffer", "gbufferOther");
    EXPECT_EQ(metadata.getItemShaderName("gbuffer"), "gbufferHair");
    EXPECT_EQ(metadata.getItemShaderName("depth"), "");
    EXPECT_EQ(metadata.GetName(), "");

    // A null target asks Clone to create the copy, and the smart pointer then takes it over.
    ox::oxRttiInterface* copy = nullptr;
    ASSERT_TRUE(metadata.Clone(copy));
    ox::oxPointer<ox::oxRttiInterface> owned(copy);
    EXPECT_TRUE(metadata.Equals(copy));
    ox::oxShaderMetadata other;
    other.registerShader("gbuffer", "gbufferOther");
    EXPECT_FALSE(metadata.Equals(&other));
    // A non-null target is filled in place. Since a first mapping stays, merely registering the
    // entries again would leave "gbufferOther" here; the clone has to replace the map.
    ox::oxRttiInterface* target = &other;
    ASSERT_TRUE(metadata.Clone(target));
    EXPECT_EQ(other.getItemShaderName("gbuffer"), "gbufferHair") << "the clone replaces the target's map";
}

TEST(ShaderMetadataStream, RoundTripWithItsSize)
{
    ensureShaderMetadataFactory();
    ox::oxPointer<ox::oxShaderMetadata> metadata(new ox::oxShaderMetadata);
    metadata->registerShader("gbuffer", "gbufferHair");
    metadata->registerShader("depth", "d");
    ox::oxFileStream sizing(8);
    sizing.SetVersion(ox::oxStreamVersion::fromPacked(kV630));
    ox::oxShaderMetadata empty;
    // An entry takes two 4-byte lengths plus its texts without terminators: "gbuffer" and
    // "gbufferHair" need 8 + 7 + 11 = 26 bytes, "depth" and "d" need 8 + 5 + 1 = 14, so 40 bytes
    // are added to the empty size.
    EXPECT_EQ(metadata->GetDiskUsed(sizing), empty.GetDiskUsed(sizing) + (8 + 7 + 11) + (8 + 5 + 1)) << "the empty size holds the count";

    bool saved = false;
    const std::vector<char> bytes = ox::test::saveStream({metadata.get()}, kV630, &saved);
    ASSERT_TRUE(saved);
    std::vector<ox::oxPointer<ox::oxObject>> keep;
    ox::oxShaderMetadata* loaded = loadedMetadata(bytes, keep);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getShaderNames(), metadata->getShaderNames());
    EXPECT_TRUE(loaded->Equals(metadata.get()));

    // An empty map is a separate case: it must load as an object with no entries, not as a failed
    // load.
    std::vector<ox::oxPointer<ox::oxObject>> keepEmpty;
    ox::oxPointer<ox::oxShaderMetadata> nothing(new ox::oxShaderMetadata);
    ox::oxShaderMetadata* reloaded = loadedMetadata(ox::test::saveStream({nothing.get()}, kV630), keepEmpty);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_TRUE(reloaded->getShaderNames().empty());
}

TEST(ShaderMetadataStream, DamagedCountsAndLengthsFailBeforeAllocating)
{
    ensureShaderMetadataFactory();
    ox::oxPointer<ox::oxShaderMetadata> metadata(new ox::oxShaderMetadata);
    metadata->registerShader("base", "item");
    const std::vector<char> bytes = ox::test::saveStream({metadata.get()}, kV630);
    // The entry count 1 followed by the key's length 4 and the key.
    const char entry[] = {1, 0, 0, 0, 4, 0, 0, 0, 'b', 'a', 's', 'e'};
    // Searching for the bytes finds the entry without fixing the size of whatever the stream
    // writes before it. The offset is used for writing below, so a miss has to end the test.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(entry), std::end(entry));
    ASSERT_NE(at, bytes.end());
    const std::size_t count = std::size_t(at - bytes.begin());
    // The count sits at the match and the key's length 4 bytes later. The values aim at size
    // arithmetic: 0x7FFFFFF0 plus 16 no longer fits a signed 32-bit integer, and -5 read as
    // unsigned becomes 4294967291.
    for (const auto& [name, offset, value] : {std::tuple{"huge count", count, int32_t(0x7FFFFFFF)},
                                              std::tuple{"huge key length", count + 4, int32_t(0x7FFFFFF0)},
                                              std::tuple{"negative count", count, int32_t(-5)}}) {
        std::vector<char> damaged = bytes;
        std::memcpy(&damaged[offset], &value, 4);
        std::vector<ox::oxPointer<ox::oxObject>> keep;
        testing::internal::CaptureStdout();
        ox::oxShaderMetadata* loaded = loadedMetadata(damaged, keep);
        testing::internal::GetCapturedStdout();
        // Two outcomes are accepted: the load fails and gives null, or an object comes back with
        // an empty map. A partly filled one is an error.
        if (loaded) {
            EXPECT_TRUE(loaded->getShaderNames().empty()) << name;
        }
    }
}

TEST(ShaderMetadataStream, CorpusSeedsLoadAndDamagedCopiesFailCleanly)
{
    ensureShaderMetadataFactory();
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(shaderMetadataCorpus())) {
        std::ifstream in(item.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        testing::internal::CaptureStdout();
        std::vector<ox::oxPointer<ox::oxObject>> keep;
        EXPECT_NE(loadedMetadata(bytes, keep), nullptr) << item.path();
        // Tries each shorter length, from no bytes at all to one byte less than the file. The
        // results are ignored; the loader just has to return.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::vector<ox::oxPointer<ox::oxObject>> dropped;
            (void)ox::test::loadStream(std::vector<char>(bytes.begin(), bytes.begin() + long(cut)), dropped);
        }
        // Three values per position, so a 200-byte file means 600 loads after its 200 cuts. A
        // value may equal the original byte, which does no harm because nothing is expected of the
        // result.
        for (std::size_t position = 0; position < bytes.size(); ++position)
            for (char value : {char(0), char(0x7F), char(0xFF)}) {
                std::vector<char> damaged = bytes;
                damaged[position] = value;
                std::vector<ox::oxPointer<ox::oxObject>> dropped;
                (void)ox::test::loadStream(damaged, dropped);
            }
        testing::internal::GetCapturedStdout();
    }
    // An empty directory would otherwise pass without having tested anything.
    EXPECT_GE(files, 1);
}
