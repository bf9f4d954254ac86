/*
 * Pins down the value rules around the multi-pass simplifier: error and duration texts, removal
 * counts, output file names, buffer sizes, default weights, cost records on disk and the instance
 * count kept in node metadata. Several tests are tables of input and expected output, so a further
 * case is one more row. The cost file tests follow one path: a section is written and fills its
 * cursor, the cursors are prepared, and records are then read forward until the section ends. The
 * last two tests start the system before the simplification library and end the two in reverse
 * order.
 */
#include "simplification/core/oxInstanceCounterMetadata.h"
#include "simplification/core/oxSimplificationLibVersion.h"
#include "simplification/core/oxSimplificationLibrary.h"
#include "simplification/multipass/oxCostThresholds.h"
#include "simplification/multipass/oxMultiPassSimplification.h"
#include "simplification/records/oxCostDumpFile.h"
#include "simplification/scheduling/oxSimplificationJobs.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/LibInitCounter.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ox;
using namespace ox::MultiPassSimplification;

// Each of the low eight bits has its own text, closed by a semicolon, and the texts are joined:
// 0x24 is 0x20 plus 0x04 and gives two of them. With none of these bits set the result is "no
// error" without a semicolon, which is also what 0x100 gives, since it lies above the eight.
TEST(SimplificationRecords, ErrorTextsFollowTheBits)
{
    struct Row {
        uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {0x00, "no error"},
        {0x24, "error dumping mesh;invalid mesh;"},
        {0x80, "out of memory;"},
        {0x01, "simplification error;"},
        {0x0A, "error writing to dump file;invalid input ratio;"},
        {0x50, "process canceled;unspecified error;"},
        {0x100, "no error"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ErrorCodeToString(row.code), row.text) << "code " << row.code;
}

// The text starts at the largest unit that is not zero, and small remainders are cut off, not
// rounded: a day, an hour, a minute, a second and 1 ms read "1d 1h 1m". A zero between two shown
// parts stays, as in "1d 0h 5m", while trailing zeros go, so 2000 ms is "2s". Zero itself still
// gets a unit.
TEST(SimplificationRecords, DurationsShowTheirLeadingParts)
{
    struct Row {
        int64_t ms;
        const char* text;
    };
    const int64_t s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    const Row rows[] = {{1234, "1s 234ms"}, {m + 5 * s, "1m 5s"},     {h, "1h"},   {h + 2 * m, "1h 2m"},
                        {d + h + m + s + 1, "1d 1h 1m"}, {d + 5 * m, "1d 0h 5m"}, {0, "0ms"}, {7, "7ms"},
                        {2 * s, "2s"}};
    for (const Row& row : rows)
        EXPECT_EQ(formatDuration(row.ms), row.text) << "ms " << row.ms;
}

// The results are item indices, not sizes. Small counts are fixed to the exact sequence, so four
// items come out as 3, 1, 2, 0; a larger count is only checked to be a permutation.
TEST(SimplificationRecords, SpreadingOrderAlternatesLargeAndSmall)
{
    EXPECT_EQ(spreadingOrder(0), std::vector<size_t>{});
    EXPECT_EQ(spreadingOrder(1), std::vector<size_t>({0}));
    EXPECT_EQ(spreadingOrder(4), std::vector<size_t>({3, 1, 2, 0}));
    EXPECT_EQ(spreadingOrder(5), std::vector<size_t>({3, 1, 2, 4, 0}));
    // After sorting, position i must hold i. A duplicate such as 0, 1, 1 fails at position 2. The
    // size check after the loop is needed because a list that is too short, say 0 to 35, would
    // pass the loop.
    std::vector<size_t> order = spreadingOrder(37);
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], i) << "every item once";
    EXPECT_EQ(order.size(), 37u);
}

// A ratio up to 1 is the share to keep, so 0.25 of 1000 removes 750; a ratio above 1 is an
// absolute number to keep, so 300 of 1200 removes 900. Zero and negative ratios remove everything.
// Ratios that remove nothing add no count and set the keep flag instead.
TEST(SimplificationRecords, RatiosBecomeAscendingRemovalCounts)
{
    struct Row {
        const char* name;
        std::vector<float> ratios;
        uint64_t K;
        std::vector<uint64_t> counts;
        // Expected flag for a result at full size. It is independent of the counts: the ratios 300
        // and 1 give both a count of 900 and the flag.
        bool keep;
    };
    const Row rows[] = {
        {"full ratio only", {1.0f}, 1000, {}, true},
        {"duplicates count once", {0.5f, 0.5f, 0.25f}, 1000, {500, 750}, false},
        {"zero removes all", {0.0f}, 1000, {1000}, false},
        {"negative removes all", {-3.0f}, 1000, {1000}, false},
        {"absolute above K keeps all", {5000.0f}, 1200, {}, true},
        {"absolute below K", {300.0f, 1.0f}, 1200, {900}, true},
        {"no mesh", {0.5f}, 0, {}, true},
    };
    for (const Row& row : rows) {
        // Starts as false, so a row expecting true shows that the call itself sets the flag.
        bool keep = false;
        EXPECT_EQ(removalCounts(row.ratios, row.K, keep), row.counts) << "case " << row.name;
        EXPECT_EQ(keep, row.keep) << "case " << row.name;
    }
}

// The name is the group number, an underscore, the child's name with dots, both kinds of slash and
// control characters each turned into an underscore, and the extension. "../x" therefore becomes
// three underscores and an x behind "3_".
TEST(SimplificationRecords, GroupFileNamesStayOneComponentInsideTheFolder)
{
    ox::test::oxTestTempDir dir("simplif");
    struct Row {
        const char* name;
        std::string child;
        std::string file;
    };
    // The control row passes a length of 5 to std::string so that the zero byte and the c behind
    // it stay in the name; a bare literal would end at the zero.
    const Row rows[] = {{"plain", "wheel", "3_wheel.veb"},
                        {"climbing", "../x", "3____x.veb"},
                        {"absolute", "/etc/passwd", "3__etc_passwd.veb"},
                        {"backslash", "a\\..\\b", "3_a____b.veb"},
                        {"control", std::string("a\nb\0c", 5), "3_a_b_c.veb"},
                        {"empty", "", "3_.veb"}};
    for (const Row& row : rows) {
        const std::string name = groupFileName(3, row.child);
        EXPECT_EQ(name, row.file) << "case " << row.name;
        const std::string path = pathInsideFolder(dir.path(), name);
        EXPECT_EQ(path, dir.path() + "/" + row.file) << "case " << row.name;
    }
    // The number in front keeps children of equal name from overwriting each other's file.
    EXPECT_NE(groupFileName(1, "same"), groupFileName(2, "same"));
    // A name that would climb out of the folder gives an empty path, so callers must check for
    // empty before opening.
    EXPECT_EQ(pathInsideFolder(dir.path(), "../escape.veb"), "");
    EXPECT_EQ(pathInsideFolder(dir.path() + "\\", "a.veb"), dir.path() + "/a.veb");
}

// Three float channels make 12 bytes a vertex, so 5 vertices take 60 bytes, and 7 triangles take
// 21 indices. The memset touches exactly those 60 bytes, which lets a memory checker notice a
// block that is too small.
TEST(SimplificationRecords, MeshDataIsSizedInWholeWords)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxSimplificationOutput::oxMeshData data = oxSimplificationOutput::CreateMeshData(layout, 5, 7);
    EXPECT_EQ(data.vertexCount, 5u);
    EXPECT_EQ(data.indexCount, 21u);
    ASSERT_NE(data.vertices, nullptr);
    ASSERT_NE(data.indices, nullptr);
    std::memset(data.vertices, 0, 60);
    oxSimplificationOutput::FreeMeshData(data);
    EXPECT_EQ(data.vertices, nullptr);
    const oxSimplificationOutput output(3);
    EXPECT_EQ(output.mMeshData.size(), 3u);
    EXPECT_EQ(output.mResult, 0u);
    // The two ways to get settings differ: the factory function fills in a working minimum of
    // 100000 triangles per job, while a plainly constructed struct leaves it at 0.
    EXPECT_EQ(CreateDefaultSimplificationAttributes().mMinNoTrianglesPerJob, 100000u);
    EXPECT_EQ(tSimplificationAttributes().mMinNoTrianglesPerJob, 0u);
}

// The default weights are a vertex buffer holding a single vertex, whose channels carry the weight
// of each attribute. The layout presets are returned by reference, and repeated calls must give
// the same object.
TEST(SimplificationRecords, DefaultWeightsAndPresets)
{
    oxPointer<oxVertexBuffer> weights = CreateDefaultWeights(NormalsAndTCoords());
    ASSERT_EQ(weights->GetVertexQuantity(), 1);
    EXPECT_FLOAT_EQ(weights->Normal3(0)[1], 0.001f);
    EXPECT_FLOAT_EQ(weights->TCoord2(2, 0)[1], 0.5f);
    EXPECT_EQ(&NormalsOnly(), &NormalsOnly());
    EXPECT_EQ(NormalsOnly().GetNormalChannels(), 3);
    EXPECT_FALSE(NormalsOnly().HasTCoord(0));
    EXPECT_EQ(TCoordsOnly().GetTCoordChannels(2), 2);
    EXPECT_EQ(TCoordsOnly().GetNormalChannels(), 0);
}

// Records of 5 and 9 bytes, an empty list, and read-back through cursors of
// buffers smaller than a record.
TEST(CostDumpFile, RecordsRoundTripThroughTheCursors)
{
    ox::test::oxTestTempDir dir("simplif");
    std::fstream stream(dir.file("costs.bin"), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    ASSERT_TRUE(stream.is_open());
    const auto never = [] { return false; };
    DumpableEdgeCostMap map;
    // The two addresses serve only as distinct map keys. No mesh exists behind them, so nothing in
    // this test may dereference them.
    auto* a = reinterpret_cast<oxTriMesh*>(uintptr_t(16));
    auto* b = reinterpret_cast<oxTriMesh*>(uintptr_t(32));
    // 254 is the last triangle count that fits a 5-byte record; from 255 on a record takes 9
    // bytes. The three records therefore add up to 5 + 9 + 9 = 23.
    CostList first{{-0.5f, 254}, {-1.5f, 255}, {-2.0f, 70000}};
    CostList empty;
    EXPECT_EQ(writeCostSection(stream, &first, never, &map[a]), 0u);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(writeCostSection(stream, &empty, never, &map[b]), 0u);
    EXPECT_EQ(map[a].bytesLeft, 5u + 9u + 9u);
    EXPECT_EQ(map[a].recordCount, 3u);
    EXPECT_EQ(map[b].bytesLeft, 0u);
    stream.seekp(0, std::ios::end);
    // Each section costs 8 bytes besides its records, even the empty one: 8 + 23 for the first and
    // 8 for the second.
    EXPECT_EQ(int64_t(stream.tellp()), 8 + 23 + 8);

    // Preparing also reads the first record into current, so the first readNextCostRecord call
    // already moves on to the second. A section without records gets no buffer. With 6 bytes, a
    // 9-byte record has to be put together over a refill.
    prepareDumpCursors(map, 6);
    EXPECT_EQ(map[b].buffer, nullptr);
    ASSERT_NE(map[a].buffer, nullptr);
    EXPECT_FLOAT_EQ(map[a].current.cost, -0.5f);
    EXPECT_EQ(map[a].current.triangles, 254u);
    ASSERT_TRUE(readNextCostRecord(map[a]));
    EXPECT_EQ(map[a].current.triangles, 255u);
    ASSERT_TRUE(readNextCostRecord(map[a]));
    EXPECT_FLOAT_EQ(map[a].current.cost, -2.0f);
    EXPECT_EQ(map[a].current.triangles, 70000u);
    EXPECT_FALSE(readNextCostRecord(map[a])) << "never past the section";
}

// A device that refuses every byte: the section reports the error and its
// cursor covers nothing, so the thresholds never read what is not there.
TEST(CostDumpFile, FailedWriteLeavesTheCursorOnWhatWasWritten)
{
    std::fstream full("/dev/full", std::ios::in | std::ios::out | std::ios::binary);
    if (!full.is_open())
        GTEST_SKIP() << "no /dev/full";
    DumpCursor cursor;
    // 1000 records of 5 bytes each make 5000 bytes that the device turns down.
    CostList list(1000, CostRecord{-1.0f, 2});
    EXPECT_EQ(writeCostSection(full, &list, [] { return false; }, &cursor), uint32_t(eDumpFileError));
    EXPECT_EQ(cursor.recordCount, 0u);
    EXPECT_EQ(cursor.bytesLeft, 0u);
    // The list is emptied on failure too, so the caller cannot write the same costs again from it.
    EXPECT_TRUE(list.empty());

    DumpableEdgeCostMap map;
    map[reinterpret_cast<oxTriMesh*>(uintptr_t(16))] = std::move(cursor);
    prepareDumpCursors(map, 64);
    CostThresholdMap thresholds;
    // A cursor with no records yields no entry in the threshold map, rather than an entry with an
    // empty or invented threshold.
    selectCostThresholds(map, {1}, thresholds);
    EXPECT_TRUE(thresholds.empty());
}

// The count is streamed from 6.30 on and survives cloning and comparing;
// older streams carry the record alone and read 1.
TEST(InstanceCounterMetadata, CountSurvivesSaveLoadCloneAndEquals)
{
    initializeOxSystem(InitType::SystemLight);
    initializeOxSimplificationLibrary();
    ox::test::oxTestTempDir dir("simplif");
    struct Row {
        const char* name;
        uint32_t version;
        uint32_t expected;
    };
    // The stream version holds the major number above the low 16 bits and the minor number in
    // them: 0x6001E is 6 and 30, 0x6001D is 6 and 29.
    const Row rows[] = {{"6.30", 0x6001E, 5}, {"6.29", 0x6001D, 1}};
    for (const Row& row : rows) {
        oxPointer<oxNode> node = new oxNode;
        node->setMetadata(new oxInstanceCounterMetadata(5));
        const std::string path = dir.file(std::string("counter") + row.name + ".veb");
        ASSERT_TRUE(ox::test::saveStreamFile(path, {node.get()}, row.version)) << "case " << row.name;
        bool ok = false;
        auto objects = ox::test::loadStreamFile(path, &ok);
        ASSERT_TRUE(ok) << "case " << row.name;
        ASSERT_EQ(objects.size(), 1u);
        auto* loaded = dynamic_cast<oxNode*>(objects[0].get());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(oxInstanceCounterMetadata::InstanceCount(loaded), row.expected) << "case " << row.name;
    }

    oxPointer<oxInstanceCounterMetadata> five = new oxInstanceCounterMetadata(5);
    oxPointer<oxInstanceCounterMetadata> two = new oxInstanceCounterMetadata(2);
    EXPECT_FALSE(five->Equals(two.get()));
    // Clone takes the pointer by reference. A target that exists is overwritten in place, a null
    // one is replaced by a new object, and one of another type is refused with false.
    oxRttiInterface* target = two.get();
    EXPECT_TRUE(five->Clone(target));
    EXPECT_EQ(two->getNoInstances(), 5u);
    EXPECT_TRUE(five->Equals(two.get()));
    oxRttiInterface* fresh = nullptr;
    ASSERT_TRUE(five->Clone(fresh));
    // Takes hold of the new clone at once, so that it is released at the end of the test.
    oxPointer<oxObject> hold = static_cast<oxObject*>(fresh);
    EXPECT_EQ(static_cast<oxInstanceCounterMetadata*>(fresh)->getNoInstances(), 5u);
    oxRttiInterface* wrong = new oxNode;
    oxPointer<oxObject> holdWrong = static_cast<oxObject*>(wrong);
    EXPECT_FALSE(five->Clone(wrong));
    EXPECT_FALSE(five->Equals(nullptr));
    EXPECT_EQ(oxInstanceCounterMetadata::InstanceCount(nullptr), 1u);
    terminateOxSimplificationLibrary();
    terminateOxSystem();
}

// Start-up is counted, so each initialise needs its own terminate. RegisterFactory returning false
// after the first terminate shows that the factory is still registered while one user remains.
TEST(SimplificationLibrary, StartUpIsCountedAndTheFactoryFollowsIt)
{
    initializeOxSystem(InitType::SystemLight);
    initializeOxSimplificationLibrary();
    initializeOxSimplificationLibrary();
    EXPECT_EQ(simplificationInitCounter().getName(), "simplif");
    EXPECT_EQ(simplificationInitCounter().getInitCounter(), 2);
    terminateOxSimplificationLibrary();
    EXPECT_FALSE(oxInstanceCounterMetadata::RegisterFactory()) << "still registered after one terminate";
    terminateOxSimplificationLibrary();
    EXPECT_FALSE(simplificationInitCounter().isInitialized());
    EXPECT_STREQ(oxSimplificationLib::Version::GetDescStringMajorMinorReleaseRevisionDate(), "1.0.0.9799 2020-3");
    EXPECT_EQ(oxSimplificationLib::Version::GetRevision(), 9799u);
    terminateOxSystem();
}
