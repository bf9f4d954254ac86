/*
 * Saves small sets of test objects through oxFileStreamMeshDriver and checks what the target holds
 * afterwards, for refused saves as well as for appends. Refusals are judged by the false return,
 * the untouched bytes and the number of log records. Successful appends are judged by loading the
 * whole file again, so the old and the new records must be readable together under one header. The
 * tests share a fixture with a driver, a temporary folder, a log capture and an image catalog.
 */
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <climits>

using namespace ox;
using namespace ox::test;

namespace {

// gtest builds a new fixture object for each test, so files, log records and driver state do not
// carry over from one test to the next.
class SceneFileSaves : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestFactories(); }

    // The values of the test nodes a file holds, in load order; empty when it does not load.
    std::vector<int> loadValues(const std::string& path)
    {
        std::vector<oxPointer<oxObject>> out;
        std::vector<int> values;
        // A failed load gives the same empty list as a file without test nodes, so a comparison
        // with {1, 2} fails in both cases.
        if (!driver.loadMeshes(out, path, nullptr, noOptions, images))
            return values;
        // Objects for which the cast gives null are left out, so the result can be shorter than
        // the list of loaded objects.
        for (const auto& object : out)
            if (const oxTestNode* node = oxStaticCast<oxTestNode>(object.get()))
                values.push_back(node->value());
        return values;
    }

    // Members are built in this order and destroyed in reverse, so the log capture outlives the
    // driver.
    oxTestLogCapture log;
    oxTestTempDir folder;
    oxFileStreamMeshDriver driver;
    oxCatalog<oxImage> images{"images"};
    const oxVariantMapImpl noOptions;
};

} // namespace

TEST_F(SceneFileSaves, RefusedSavesLeaveTheTargetIntact)
{
    const std::string path = folder.write("kept.veb", "previous content");
    oxPointer<oxObject> node = new oxTestNode(1);
    // The cast comes before the addition: INT_MAX + 1 would overflow in int, while in int64_t it
    // gives 2147483648, one more than a signed 32-bit size can hold.
    oxPointer<oxObject> huge = new oxTestBadSizeObject(0, int64_t(INT_MAX) + 1);
    struct Row {
        const char* name;
        std::vector<oxPointer<oxObject>> objects;
        oxVariantMapImpl options;
    };
    // The first row lists a savable node ahead of the oversized one, so a driver that wrote
    // objects as it met them would leave half a stream behind. Version 6.100 has the same major
    // number as the default 6.30 and is refused for its minor number alone.
    const Row rows[] = {
        {"record beyond the size field", {node, huge}, noOptions},
        {"version 7.00", {node}, oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(7, 0))},
        {"version 6.100", {node}, oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(6, 100))},
    };
    for (const Row& row : rows) {
        log.clear();
        EXPECT_FALSE(driver.saveMeshes(row.objects, path, nullptr, row.options, false)) << "case " << row.name;
        EXPECT_EQ(oxTestTempDir::read(path), "previous content") << "case " << row.name;
        // Counted before the append attempt below, so the one record belongs to the plain save.
        EXPECT_EQ(log.records().size(), 1u) << "case " << row.name;
        EXPECT_FALSE(driver.saveMeshes(row.objects, path, nullptr, row.options, true)) << "case " << row.name;
        EXPECT_EQ(oxTestTempDir::read(path), "previous content") << "case " << row.name;

        oxTestMemoryDevice device;
        EXPECT_FALSE(driver.saveMeshes(row.objects, device, nullptr, row.options, false)) << "case " << row.name;
        EXPECT_TRUE(device.bytes().empty()) << "case " << row.name;
    }
}

TEST_F(SceneFileSaves, AppendingToAMissingOrEmptyTargetWritesAWholeStream)
{
    oxPointer<oxObject> first = new oxTestNode(1);
    oxPointer<oxObject> second = new oxTestNode(2);
    const std::string missing = folder.file("missing.veb");
    const std::string empty = folder.write("empty.veb", "");
    for (const std::string& path : {missing, empty}) {
        ASSERT_TRUE(driver.saveMeshes({first}, path, nullptr, noOptions, true)) << path;
        // The length 9 must be given: the text has 8 characters and then a zero byte, where a
        // string built from the bare literal would stop. On a file shorter than 9 bytes substr
        // returns what there is, which then fails to match.
        EXPECT_EQ(oxTestTempDir::read(path).substr(0, 9), std::string("VEB 6.30\0", 9)) << path;
        ASSERT_TRUE(driver.saveMeshes({second}, path, nullptr, noOptions, true)) << path;
        EXPECT_EQ(loadValues(path), (std::vector<int>{1, 2})) << path;
    }

    oxTestMemoryDevice device;
    ASSERT_TRUE(driver.saveMeshes({first}, device, nullptr, noOptions, true));
    EXPECT_EQ(std::string(device.bytes().data(), 9), std::string("VEB 6.30\0", 9));
}

TEST_F(SceneFileSaves, AppendedRecordsFollowTheVersionOfTheFile)
{
    const std::string path = folder.file("v620.veb");
    oxPointer<oxTestNode> first = new oxTestNode(1);
    oxPointer<oxTestNode> second = new oxTestNode(2);
    // 0.25 has an exact binary form, so the loaded weight can be compared with EXPECT_EQ.
    second->setWeight(0.25f);
    const oxVariantMapImpl v620 = oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(6, 20));
    const oxVariantMapImpl v600 = oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(6, 0));
    ASSERT_TRUE(driver.saveMeshes({first}, path, nullptr, v620, false));
    const std::string once = oxTestTempDir::read(path);

    // A version named in the options that differs from the file's is refused.
    log.clear();
    EXPECT_FALSE(driver.saveMeshes({second}, path, nullptr, v600, true));
    EXPECT_EQ(oxTestTempDir::read(path), once);
    EXPECT_EQ(log.records().size(), 1u);

    // Without one, the records are written in the file's version.
    ASSERT_TRUE(driver.saveMeshes({second}, path, nullptr, noOptions, true));
    std::vector<oxPointer<oxObject>> out;
    // One load must read both records, though they came from separate saves. The weight shows that
    // the appended record carries its fields in the 6.20 layout too.
    ASSERT_TRUE(driver.loadMeshes(out, path, nullptr, noOptions, images));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(static_cast<oxTestNode*>(out[1].get())->value(), 2);
    EXPECT_EQ(static_cast<oxTestNode*>(out[1].get())->weight(), 0.25f);

    // Appending to a file that is not a scene stream would leave it unreadable.
    const std::string foreign = folder.write("foreign.veb", "not a scene stream");
    EXPECT_FALSE(driver.saveMeshes({second}, foreign, nullptr, noOptions, true));
    EXPECT_EQ(oxTestTempDir::read(foreign), "not a scene stream");
}
