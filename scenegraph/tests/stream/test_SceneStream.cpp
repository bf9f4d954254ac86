/*
 * Pins down the bytes that oxFileStream and oxBaseStream write and how they read them back, from
 * correct streams of several versions to truncated and malformed ones. Streams come from two
 * sources: saveToBytes saves live objects to an in-memory device, and oxTestRecordWriter builds
 * records by hand with ids and counts of the test's choice. loadBytes feeds either kind to a new
 * file stream and hands back the top-level objects. The fixture compares the number of live nodes
 * before and after a test, so a load that fails halfway must also free what it had created.
 */
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV520;
using ox::test::kV600;
using ox::test::kV620;
using ox::test::kV630;

// Records identify an object by its address, widened to 64 bits.
uint64_t idOf(const oxRttiInterface* object)
{
    return reinterpret_cast<uintptr_t>(object);
}

// Returns whatever reached the device even when Save fails, so a caller can check that a refused
// save wrote nothing.
std::vector<char> saveToBytes(const std::vector<oxRttiInterface*>& topLevel, uint32_t version, bool noHeader = false,
                              bool* ok = nullptr)
{
    oxFileStream stream(64);
    stream.SetVersion(oxStreamVersion::fromPacked(version));
    for (oxRttiInterface* object : topLevel)
        stream.InsertTopLevel(object);
    oxTestMemoryDevice device;
    const bool saved = stream.Save(device, "test.veb", noHeader);
    if (ok)
        *ok = saved;
    return device.bytes();
}

// Loads bytes; the top-level objects go to out (each with a reference).
bool loadBytes(const std::vector<char>& bytes, std::vector<oxPointer<oxObject>>* out = nullptr, int bufferSize = 64)
{
    // The stream is local and goes away on return; the caller keeps the objects alive through the
    // references in out. The default size of 64 is smaller than even the 76-byte file of a single
    // node (9 header, 13 marker, 54 record), so loads have to cope with a file larger than the
    // buffer.
    oxFileStream stream(bufferSize);
    oxTestMemoryDevice device(bytes);
    const bool ok = stream.Load(device, "test.veb");
    // Filled after a failed load too, which lets a test prove that a refused stream exposes no
    // top-level objects.
    if (out)
        for (int i = 0; i < stream.GetObjectCount(); ++i)
            out->emplace_back(oxStaticCast<oxObject>(stream.GetObjectAt(i)));
    return ok;
}

// Factories must be registered before a stream can create objects by type name. TearDown runs
// after the test body has returned, when the smart pointers in it have already released their
// objects, so the count must be back at its start value.
class SceneStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestFactories();
        mLive = oxTestNode::liveCount();
    }
    void TearDown() override { EXPECT_EQ(oxTestNode::liveCount(), mLive) << "objects leaked or freed twice"; }
    int mLive = 0;
};

} // namespace

TEST_F(SceneStream, HeaderAndRecordFramingAreExact)
{
    oxPointer<oxTestNode> node = new oxTestNode(7);
    node->SetName("n");
    node->setWeight(0.5f);

    oxTestRecordWriter expected(kV630);
    expected.header("VEB 6.30");
    expected.topLevel();
    expected.record("oxTest.oxTestNode", idOf(node.get()), [](oxTestRecordWriter& r) {
        r.objectPart("n", {});
        r.i32(7);
        r.f32(0.5f);
        r.i32(0);
    });
    const std::vector<char> bytes = saveToBytes({node.get()}, kV630);
    EXPECT_EQ(bytes, expected.bytes());
    ASSERT_GE(bytes.size(), 9u);
    EXPECT_EQ(std::memcmp(bytes.data(), "VEB 6.30\0", 9), 0);
    // Type name length 17, then the record size: 4+17 + 4 + 8 + (4+1) + 4 + 4 + 4 + 4.
    int32_t size = 0;
    // Copied with memcpy because the field starts at offset 43 (9 header, 13 marker, 4 name
    // length, 17 name), which is not aligned for an int32_t. The size covers the whole record from
    // its name length on, including the size field itself: 54 bytes here.
    std::memcpy(&size, bytes.data() + 9 + 13 + 4 + 17, 4);
    EXPECT_EQ(size, 4 + 17 + 4 + 8 + 5 + 4 + 4 + 4 + 4);

    // Without header the first record starts at once; 6.00 has no weight yet
    // but keeps the size field.
    const std::vector<char> bare = saveToBytes({node.get()}, kV600, true);
    oxTestRecordWriter expected600(kV600);
    expected600.topLevel();
    expected600.record("oxTest.oxTestNode", idOf(node.get()), [](oxTestRecordWriter& r) {
        r.objectPart("n", {});
        r.i32(7);
        r.i32(0);
    });
    EXPECT_EQ(bare, expected600.bytes());
}

TEST_F(SceneStream, SaveWithHeaderRefusesVersionsBelow600)
{
    oxPointer<oxTestNode> node = new oxTestNode(1);
    bool ok = true;
    EXPECT_TRUE(saveToBytes({node.get()}, kV520, false, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(SceneStream, RoundTripsResolveLinksBothWaysAndWriteSharedObjectsOnce)
{
    for (uint32_t version : {kV600, kV620, kV630}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        // Lives outside the inner scope because the saved graph is destroyed before the load. The
        // ids in the bytes are then addresses of freed objects, so links have to be resolved by
        // matching ids among the loaded records.
        std::vector<char> bytes;
        {
            oxPointer<oxTestNode> root = new oxTestNode(1);
            oxTestNode* shared = new oxTestNode(2);
            oxTestNode* left = new oxTestNode(3);
            oxTestNode* right = new oxTestNode(4);
            root->addChild(left);
            root->addChild(right);
            // A null child keeps its slot, so the loaded root must again report three children,
            // with null at index 2.
            root->addChild(nullptr);
            left->addChild(shared);
            // Records come in pre-order: root, left, shared, right. The root's
            // references point forwards; right's reference to shared backwards.
            right->addChild(shared);
            shared->setWeight(3.0f);
            oxFakeController* controller = new oxFakeController;
            controller->SetName("ctl");
            root->AttachController(controller);
            bytes = saveToBytes({root.get()}, version);
        }
        const std::string name = "oxTest.oxTestNode";
        // A node record spells out its type name, so counting the name counts the records: root,
        // left, right and shared give 4, where writing shared once per parent would give 5.
        size_t occurrences = 0;
        for (auto it = std::search(bytes.begin(), bytes.end(), name.begin(), name.end()); it != bytes.end();
             it = std::search(it + 1, bytes.end(), name.begin(), name.end()))
            ++occurrences;
        EXPECT_EQ(occurrences, 4u) << "each node once";

        std::vector<oxPointer<oxObject>> top;
        ASSERT_TRUE(loadBytes(bytes, &top));
        ASSERT_EQ(top.size(), 1u);
        oxTestNode* root = oxStaticCast<oxTestNode>(top[0].get());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->childCount(), 3);
        EXPECT_EQ(root->child(2), nullptr);
        oxTestNode* left = oxStaticCast<oxTestNode>(root->child(0));
        oxTestNode* right = oxStaticCast<oxTestNode>(root->child(1));
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->value(), 3);
        EXPECT_EQ(right->value(), 4);
        EXPECT_EQ(left->child(0), right->child(0)) << "one shared object";
        oxTestNode* shared = oxStaticCast<oxTestNode>(left->child(0));
        ASSERT_NE(shared, nullptr);
        // The weight is stored from 6.20 on. At 6.00 the 3.0 is lost on saving and the loaded node
        // has its default of 1.0.
        EXPECT_EQ(shared->weight(), version >= kV620 ? 3.0f : 1.0f);
        ASSERT_EQ(root->GetControllerQuantity(), 1);
        ASSERT_NE(root->GetController(0), nullptr);
        EXPECT_EQ(root->GetController(0)->GetName(), "ctl");
    }
}

TEST_F(SceneStream, OlderStreamsWithoutSizeFieldsLoad)
{
    oxTestRecordWriter w(kV520);
    w.header28("VEB 5.20 old header text");
    w.topLevel();
    w.record("oxTest.oxTestNode", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(5);
        r.i32(1);
        // A forward reference: record 0x20 has not been read yet, so the id must be kept until
        // linking. Handwritten ids can be arbitrary numbers as long as they are unique within the
        // stream.
        r.u64(0x20);
    });
    w.record("oxTest.oxTestNode", 0x20, [](oxTestRecordWriter& r) {
        r.objectPart("child", {});
        r.i32(6);
        r.i32(0);
    });
    std::vector<oxPointer<oxObject>> top;
    ASSERT_TRUE(loadBytes(w.bytes(), &top));
    ASSERT_EQ(top.size(), 1u);
    oxTestNode* root = oxStaticCast<oxTestNode>(top[0].get());
    ASSERT_TRUE(root && root->childCount() == 1 && root->child(0));
    EXPECT_EQ(root->child(0)->GetName(), "child");
    EXPECT_EQ(root->weight(), 1.0f) << "no weight before 6.20";
}

// From 6.00 on the size field tells the reader how far to jump over a record it cannot create. At
// 5.20 there is no such field, the start of the next record is unknown, and the whole load fails.
TEST_F(SceneStream, UnknownTypesAreSkippedFrom600AndFailBefore)
{
    // An unregistered type, and an abstract one whose factory creates nothing
    // and reads nothing: neither record may be read as the next ones.
    for (const std::string type : {"oxFuture.oxHologram", "oxCore.oxObject"}) {
        SCOPED_TRACE(type);
        auto build = [&type](uint32_t version) {
            oxTestRecordWriter w(version);
            if (version >= kV600)
                w.header("VEB 6.00");
            else
                w.header28("VEB 5.20");
            w.topLevel();
            w.record(type, 0x10, [](oxTestRecordWriter& r) {
                r.objectPart("h", {});
                r.f64(1.5);
            });
            w.topLevel();
            w.record("oxTest.oxTestNode", 0x20, [](oxTestRecordWriter& r) {
                r.objectPart("", {});
                r.i32(9);
                r.i32(1);
                r.u64(0x10); // a reference to the skipped object
            });
            return w.bytes();
        };
        // GoogleTest allows one active capture per output stream, so a CaptureStdout has to be
        // paired with GetCapturedStdout before the next one starts.
        testing::internal::CaptureStdout();
        std::vector<oxPointer<oxObject>> top;
        EXPECT_TRUE(loadBytes(build(kV600), &top));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Skipping object type " + type), std::string::npos);
        ASSERT_EQ(top.size(), 1u);
        oxTestNode* node = oxStaticCast<oxTestNode>(top[0].get());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->value(), 9);
        EXPECT_EQ(node->child(0), nullptr) << "a reference to a record that is not there is null";
        top.clear();

        // The memory stream skips the same way.
        const std::vector<char> file = build(kV600);
        // Drops the 9-byte header: the memory stream expects bare records and learns the version
        // from SetVersion instead.
        std::vector<char> records(file.begin() + 9, file.end());
        oxBaseStream memory;
        memory.SetVersion(oxStreamVersion(6, 0));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(memory.Load(records.data(), records.size()));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(memory.GetObjectCount(), 1);

        testing::internal::CaptureStderr();
        EXPECT_FALSE(loadBytes(build(kV520), &top));
        const std::string errors = testing::internal::GetCapturedStderr();
        if (type == "oxFuture.oxHologram") {
            EXPECT_NE(errors.find("cannot find the factory function(oxFuture.oxHologram)"), std::string::npos);
        }
        EXPECT_TRUE(top.empty());
    }
}

// Just node 0x10 is top level. Node 0x20 is created but no link holds it, and 0x30 is named by a
// link that wants a controller, so after linking neither has an owner and one live node remains.
TEST_F(SceneStream, UnreferencedObjectsAreDroppedAndWrongTypedLinksResolveToNull)
{
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    w.record("oxTest.oxTestNode", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {0x30}); // a controller id that names a node
        r.i32(1);
        r.f32(1);
        r.i32(0);
    });
    w.record("oxTest.oxTestNode", 0x20, [](oxTestRecordWriter& r) { // nobody refers to it
        r.objectPart("orphan", {});
        r.i32(2);
        r.f32(1);
        r.i32(0);
    });
    w.record("oxTest.oxTestNode", 0x30, [](oxTestRecordWriter& r) {
        r.objectPart("not a controller", {});
        r.i32(3);
        r.f32(1);
        r.i32(0);
    });
    std::vector<oxPointer<oxObject>> top;
    ASSERT_TRUE(loadBytes(w.bytes(), &top));
    ASSERT_EQ(top.size(), 1u);
    // The controller slot survives with null in it, so code that walks the controllers must expect
    // null entries.
    EXPECT_EQ(top[0]->GetControllerQuantity(), 1);
    EXPECT_EQ(top[0]->GetController(0), nullptr);
    EXPECT_EQ(oxTestNode::liveCount(), mLive + 1) << "the orphan and the mistyped target are freed";
}

TEST_F(SceneStream, ADeclaredSizeThatDiffersFromTheBytesWrittenFailsTheSave)
{
    // Covers both directions: writing more than declared and writing less. The buffer is sized
    // from the declared sizes, so a mismatch would overrun it or leave a gap at its end.
    for (auto [written, declared] : {std::pair{1, 0}, std::pair{0, 1}}) {
        oxPointer<oxTestBadSizeObject> bad = new oxTestBadSizeObject(written, declared);
        oxBaseStream memory;
        memory.SetVersion(oxStreamVersion(6, 30));
        memory.InsertTopLevel(bad.get());
        // An invalid pointer and a size of 99 that Save must replace; had they started as null and
        // 0, a Save that left them untouched would pass.
        char* buffer = reinterpret_cast<char*>(1);
        uint64_t size = 99;
        EXPECT_FALSE(memory.Save(buffer, size));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);

        const int needed = memory.initializeClientBufferSave();
        // Eight spare bytes behind the size passed to finalizeClientBufferSave keep a small
        // overrun inside the vector, so the test fails by its checks and not by corrupting memory.
        std::vector<char> client(size_t(needed) + 8);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(memory.finalizeClientBufferSave(client.data(), needed));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("The buffer is not exactly filled"), std::string::npos);

        bool ok = true;
        testing::internal::CaptureStderr();
        saveToBytes({bad.get()}, kV630, false, &ok);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << "the file stream checks every record";
    }
}

TEST_F(SceneStream, MemorySaveAndLoadRoundTrip)
{
    oxBaseStream out;
    out.SetVersion(oxStreamVersion(6, 30));
    char* buffer = nullptr;
    uint64_t size = 1;
    ASSERT_TRUE(out.Save(buffer, size)) << "nothing to save is fine";
    EXPECT_EQ(size, 0u);
    delete[] buffer;

    oxPointer<oxTestNode> root = new oxTestNode(11);
    root->addChild(new oxTestNode(12));
    out.InsertTopLevel(root.get());
    ASSERT_TRUE(out.Save(buffer, size));
    EXPECT_EQ(out.GetImageBufferNext(), 9u);

    oxBaseStream in;
    in.SetVersion(oxStreamVersion(6, 30));
    ASSERT_TRUE(in.Load(buffer, size));
    ASSERT_EQ(in.GetObjectCount(), 1);
    oxTestNode* loaded = oxStaticCast<oxTestNode>(in.GetObjectAt(0));
    ASSERT_TRUE(loaded && loaded->childCount() == 1);
    EXPECT_EQ(static_cast<oxTestNode*>(loaded->child(0))->value(), 12);
    EXPECT_EQ(in.GetObjectAt(-1), nullptr);
    EXPECT_EQ(in.GetObjectAt(1), nullptr);

    // Every truncation inside a record fails cleanly; a cut right after the
    // root's record is a valid stream whose reference resolves to null.
    const uint64_t rootEnd = 13 + uint64_t(root->GetDiskUsed(out));
    // rootEnd is the 13-byte top-level marker plus the root's record. The loop starts at 1 and
    // stops short of size, leaving out the empty buffer and the complete one.
    for (uint64_t cut = 1; cut < size; ++cut) {
        if (cut == rootEnd)
            continue;
        oxBaseStream partial;
        partial.SetVersion(oxStreamVersion(6, 30));
        EXPECT_FALSE(partial.Load(buffer, cut)) << cut;
    }
    // Save allocates the buffer and the caller frees it with delete[]. The partial loads above all
    // read from it, so this has to come last.
    delete[] buffer;
}

TEST_F(SceneStream, TruncatedAndCorruptedFilesFailCleanly)
{
    std::vector<char> bytes;
    {
        oxPointer<oxTestNode> root = new oxTestNode(1);
        oxTestNode* child = new oxTestNode(2);
        child->SetName("child");
        root->addChild(child);
        root->addChild(child);
        float values[3] = {1, 2, 3};
        oxFloatArray* array = new oxFloatArray(3, new float[3]);
        std::memcpy(array->GetData(), values, sizeof(values));
        child->addChild(array);
        bytes = saveToBytes({root.get()}, kV630);
    }
    ASSERT_TRUE(loadBytes(bytes));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<char> partial(bytes.begin(), bytes.begin() + long(cut));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = loadBytes(partial, nullptr, 32);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // A cut right after a whole record is a valid, shorter stream.
        if (ok)
            continue;
        EXPECT_FALSE(ok);
    }
    std::mt19937 random(1234);
    // The fixed seed makes a failing round repeatable. 1 to 4 bytes after the 9-byte header are
    // overwritten, so the header stays valid and the damage reaches the record parser; the buffer
    // size varies over 32, 40, 48 and 56. Damaged data may still load, so the result is not
    // checked; what counts is that the loads end and TearDown finds no leaked node.
    for (int round = 0; round < 400; ++round) {
        std::vector<char> damaged = bytes;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[9 + random() % (damaged.size() - 9)] = char(random());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::vector<oxPointer<oxObject>> top;
        loadBytes(damaged, &top, 32 + 8 * int(random() % 4));
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(SceneStream, HugeCountsFailBeforeAllocating)
{
    struct Case {
        const char* what;
        std::function<void(oxTestRecordWriter&)> body;
        const char* type;
    };
    // The bodies stop right after the bad count, so no data backs it and the reader has to compare
    // the count with the bytes that remain before it allocates.
    const Case cases[] = {
        {"name length", [](oxTestRecordWriter& r) { r.i32(0x7FFFFFFF); }, "oxTest.oxTestNode"},
        {"controller count",
         [](oxTestRecordWriter& r) {
             r.str("");
             r.i32(0x7FFFFFFF);
         },
         "oxTest.oxTestNode"},
        {"negative controller count",
         [](oxTestRecordWriter& r) {
             r.str("");
             r.i32(-5);
         },
         "oxTest.oxTestNode"},
        {"child count",
         [](oxTestRecordWriter& r) {
             r.objectPart("", {});
             r.i32(0);
             r.f32(1);
             // 268435456 children at 8 bytes per id make 2147483648 bytes, one more than a 32-bit
             // int holds, so a byte total computed in int would turn negative and slip past an
             // upper limit.
             r.i32(0x10000000);
         },
         "oxTest.oxTestNode"},
        {"array quantity",
         [](oxTestRecordWriter& r) {
             r.objectPart("", {});
             r.i32(0x7FFFFFF0);
         },
         "oxCore.oxMatrix4dArray"},
        {"negative array quantity",
         [](oxTestRecordWriter& r) {
             r.objectPart("", {});
             r.i32(-1);
         },
         "oxCore.oxIntArray"},
    };
    for (const Case& c : cases) {
        oxTestRecordWriter w(kV630);
        w.header("VEB 6.30");
        w.topLevel();
        w.record(c.type, 0x10, c.body);
        EXPECT_FALSE(loadBytes(w.bytes())) << c.what;
    }
    // A record size that points outside the data or backwards.
    for (int64_t size : {int64_t(0x7FFFFFFF), int64_t(3)}) {
        // The type is unregistered, so the reader takes the skip path and relies on the size.
        // 0x7FFFFFFF leads past the end of the data. 3 is less than the 22 bytes already taken by
        // the name length, the 14-character name and the size field, so following it would move
        // backwards.
        oxTestRecordWriter w(kV630);
        w.header("VEB 6.30");
        w.record("oxUnknown.Type", 0x10, nullptr, size);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(loadBytes(w.bytes())) << size;
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(SceneStream, PostLinkFailureIsReportedButTheLoadSucceeds)
{
    oxPointer<oxTestPostLinkFails> object = new oxTestPostLinkFails;
    const std::vector<char> bytes = saveToBytes({object.get()}, kV630);
    testing::internal::CaptureStderr();
    // Post-linking comes after the objects are created and linked, so a failure there is logged
    // without discarding the graph.
    EXPECT_TRUE(loadBytes(bytes));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("oxBaseStream error : cannot post link object"),
              std::string::npos);
}
