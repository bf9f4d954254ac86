/*
 * Loads streams whose links form circles, share objects or nest very deeply, and checks that what
 * remains can be freed. Objects are reference counted, so a circle of owning links would never
 * reach zero; the loader is expected to leave the closing link null and log one warning per load.
 * The records are written by hand with chosen ids, since a link is just the id of another record.
 * The fixture compares the number of live test nodes before and after each test, so a leak fails
 * the test even if its own checks pass.
 */
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV630;

// A hostile file must not leave objects that keep each other alive once the
// caller lets go of everything: the node counter comes back to where it was.
class OwningCycles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestFactories(); }
    // The count is taken as a baseline and not assumed to be zero, so nodes left over from
    // elsewhere do not disturb the comparison. TearDown runs after the locals of the test body
    // have gone.
    void SetUp() override { mLive = oxTestNode::liveCount(); }
    void TearDown() override { EXPECT_EQ(oxTestNode::liveCount(), mLive) << "objects outlive the load's results"; }

    // A node record: value and the link ids of its children.
    static void node(oxTestRecordWriter& w, uint64_t id, int value, const std::vector<uint64_t>& children,
                     const std::vector<uint64_t>& controllers = {})
    {
        // The order of the fields is the record's layout: object part with the controller links,
        // value, a float, the number of children, then their ids. An id may name a record that
        // comes later, or the node itself.
        w.record("oxTest.oxTestNode", id, [&](oxTestRecordWriter& r) {
            r.objectPart("", controllers);
            r.i32(value);
            r.f32(1.0f);
            r.i32(int32_t(children.size()));
            for (uint64_t child : children)
                r.u64(child);
        });
    }

    std::vector<oxPointer<oxObject>> load(const oxTestRecordWriter& w)
    {
        // References are taken while the stream still holds its objects. When the stream goes at
        // the end of the function, the returned vector is the remaining holder of the top objects,
        // which the tests rely on when they expect a count of exactly 1.
        std::vector<oxPointer<oxObject>> top;
        oxFileStream stream(64);
        oxTestMemoryDevice device(w.bytes());
        EXPECT_TRUE(stream.Load(device, "cycles.veb"));
        for (int i = 0; i < stream.GetObjectCount(); ++i)
            top.emplace_back(oxStaticCast<oxObject>(stream.GetObjectAt(i)));
        return top;
    }

    static oxTestNode* asNode(oxObject* object) { return oxStaticCast<oxTestNode>(object); }

    oxTestLogCapture mLog;
    int mLive = 0;
};

} // namespace

TEST_F(OwningCycles, ANodeListedAsItsOwnChildIsRefused)
{
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    // The node lists itself twice. Both slots stay in place as null, so the child count remains 2,
    // and the two refusals share one log entry.
    node(w, 0x10, 1, {0x10, 0x10});
    {
        auto top = load(w);
        ASSERT_EQ(top.size(), 1u);
        oxTestNode* root = asNode(top[0]);
        ASSERT_EQ(root->childCount(), 2);
        EXPECT_EQ(root->child(0), nullptr);
        EXPECT_EQ(root->child(1), nullptr);
        EXPECT_EQ(root->GetReferences(), 1);
    }
    ASSERT_EQ(mLog.count("own owner"), 1);
    EXPECT_EQ(mLog.records()[0].type, oxLogType::WARNING);

    // The memory load resolves links the same way.
    oxTestRecordWriter m(kV630);
    // A memory stream has no header text, so none is written and the version is set on the stream
    // before loading.
    m.topLevel();
    node(m, 0x10, 1, {0x10});
    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion::fromPacked(kV630));
    std::vector<char> bytes = m.bytes();
    ASSERT_TRUE(memory.Load(bytes.data(), bytes.size()));
    ASSERT_EQ(memory.GetObjectCount(), 1);
    EXPECT_EQ(asNode(oxStaticCast<oxObject>(memory.GetObjectAt(0)))->child(0), nullptr);
    memory.RemoveAllToLevel();
}

TEST_F(OwningCycles, TheReferenceThatClosesACycleIsLeftNull)
{
    // A -> B -> C -> A, and B -> A: both references back to A close a cycle.
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    node(w, 0xA0, 1, {0xB0});
    // Reading from A down, the links to B and C are new and stay. The links from B and C to A lead
    // back to a node that already owns them, so those two become null.
    node(w, 0xB0, 2, {0xC0, 0xA0});
    node(w, 0xC0, 3, {0xA0});
    {
        auto top = load(w);
        ASSERT_EQ(top.size(), 1u);
        oxTestNode* a = asNode(top[0]);
        oxTestNode* b = asNode(a->child(0));
        ASSERT_NE(b, nullptr);
        oxTestNode* c = asNode(b->child(0));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(b->child(1), nullptr);
        EXPECT_EQ(c->child(0), nullptr);
        // Cutting links does not drop nodes: the three still exist, held through A by the one
        // pointer in the vector.
        EXPECT_EQ(oxTestNode::liveCount(), mLive + 3);
    }
    EXPECT_EQ(mLog.count("own owner"), 1) << "one record for the load";
}

TEST_F(OwningCycles, ControllersCannotOwnEachOtherInACircle)
{
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    node(w, 0x10, 1, {}, {0x30});
    // The node owns c1, c1 owns c2, and c2 asks for c1 again. Controllers are owned through the
    // object part, so this circle has no child link in it and must still be found.
    w.record("oxTest.oxFakeController", 0x30, [](oxTestRecordWriter& r) { r.objectPart("c1", {0x40}); });
    w.record("oxTest.oxFakeController", 0x40, [](oxTestRecordWriter& r) { r.objectPart("c2", {0x30}); });
    auto top = load(w);
    ASSERT_EQ(top.size(), 1u);
    oxController* c1 = top[0]->GetController(0);
    ASSERT_NE(c1, nullptr);
    oxController* c2 = c1->GetController(0);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->GetController(0), nullptr);
    // A reference left from c2 would make this 2, and c1 would then outlive the node.
    EXPECT_EQ(c1->GetReferences(), 1) << "held by the node alone";
    EXPECT_EQ(mLog.count("own owner"), 1);
}

TEST_F(OwningCycles, SharedObjectsAndWeakBackReferencesStay)
{
    // A -> B, A -> C -> B (B shared, no cycle); an observer under A watches
    // A without holding it.
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    // B is reachable by two paths, directly and through C. A check that refused any object seen
    // twice would break this scene; only a way back to an owner counts as a cycle.
    node(w, 0xA0, 1, {0xB0, 0xC0, 0xD0});
    node(w, 0xB0, 2, {});
    node(w, 0xC0, 3, {0xB0});
    w.record("oxTest.oxTestObserver", 0xD0, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u64(0xA0);
    });
    {
        auto top = load(w);
        ASSERT_EQ(top.size(), 1u);
        oxTestNode* a = asNode(top[0]);
        ASSERT_EQ(a->childCount(), 3);
        ASSERT_NE(a->child(0), nullptr);
        EXPECT_EQ(asNode(a->child(1))->child(0), a->child(0));
        // One reference comes from A and one from C; the top vector holds A alone.
        EXPECT_EQ(a->child(0)->GetReferences(), 2);
        const oxTestObserver* observer = oxStaticCast<oxTestObserver>(a->child(2));
        ASSERT_NE(observer, nullptr);
        EXPECT_EQ(observer->watched(), a);
        // The observer points at A, yet A's count stays at 1. Were that link an owning one, it
        // would close a circle from A through the observer.
        EXPECT_EQ(a->GetReferences(), 1);
    }
    EXPECT_EQ(mLog.count("own owner"), 0);
}

// Every walk of a loaded scene that recurses (dirty marks, culling, saving,
// freeing) is bounded by the nesting a load takes: one level more and the
// whole stream is refused before anything is linked, from the file and from
// memory alike, and everything it made is freed. The nesting is measured
// whole whatever order the records come in.
TEST_F(OwningCycles, StreamsNestingPastTheBoundAreRefusedWhole)
{
    const int bound = int(oxBaseStream::kMaxNesting);
    // Writes the nodes of a chain in a chosen order, with ids that rise with depth. With depth 5
    // the list starts as 2, 3, 4; then 0 and 1 go either to the front, giving 0, 1, 2, 3, 4, or to
    // the end, giving 2, 3, 4, 0, 1.
    auto chain = [](int depth, bool lowerHalfFirst) {
        oxTestRecordWriter w(kV630);
        w.header("VEB 6.30");
        std::vector<int> order;
        for (int i = depth / 2; i < depth; ++i)
            order.push_back(i);
        for (int i = 0; i < depth / 2; ++i)
            order.insert(lowerHalfFirst ? order.end() : order.begin() + i, i);
        for (int i : order) {
            // The top-level mark belongs directly before the root's record, wherever the root
            // falls in the order.
            if (i == 0)
                w.topLevel();
            // The last node has no children; a link to the next id would name a record that does
            // not exist.
            const std::vector<uint64_t> children =
                i + 1 < depth ? std::vector<uint64_t>{0x1000 + uint64_t(i) + 1} : std::vector<uint64_t>{};
            node(w, 0x1000 + uint64_t(i), i, children);
        }
        return w;
    };
    struct Row {
        const char* name;
        oxTestRecordWriter stream;
        bool loads;
    };
    // The last row puts the deeper half before the root, so a depth counted along the order of the
    // records would see two shorter chains and let the stream pass.
    const Row rows[] = {
        {"a chain as deep as the bound", chain(bound, false), true},
        {"one level more", chain(bound + 1, false), false},
        {"one level more, the lower half first", chain(bound + 1, true), false},
    };
    for (const Row& row : rows) {
        // Clearing the log here makes the count at the end of the loop belong to this row alone.
        mLog.clear();
        {
            oxFileStream stream(64);
            oxTestMemoryDevice device(row.stream.bytes());
            EXPECT_EQ(stream.Load(device, "deep.veb"), row.loads) << "case " << row.name;
            if (row.loads) {
                ASSERT_EQ(stream.GetObjectCount(), 1) << "case " << row.name;
                int depth = 0;
                for (oxObject* at = oxStaticCast<oxObject>(stream.GetObjectAt(0)); at;
                     at = asNode(at)->childCount() ? asNode(at)->child(0) : nullptr)
                    ++depth;
                EXPECT_EQ(depth, bound) << "case " << row.name;
            }
            // The stream lets go of its objects inside this block, so that the live count below
            // sees just what was leaked.
            stream.RemoveAllToLevel();
        }
        {
            oxBaseStream memory;
            memory.SetVersion(oxStreamVersion::fromPacked(kV630));
            // The memory load takes the same records without the file header, so the first 9 bytes
            // are left out.
            std::vector<char> bytes(row.stream.bytes().begin() + 9, row.stream.bytes().end());
            EXPECT_EQ(memory.Load(bytes.data(), bytes.size()), row.loads) << "case " << row.name;
            memory.RemoveAllToLevel();
        }
        EXPECT_EQ(oxTestNode::liveCount(), mLive) << "case " << row.name;
        // A refused row logs its reason once for the file and once for the memory load, which
        // makes 2.
        EXPECT_EQ(mLog.count("levels deep, more than 4096; nothing loaded"), row.loads ? 0 : 2)
            << "case " << row.name;
    }
}
