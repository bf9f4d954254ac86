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
    void SetUp() override { mLive = oxTestNode::liveCount(); }
    void TearDown() override { EXPECT_EQ(oxTestNode::liveCount(), mLive) << "objects outlive the load's results"; }

    // A node record: value and the link ids of its children.
    static void node(oxTestRecordWriter& w, uint64_t id, int value, const std::vector<uint64_t>& children,
                     const std::vector<uint64_t>& controllers = {})
    {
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
    w.record("oxTest.oxFakeController", 0x30, [](oxTestRecordWriter& r) { r.objectPart("c1", {0x40}); });
    w.record("oxTest.oxFakeController", 0x40, [](oxTestRecordWriter& r) { r.objectPart("c2", {0x30}); });
    auto top = load(w);
    ASSERT_EQ(top.size(), 1u);
    oxController* c1 = top[0]->GetController(0);
    ASSERT_NE(c1, nullptr);
    oxController* c2 = c1->GetController(0);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->GetController(0), nullptr);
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
        EXPECT_EQ(a->child(0)->GetReferences(), 2);
        const oxTestObserver* observer = oxStaticCast<oxTestObserver>(a->child(2));
        ASSERT_NE(observer, nullptr);
        EXPECT_EQ(observer->watched(), a);
        EXPECT_EQ(a->GetReferences(), 1);
    }
    EXPECT_EQ(mLog.count("own owner"), 0);
}
