// Chains of real nodes deeper than a load takes: refused from a file as a
// hostile writer makes it, and never written by a save.
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;

namespace {

class DeepScenes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestFactories(); }

    // A chain built through the library, top down, as an importer does.
    static oxPointer<oxNode> chain(int depth)
    {
        oxPointer<oxNode> root = new oxNode();
        oxNode* at = root.get();
        for (int i = 1; i < depth; ++i) {
            oxPointer<oxNode> child = new oxNode();
            at->attachChild(child.get());
            at = child.get();
        }
        return root;
    }

    static int depthOf(oxSpatial* spatial)
    {
        int depth = 0;
        for (auto* node = oxStaticCast<oxNode>(spatial); node;
             node = node->getNbChildren() ? oxStaticCast<oxNode>(node->getChild(0)) : nullptr)
            ++depth;
        return depth;
    }

    oxTestLogCapture mLog;
};

} // namespace

// 40,000 levels as a hostile file holds them: the load fails with its
// reason instead of leaving a scene whose every walk overflows the stack.
// The same records copied fewer times load as the chain they describe.
TEST_F(DeepScenes, AChainOfNodeRecordsPastTheBoundIsRefused)
{
    bool ok = true;
    const std::vector<oxPointer<oxObject>> shallow = loadStreamBytes(deepNodeChainBytes(1000), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(shallow.size(), 1u);
    EXPECT_EQ(depthOf(oxStaticCast<oxSpatial>(shallow[0].get())), 1000);

    const std::vector<oxPointer<oxObject>> deep = loadStreamBytes(deepNodeChainBytes(40000), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(deep.empty());
    EXPECT_EQ(mLog.count("objects nest 40000 levels deep, more than 4096; nothing loaded"), 1);
}

// A save never writes what a load refuses: past the node levels it takes,
// nothing is saved and the log says why; at the bound the chain saves and
// loads back whole.
TEST_F(DeepScenes, ASaveRefusesNodesNestedPastWhatALoadTakes)
{
    const int bound = int(oxBaseStream::kMaxNodeNesting);
    bool ok = false;
    const oxPointer<oxNode> fits = chain(bound);
    const std::vector<char> bytes = saveStreamBytes({fits.get()}, kV630, &ok);
    ASSERT_TRUE(ok);
    const std::vector<oxPointer<oxObject>> back = loadStreamBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(depthOf(oxStaticCast<oxSpatial>(back[0].get())), bound);
    EXPECT_EQ(mLog.count("nest deeper"), 0);

    const oxPointer<oxNode> tooDeep = chain(bound + 1);
    (void)saveStreamBytes({tooDeep.get()}, kV630, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mLog.count("nodes nest deeper than 4032 levels, more than a load takes; nothing saved"), 1);
    char* buffer = nullptr;
    uint64_t size = 0;
    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion::fromPacked(kV630));
    memory.InsertTopLevel(tooDeep.get());
    EXPECT_FALSE(memory.Save(buffer, size));
    EXPECT_EQ(buffer, nullptr);
    memory.RemoveAllToLevel();
}
