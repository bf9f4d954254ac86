// Saving buffers and images whose data the resource controller has released:
// the data comes back from the recorded source for the save, and a source
// that cannot be read fails the save instead of writing zeros.
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ox;
using namespace ox::test;

namespace {

// Fills each four-byte word with its own value: 1.0, 1.5, 2.0 and so on. No word is zero and no
// two are alike, so a copy written as zeros, or shifted by a word, cannot equal the original.
oxPointer<oxObject> controlledSaveVertices()
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> buffer = new oxVertexBuffer(layout, 5);
    const int words = buffer->GetChannelQuantityByte() / 4;
    for (int w = 0; w < words; ++w) {
        const float value = 1.0f + 0.5f * float(w);
        std::memcpy(buffer->getDataByte() + 4 * w, &value, 4);
    }
    return buffer.get();
}

// Gives the nine indices 1, 4, 7 up to 25, none of them zero, for the same reason.
oxPointer<oxObject> controlledSaveIndices()
{
    oxPointer<oxIndexBuffer> buffer = new oxIndexBuffer(9, oxIndexBuffer::IBT_32);
    for (int i = 0; i < 9; ++i)
        (*buffer)[i] = 3 * i + 1;
    return buffer.get();
}

// Runs the bytes up from 10 in steps of 7. A 3 by 2 image at four bytes a pixel has 24 of them, so
// the last is 10 + 7 * 23 = 171 and the cast to unsigned char loses nothing.
oxPointer<oxObject> controlledSaveImage()
{
    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGBA8888, 3, 2, nullptr, "controlled");
    image->AllocateData();
    for (uint32_t i = 0; i < image->byteSize(); ++i)
        image->GetData()[i] = static_cast<unsigned char>(10 + 7 * i);
    return image.get();
}

// Casts across to the resource side of the object and gives null if it has none. The result owns
// nothing, so the caller must keep its oxPointer for as long as it uses the resource.
oxDynamicLoadingResource* controlledSaveResource(const oxPointer<oxObject>& object)
{
    return dynamic_cast<oxDynamicLoadingResource*>(object.get());
}

} // namespace

class ControlledResourceSaves : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override
    {
        // Load policies are static state; left in place they could reach the next test.
        oxDynamicLoadingResource::ClearLoadingPolicies();
        terminateOxSceneGraph();
    }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

TEST_F(ControlledResourceSaves, ReleasedDataIsReadBackFromItsSourceOrTheSaveFails)
{
    struct Row {
        const char* name;
        std::function<oxPointer<oxObject>()> make;
        const oxRtti& type;
    };
    const Row rows[] = {
        {"vertex buffer", controlledSaveVertices, oxVertexBuffer::TYPE},
        {"index buffer", controlledSaveIndices, oxIndexBuffer::TYPE},
        {"image", controlledSaveImage, oxImage::TYPE},
    };
    for (const Row& row : rows) {
        const oxPointer<oxObject> original = row.make();
        const std::string source = dir.file(std::string(row.name) + " source.veb");
        ASSERT_TRUE(saveStreamFile(source, {original.get()}, kV630)) << "case " << row.name;

        // Loaded without its data, then handed to the controller, which
        // keeps it out of memory.
        oxDynamicLoadingResource::SetLoadPolicy(row.type, false);
        std::vector<oxPointer<oxObject>> objects = loadStreamFile(source);
        oxDynamicLoadingResource::ClearLoadingPolicies();
        ASSERT_EQ(objects.size(), 1u) << "case " << row.name;
        // Holds a reference of its own, because objects is assigned again below while resource
        // still points into this object.
        const oxPointer<oxObject> released = objects[0];
        oxDynamicLoadingResource* resource = controlledSaveResource(released);
        ASSERT_NE(resource, nullptr) << "case " << row.name;
        ASSERT_FALSE(resource->isCPUResident()) << "case " << row.name;
        resource->setResourceState(oxDynamicLoadingResource::DRS_CONTROLLED);

        const std::string copy = dir.file(std::string(row.name) + " copy.veb");
        EXPECT_TRUE(saveStreamFile(copy, {released.get()}, kV630)) << "case " << row.name;
        EXPECT_FALSE(resource->isCPUResident()) << "case " << row.name << ": the controller's data was loaded";
        // A successful save makes the file just written the recorded source. That is why removing
        // copy further down is enough to lose the data, although source still exists.
        EXPECT_EQ(resource->getResourceFilePath(), copy) << "case " << row.name;
        bool ok = false;
        // The policies are cleared by now, so this load brings the data into memory for the
        // comparison. The size is tested before objects[0], so an empty result fails the check
        // instead of being indexed.
        objects = loadStreamFile(copy, &ok);
        EXPECT_TRUE(ok && objects.size() == 1 && objects[0]->Equals(original.get()))
            << "case " << row.name << ": the copy lost the data";

        // With its source gone the data cannot come back: the save fails,
        // it never answers true with zeros.
        ASSERT_EQ(std::remove(copy.c_str()), 0);
        // The log runs on across the rows, so the message is counted as a difference and each row
        // must add exactly one.
        const int before = log.count("could not be read back");
        EXPECT_FALSE(saveStreamFile(dir.file(std::string(row.name) + " lost.veb"), {released.get()}, kV630))
            << "case " << row.name;
        EXPECT_EQ(log.count("could not be read back"), before + 1) << "case " << row.name;
        // A failed save must not move the recorded path to the lost file.
        EXPECT_EQ(resource->getResourceFilePath(), copy) << "case " << row.name;
    }
}
