#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ox;
using ox::test::kV630;
using ox::test::oxTestRecordWriter;

namespace {

constexpr uint32_t kInstanceV618 = 0x60012;
constexpr uint32_t kInstanceV619 = 0x60013;

} // namespace

TEST(InstanceMetaDataCounts, DefinitionsCountTheirInstances)
{
    oxPointer<oxInstanceMetaData> lone = new oxInstanceMetaData;
    ASSERT_NE(lone->getInstanceDefId(), nullptr);
    EXPECT_EQ(lone->getInstanceDefId()->getInstanceCount(), 1u);
    EXPECT_EQ(lone->GetMetadataType(), 4);

    oxPointer<oxInstanceDefId> a = new oxInstanceDefId;
    oxPointer<oxInstanceDefId> b = new oxInstanceDefId;
    EXPECT_EQ(a->getInstanceCount(), 0u);
    oxPointer<oxInstanceMetaData> first = new oxInstanceMetaData(a.get());
    oxPointer<oxInstanceMetaData> second = new oxInstanceMetaData(a.get());
    oxPointer<oxInstanceMetaData> third = new oxInstanceMetaData(a.get());
    EXPECT_EQ(a->getInstanceCount(), 3u);
    third = nullptr;
    EXPECT_EQ(a->getInstanceCount(), 2u);
    second->setInstanceDefId(a.get());
    EXPECT_EQ(a->getInstanceCount(), 2u) << "the same definition again changes nothing";
    second->setInstanceDefId(b.get());
    EXPECT_EQ(a->getInstanceCount(), 1u);
    EXPECT_EQ(b->getInstanceCount(), 1u);
    EXPECT_EQ(second->getInstanceDefId(), b.get());

    // Leaving a definition for none gives the instance a new one of its own.
    first->setInstanceDefId(nullptr);
    EXPECT_EQ(a->getInstanceCount(), 0u);
    ASSERT_NE(first->getInstanceDefId(), nullptr);
    EXPECT_NE(first->getInstanceDefId(), a.get());
    EXPECT_EQ(first->getInstanceDefId()->getInstanceCount(), 1u);

    // The implicit definition lives as long as its holder.
    oxPointer<oxInstanceDefId> held = lone->getInstanceDefId();
    lone = nullptr;
    EXPECT_EQ(held->getInstanceCount(), 0u);
    EXPECT_EQ(held->GetReferences(), 1);
}

TEST(InstanceMetaDataCounts, ClonesGetTheirOwnDefinition)
{
    oxPointer<oxInstanceDefId> shared = new oxInstanceDefId;
    oxPointer<oxInstanceMetaData> metadata = new oxInstanceMetaData(shared.get());
    metadata->editMd()["Id"] = int64_t(7);
    oxRttiInterface* created = nullptr;
    ASSERT_TRUE(metadata->Clone(created));
    oxPointer<oxInstanceMetaData> copy = oxStaticCast<oxInstanceMetaData>(created);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getMd().empty());
    EXPECT_NE(copy->getInstanceDefId(), shared.get());
    EXPECT_EQ(copy->getInstanceDefId()->getInstanceCount(), 1u);
    EXPECT_EQ(shared->getInstanceCount(), 1u);
    EXPECT_TRUE(copy->Equals(metadata.get()));

    oxPointer<oxNode> node = new oxNode;
    oxRttiInterface* wrong = node.get();
    EXPECT_FALSE(metadata->Clone(wrong));
}

TEST(InstanceMetaDataStream, SharedDefinitionsSurviveFrom619)
{
    test::ensureSceneTestFactories();
    oxPointer<oxInstanceDefId> definition = new oxInstanceDefId;
    std::vector<oxPointer<oxInstanceMetaData>> instances;
    std::vector<oxRttiInterface*> topLevel;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(new oxInstanceMetaData(definition.get()));
        instances.back()->editMd()["Index"] = int64_t(i);
        topLevel.push_back(instances.back().get());
    }
    for (uint32_t version : {kInstanceV619, kV630}) {
        std::vector<oxPointer<oxObject>> loaded;
        bool saved = false;
        const std::vector<char> bytes = test::saveStream(topLevel, version, &saved);
        ASSERT_TRUE(saved) << std::hex << version;
        ASSERT_TRUE(test::loadStream(bytes, loaded)) << std::hex << version;
        ASSERT_EQ(loaded.size(), 3u);
        oxInstanceDefId* common = nullptr;
        for (int i = 0; i < 3; ++i) {
            oxInstanceMetaData* metadata = oxStaticCast<oxInstanceMetaData>(loaded[size_t(i)].get());
            ASSERT_NE(metadata, nullptr);
            EXPECT_EQ(metadata->getMd().getValue("Index"), oxVariant(int64_t(i)));
            if (!common)
                common = metadata->getInstanceDefId();
            EXPECT_EQ(metadata->getInstanceDefId(), common);
        }
        ASSERT_NE(common, nullptr);
        EXPECT_NE(common, definition.get());
        EXPECT_EQ(common->getInstanceCount(), 3u) << "rebuilt by loading";
    }
    EXPECT_EQ(definition->getInstanceCount(), 3u);

    // On a node, in the current version.
    oxPointer<oxNode> node = new oxNode;
    node->setMetadata(new oxInstanceMetaData(definition.get()));
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(test::saveStream({node.get()}, kV630), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxNode* back = oxStaticCast<oxNode>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    oxInstanceMetaData* found =
        oxStaticCast<oxInstanceMetaData>(back->findMetadata(oxInstanceMetaData::MetadataTypeId));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getInstanceDefId()->getInstanceCount(), 1u);
}

TEST(InstanceMetaDataStream, OlderStreamsCannotCarryIt)
{
    test::ensureSceneTestFactories();
    oxPointer<oxInstanceMetaData> metadata = new oxInstanceMetaData;
    bool saved = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(test::saveStream({metadata.get()}, kInstanceV618, &saved).empty());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved);

    // A 6.18 record as an older writer would have produced it.
    oxTestRecordWriter w(kInstanceV618);
    w.header("VEB 6.18");
    w.topLevel();
    w.record("oxCore.oxInstanceMetaData", 0x10, [](oxTestRecordWriter& r) { r.objectPart("", {}); });
    std::vector<oxPointer<oxObject>> loaded;
    EXPECT_FALSE(test::loadStream(w.bytes(), loaded));
}

TEST(InstanceMetaDataStream, UnresolvedDefinitionLoadsWithItsOwn)
{
    test::ensureSceneTestFactories();
    oxTestRecordWriter w(kInstanceV619);
    w.header("VEB 6.19");
    w.topLevel();
    w.record("oxCore.oxInstanceMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u32(1);
        r.str("k");
        r.i32(3);
        r.str("v");
        r.u64(0x99); // no record has this id
    });
    std::vector<oxPointer<oxObject>> loaded;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(test::loadStream(w.bytes(), loaded));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded.size(), 1u);
    oxInstanceMetaData* metadata = oxStaticCast<oxInstanceMetaData>(loaded[0].get());
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->getMd().getValue("k"), oxVariant("v"));
    ASSERT_NE(metadata->getInstanceDefId(), nullptr);
    EXPECT_EQ(metadata->getInstanceDefId()->getInstanceCount(), 1u);
}
