// Replays the fuzzing corpus through the reader with the normal compiler: the
// seeds load, and every truncation and byte flip of them fails cleanly; the
// inputs the fuzzer once found harmful pass through every reader.
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestStreamFeed.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace ox;

namespace {

std::filesystem::path testdataFolder()
{
    const char* testdata = std::getenv("OX_TESTDATA_DIR");
    return std::filesystem::path(testdata ? testdata : "testdata") / "scenegraph";
}

std::filesystem::path corpusFolder()
{
    return testdataFolder() / "stream-corpus";
}

std::vector<char> readCorpusFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool load(const std::vector<char>& bytes, int* topLevel = nullptr)
{
    oxFileStream stream(32);
    test::oxTestMemoryDevice device(bytes);
    const bool ok = stream.Load(device, "corpus.veb");
    if (topLevel)
        *topLevel = stream.GetObjectCount();
    return ok;
}

// Loads every seed of a folder (subfolders aside), then every truncation
// and byte flip of it; answers the number of seeds.
int replayCorpusFolder(const std::filesystem::path& folder)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::vector<char> bytes = readCorpusFile(entry.path());
        ++files;
        testing::internal::CaptureStdout();
        int topLevel = 0;
        EXPECT_TRUE(load(bytes, &topLevel)) << entry.path();
        EXPECT_GE(topLevel, 1) << entry.path();
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            load(std::vector<char>(bytes.begin(), bytes.begin() + long(cut)));
        for (size_t at = 0; at < bytes.size(); ++at)
            for (char value : {char(0), char(0x7F), char(0xFF)}) {
                std::vector<char> damaged = bytes;
                damaged[at] = value;
                load(damaged);
            }
        testing::internal::GetCapturedStdout();
    }
    return files;
}

} // namespace

TEST(StreamCorpus, SeedsLoadAndDamagedCopiesFailCleanly)
{
    test::ensureTestFactories();
    const int live = test::oxTestNode::liveCount();
    EXPECT_GE(replayCorpusFolder(corpusFolder()), 4);
    EXPECT_EQ(test::oxTestNode::liveCount(), live);
}

// The controller seeds have their own test: the replay is quadratic in a
// seed's size, and one test over every seed outlasts the per-test limit of
// a sanitizer build.
TEST(StreamCorpus, ControllerSeedsLoadAndDamagedCopiesFailCleanly)
{
    test::ensureTestFactories();
    EXPECT_GE(replayCorpusFolder(corpusFolder() / "controllers"), 2);
}

// Each finding of the scene-stream fuzz target, kept as it was found (most
// allocated gigabytes from a count no stored byte backed), goes through the
// file, universal and memory readers as the target gives it: each read ends,
// loaded or refused, and leaves nothing behind. Under the sanitizer build an
// allocation from an unchecked count fails this test.
TEST(StreamCorpus, FuzzFindingsPassEveryReaderCleanly)
{
    test::ensureTestFactories();
    const int live = test::oxTestNode::liveCount();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testdataFolder() / "fuzz-regressions" / "scenestream")) {
        if (!entry.is_regular_file())
            continue;
        const std::vector<char> bytes = readCorpusFile(entry.path());
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        testing::internal::CaptureStdout();
        test::feedSceneStreamReaders(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        testing::internal::GetCapturedStdout();
    }
    oxDynamicLoadingResource::ClearLoadingPolicies();
    EXPECT_GE(files, 1);
    EXPECT_EQ(test::oxTestNode::liveCount(), live);
}
