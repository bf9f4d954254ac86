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

// Node records copied as a hostile writer copies them: up to the bound the
// chain loads as they describe it; one level more, or 40,000 levels, and
// the load fails with its reason instead of leaving a scene whose every
// walk overflows the stack.
TEST_F(DeepScenes, AChainOfNodeRecordsPastTheBoundIsRefused)
{
    const int bound = int(oxBaseStream::kMaxNodeNesting);
    bool ok = true;
    const std::vector<oxPointer<oxObject>> fits = loadStreamBytes(deepNodeChainBytes(bound), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(depthOf(oxStaticCast<oxSpatial>(fits[0].get())), bound);

    for (const int depth : {bound + 1, 40000}) {
        mLog.clear();
        const std::vector<oxPointer<oxObject>> deep = loadStreamBytes(deepNodeChainBytes(depth), &ok);
        EXPECT_FALSE(ok) << depth;
        EXPECT_TRUE(deep.empty()) << depth;
        EXPECT_EQ(mLog.count("nodes nest " + std::to_string(depth) + " levels deep, more than 4000; nothing loaded"), 1)
            << depth;
    }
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
    EXPECT_EQ(mLog.count("nodes nest deeper than 4000 levels, more than a load takes; nothing saved"), 1);
    char* buffer = nullptr;
    uint64_t size = 0;
    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion::fromPacked(kV630));
    memory.InsertTopLevel(tooDeep.get());
    EXPECT_FALSE(memory.Save(buffer, size));
    EXPECT_EQ(buffer, nullptr);
    memory.RemoveAllToLevel();
}
