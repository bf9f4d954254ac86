#include "kernel/database/kydInstance.h"
#include "kernel/kydKernel.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestBufferStream.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kyd {
namespace {

class InstancePlaceholder : public test::KernelLibraryTest {};

kydInstance* firstPlaceholder(const std::vector<ox::oxPointer<ox::oxObject>>& objects)
{
    for (const auto& object : objects)
        if (auto* placeholder = ox::oxStaticCast<kydInstance>(object.get()))
            return placeholder;
    return nullptr;
}

TEST_F(InstancePlaceholder, StreamsExactlyItsDiskUsedBytesWithOrWithoutASharedSpatial)
{
    ox::oxPointer<ox::oxNode> shared = new ox::oxNode;
    shared->SetName("shared");
    ox::oxPointer<kydInstance> linked = new kydInstance;
    linked->SetName("linked");
    linked->setInstance(shared.get());
    linked->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
    ox::oxPointer<kydInstance> empty = new kydInstance;

    for (kydInstance* placeholder : {linked.get(), empty.get()}) {
        SCOPED_TRACE(placeholder->GetName());
        std::vector<char> bytes(4096);
        ox::test::oxTestBufferStream stream(bytes, 0x6001E);
        placeholder->Save(stream);
        EXPECT_EQ(int64_t(stream.GetBufferNext()), placeholder->GetDiskUsed(stream));

        bool saved = false, loaded = false;
        const std::vector<char> file = ox::test::saveStreamBytes({placeholder}, 0x6001E, &saved);
        ASSERT_TRUE(saved);
        const auto objects = ox::test::loadStreamBytes(file, &loaded);
        ASSERT_TRUE(loaded);
        kydInstance* back = firstPlaceholder(objects);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetName(), placeholder->GetName());
        EXPECT_TRUE(back->getLocalTransform().Equals(placeholder->getLocalTransform()));
        if (placeholder->getInstance()) {
            ASSERT_NE(back->getInstance(), nullptr);
            EXPECT_EQ(back->getInstance()->GetName(), "shared");
        } else {
            EXPECT_EQ(back->getInstance(), nullptr);
        }
    }
}

TEST_F(InstancePlaceholder, ALinkToAnObjectThatIsNoSpatialLeavesItEmpty)
{
    ox::oxPointer<ox::oxNode> shared = new ox::oxNode;
    ox::oxPointer<kydInstance> placeholder = new kydInstance;
    placeholder->setInstance(shared.get());
    ox::oxPointer<ox::oxSemanticMetaData> other = new ox::oxSemanticMetaData;
    bool saved = false;
    std::vector<char> file = ox::test::saveStreamBytes({placeholder.get(), other.get()}, 0x6001E, &saved);
    ASSERT_TRUE(saved);
    // The placeholder is written first: the first place the shared node's
    // link id appears is its link field. Point it at the metadata instead.
    const uint64_t from = reinterpret_cast<uintptr_t>(shared.get());
    const uint64_t to = reinterpret_cast<uintptr_t>(other.get());
    const char* pattern = reinterpret_cast<const char*>(&from);
    const auto at = std::search(file.begin(), file.end(), pattern, pattern + 8);
    ASSERT_NE(at, file.end());
    std::memcpy(&*at, &to, 8);

    bool loaded = false;
    const auto objects = ox::test::loadStreamBytes(file, &loaded);
    kydInstance* back = firstPlaceholder(objects);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getInstance(), nullptr);
}

TEST_F(InstancePlaceholder, ClonesShareTheSpatialAndEqualityNeedsTheSameOne)
{
    ox::oxPointer<ox::oxNode> shared = new ox::oxNode;
    ox::oxPointer<kydInstance> placeholder = new kydInstance;
    placeholder->SetName("bolt");
    placeholder->setInstance(shared.get());
    const int references = shared->GetReferences();

    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(placeholder->Clone(target));
    ox::oxPointer<kydInstance> copy = ox::oxStaticCast<kydInstance>(target);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getInstance(), shared.get());
    EXPECT_EQ(shared->GetReferences(), references + 1);
    EXPECT_EQ(copy->GetName(), "bolt");
    EXPECT_TRUE(copy->Equals(placeholder.get()));

    copy->setInstance(new ox::oxNode);
    EXPECT_FALSE(copy->Equals(placeholder.get())) << "equal spatial parts, another shared spatial";
    ox::oxRttiInterface* node = shared.get();
    EXPECT_FALSE(placeholder->Clone(node)) << "a target that is no placeholder";
    EXPECT_FALSE(placeholder->Equals(shared.get()));
}

TEST_F(InstancePlaceholder, TakesNoControllers)
{
    ox::oxPointer<kydInstance> placeholder = new kydInstance;
    ox::oxPointer<ox::oxKeyframeController> controller = new ox::oxKeyframeController;
    EXPECT_FALSE(placeholder->AttachController(controller.get()));
    EXPECT_EQ(placeholder->GetControllerQuantity(), 0);
    EXPECT_EQ(placeholder->GetController(0), nullptr);
    EXPECT_FALSE(placeholder->SetController(0, controller.get()));
}

TEST(KernelStartup, OnlyTheLastOfPairedCallsRemovesThePlaceholderFactory)
{
    ox::initializeOxSystem(ox::InitType::SystemFull);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        kydInitializeKernelLibrary();
        kydInitializeKernelLibrary();
        EXPECT_NE(ox::oxRttiInterface::GetFactory("kyd.kydInstance"), nullptr);
        kydTerminateKernelLibrary();
        EXPECT_NE(ox::oxRttiInterface::GetFactory("kyd.kydInstance"), nullptr) << "one client still holds it";
        kydTerminateKernelLibrary();
        EXPECT_EQ(ox::oxRttiInterface::GetFactory("kyd.kydInstance"), nullptr);
    }
    ox::terminateOxSystem();
}

} // namespace
} // namespace kyd
