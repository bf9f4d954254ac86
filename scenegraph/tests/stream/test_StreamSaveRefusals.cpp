/*
 * Checks that a save whose result could not be read back is refused as a whole: the call fails, a
 * file save leaves the device empty, and one critical record is logged. The cases are unsupported
 * versions, a record too big for its size field and a total too big for an int. save runs a file
 * stream against a test device, memory streams are driven directly, and mLog collects the log
 * output that criticalRecords counts.
 */
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"

#include <gtest/gtest.h>

#include <climits>

using namespace ox;
using namespace ox::test;

namespace {

class StreamSaveRefusals : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestFactories(); }

    // Saves the objects at the version; the device keeps what was written.
    bool save(const std::vector<oxObject*>& objects, oxStreamVersion version, bool noHeader, oxTestMemoryDevice& device)
    {
        oxFileStream stream(64);
        stream.SetVersion(version);
        for (oxObject* object : objects)
            stream.InsertTopLevel(object);
        return stream.Save(device, "refused.veb", noHeader);
    }

    int criticalRecords() const
    {
        int n = 0;
        for (const auto& record : mLog.records())
            n += record.type == oxLogType::CRITICAL;
        return n;
    }

    oxTestLogCapture mLog;
};

} // namespace

TEST_F(StreamSaveRefusals, VersionsTheReaderWouldMisreadOrRefuseAreNotWritten)
{
    struct Row {
        const char* name;
        oxStreamVersion version;
        bool noHeader;
        bool saved;
    };
    const Row rows[] = {
        {"6.00", {6, 0}, false, true},
        {"6.30", {6, 30}, false, true},
        {"5.20 without header", {5, 20}, true, true},
        {"5.20 with header", {5, 20}, false, false},
        // "VEB 6.100" does not fit the 9-byte header and would read as 6.10.
        {"6.100", {6, 100}, false, false},
        {"6.31", {6, 31}, false, false},
        {"7.00", {7, 0}, false, false},
        {"10.00", {10, 0}, false, false},
        {"7.00 without header", {7, 0}, true, false},
    };
    oxPointer<oxTestNode> node = new oxTestNode(5);
    for (const Row& row : rows) {
        // Without this the records of earlier refused rows would push the count past 1.
        mLog.clear();
        oxTestMemoryDevice device;
        EXPECT_EQ(save({node.get()}, row.version, row.noHeader, device), row.saved) << "case " << row.name;
        if (!row.saved) {
            EXPECT_TRUE(device.bytes().empty()) << "case " << row.name;
            EXPECT_EQ(criticalRecords(), 1) << "case " << row.name;
            continue;
        }
        // A headerless file does not state its version, so the plain reader below could not tell
        // how to read it.
        if (row.noHeader)
            continue;
        // What was written reads back at the version it was written in.
        oxFileStream reader(64);
        oxTestMemoryDevice input(device.bytes());
        ASSERT_TRUE(reader.Load(input, "refused.veb")) << "case " << row.name;
        EXPECT_EQ(reader.GetVersion(), row.version) << "case " << row.name;
    }
}

TEST_F(StreamSaveRefusals, ARecordBeyondTheSizeFieldIsRefusedBeforeAnyByteIsWritten)
{
    // The node comes first: a writer that checks records as it goes would
    // have written it before finding the huge one.
    oxPointer<oxTestNode> first = new oxTestNode(1);
    // Widened before the addition, because INT_MAX + 1 overflows in int. The result, 2147483648,
    // is one more than the size field holds.
    oxPointer<oxTestBadSizeObject> huge = new oxTestBadSizeObject(0, int64_t(INT_MAX) + 1);
    for (oxStreamVersion version : {oxStreamVersion(6, 30), oxStreamVersion(5, 20)}) {
        SCOPED_TRACE(testing::Message() << version.GetMajor() << "." << version.GetMinor());
        mLog.clear();
        oxTestMemoryDevice device;
        // 5.20 is saved without a header, since with one it would be refused for its version and
        // the size check would go untested.
        EXPECT_FALSE(save({first.get(), huge.get()}, version, version.GetMajor() < 6, device));
        EXPECT_TRUE(device.bytes().empty());
        EXPECT_EQ(criticalRecords(), 1);
    }

    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion(6, 30));
    memory.InsertTopLevel(first.get());
    memory.InsertTopLevel(huge.get());
    // Start values that a failed Save must overwrite with null and 0.
    char* buffer = reinterpret_cast<char*>(1);
    uint64_t size = 99;
    EXPECT_FALSE(memory.Save(buffer, size)) << "refused before the buffer is allocated";
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_LT(memory.initializeClientBufferSave(), 0);
}

TEST_F(StreamSaveRefusals, AClientBufferSaveRefusesATotalBeyondItsIntSize)
{
    // Each record fits its size field, together they do not fit an int.
    oxPointer<oxTestBadSizeObject> a = new oxTestBadSizeObject(0, INT_MAX / 2);
    // 1073741823 twice is 2147483646, which an int still holds; the 13-byte marker before each of
    // the two records takes the total past INT_MAX, 2147483647.
    oxPointer<oxTestBadSizeObject> b = new oxTestBadSizeObject(0, INT_MAX / 2);
    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion(6, 30));
    memory.InsertTopLevel(a.get());
    memory.InsertTopLevel(b.get());
    EXPECT_LT(memory.initializeClientBufferSave(), 0);
    // Passes on a negative size, as a caller would who ignored the failed initialize call;
    // finalize must refuse before touching the null buffer.
    EXPECT_FALSE(memory.finalizeClientBufferSave(nullptr, -1));
    EXPECT_EQ(criticalRecords(), 1);
}
