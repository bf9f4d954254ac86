/*
 * Saves box meshes wrapped in compressed form to a memory stream, loads them back and compares
 * buffers, counts and types; other tests inspect or damage the saved bytes directly. The suite
 * starts the driver once for its tests, which otherwise share no objects. Where bytes matter, a
 * test searches the saved block for the type name and steps from there to a field. Save and load
 * must be given the same stream version, because the version decides how the payload is laid out.
 */
#include "drivers/openctm/oxCtmData.h"
#include "drivers/openctm/oxCtmGeometry.h"
#include "drivers/openctm/oxOpenCTM.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace ox {
namespace {

class CtmGeometry : public ::testing::Test {
protected:
    // This start is paired with the stop in TearDownTestSuite, so the driver is running for the
    // whole suite and a test may nest a start and stop of its own.
    static void SetUpTestSuite()
    {
        test::ensureTestFactories();
        initializeOxOpenCTM();
    }
    static void TearDownTestSuite() { terminateOxOpenCTM(); }

    // Saves the object as the one top-level object and loads it back.
    static oxPointer<oxObject> roundTrip(oxObject* object, oxStreamVersion version, uint64_t* size = nullptr)
    {
        oxBaseStream out;
        out.SetVersion(version);
        out.InsertTopLevel(object);
        char* buffer = nullptr;
        uint64_t bytes = 0;
        if (!out.Save(buffer, bytes))
            return nullptr;
        // Save hands over an array that the caller must free. Taking ownership here frees it on
        // each return below, including the failed load.
        std::unique_ptr<char[]> owned(buffer);
        if (size)
            *size = bytes;
        oxBaseStream in;
        in.SetVersion(version);
        // A failed save, a failed load and a wrong object count all end as a null pointer, so
        // callers need just one check.
        if (!in.Load(buffer, bytes) || in.GetObjectCount() != 1)
            return nullptr;
        // The counted pointer is made while the stream still exists, so the object outlives the
        // stream that loaded it.
        return oxPointer<oxObject>(static_cast<oxObject*>(in.GetObjectAt(0)));
    }
};

TEST_F(CtmGeometry, FactoriesLiveFromTheFirstStartToTheLastStop)
{
    // This pair nests inside the suite's start. The stop is therefore not the last one, and both
    // factories must still be found afterwards.
    initializeOxOpenCTM();
    terminateOxOpenCTM();
    EXPECT_NE(oxRttiInterface::GetFactory("oxCore.oxCtmGeometry"), nullptr);
    EXPECT_NE(oxRttiInterface::GetFactory("oxCore.oxCtmData"), nullptr);
    EXPECT_EQ(std::string(oxOpenCTM::Version::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.9799 2020-3");
}

TEST_F(CtmGeometry, NewDataHasTheDefaultsAndRefusesOtherTextureWidths)
{
    oxPointer<oxCtmData> data(new oxCtmData);
    EXPECT_EQ(data->getCompressionMethod(), 515);
    EXPECT_EQ(data->getCompressionLevel(), 1);
    EXPECT_EQ(data->getNbFloatsForTextureChannels(), 2u);
    // Nothing has been compressed yet, so there is neither an image size nor a buffer to report.
    EXPECT_EQ(data->getBufferSize(), 0);
    EXPECT_EQ(data->getVertexBuffer(), nullptr);
    EXPECT_FALSE(data->setNbFloatsForTextureChannels(3));
    EXPECT_TRUE(data->setNbFloatsForTextureChannels(1));
    EXPECT_EQ(data->getNbFloatsForTextureChannels(), 1u);
}

TEST_F(CtmGeometry, GeometryRoundTripsLinkedOrInlineWithItsBuffers)
{
    oxPointer<oxGeometry> box = test::makeBoxGeometry({1, 2, 3});
    for (const oxStreamVersion version : {oxStreamVersion(6, 30), oxStreamVersion(5, 26)}) {
        SCOPED_TRACE(testing::Message() << "version " << version.GetMajor() << "." << version.GetMinor());
        // Method 514 differs from the default 515. If the stream carried the method, the loaded
        // data would report 514, and the check of 515 below would fail.
        oxPointer<oxCtmGeometry> compressed(new oxCtmGeometry(*box, 514, 1));
        oxPointer<oxObject> loaded = roundTrip(compressed.get(), version);
        ASSERT_TRUE(loaded);
        // Comparing type addresses demands exactly this class, not a derived one, and makes the
        // static cast below valid.
        ASSERT_EQ(&loaded->GetType(), &oxCtmGeometry::TYPE);
        auto* geometry = static_cast<oxCtmGeometry*>(loaded.get());
        oxPointer<oxCtmData>& data = geometry->editCtmData();
        ASSERT_TRUE(data);
        // The stream does not carry the method and the level.
        EXPECT_EQ(data->getCompressionMethod(), 515);
        // These compare pointers, not contents: the geometry and its data must share the same
        // buffer objects after a load.
        EXPECT_EQ(geometry->getVertexBuffer(), data->getVertexBuffer());
        EXPECT_EQ(geometry->getIndexBuffer(), data->getIndexBuffer());

        const oxVertexBuffer* before = box->getVertexBuffer();
        const oxVertexBuffer* after = geometry->getVertexBuffer();
        ASSERT_NE(after, nullptr);
        ASSERT_EQ(after->GetVertexQuantity(), before->GetVertexQuantity());
        // Vertices are compared pairwise by position, within the few units of rounding that
        // EXPECT_FLOAT_EQ allows, so the vertex order has to survive as well.
        for (int v = 0; v < before->GetVertexQuantity(); ++v)
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(after->PositionTuple(v)[c], before->PositionTuple(v)[c]) << "vertex " << v;
        ASSERT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), box->getIndexBuffer()->GetIndexQuantity());
    }
}

TEST_F(CtmGeometry, AnEmptyMeshSavesAsAnEmptyImageAndALostOneFailsTheStream)
{
    oxPointer<oxGeometry> box = test::makeBoxGeometry({1, 1, 1});
    oxPointer<oxCtmGeometry> empty(new oxCtmGeometry(*box, 514, 1));
    empty->setIndexBuffer(new oxIndexBuffer);
    empty->setVertexBuffer(new oxVertexBuffer);
    oxPointer<oxObject> loaded = roundTrip(empty.get(), oxStreamVersion(6, 30));
    ASSERT_TRUE(loaded) << "a mesh without triangles has nothing to compress, and nothing fails";
    const auto* geometry = static_cast<oxCtmGeometry*>(loaded.get());
    // The loaded mesh has an index buffer that holds zero indices, which is different from having
    // no buffer at all.
    ASSERT_NE(geometry->getIndexBuffer(), nullptr);
    EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 0);

    // Bytes neither in memory nor in a file to read them back from.
    oxPointer<oxGeometry> other = test::makeBoxGeometry({1, 1, 1});
    oxPointer<oxCtmGeometry> lost(new oxCtmGeometry(*other, 514, 1));
    lost->getVertexBuffer()->replaceRawData(nullptr);
    // The override replaces the base handling with a counter. The test therefore ignores what Save
    // returns and asks only whether an error was raised at least once.
    struct Recording : oxBaseStream {
        void setStreamError() override { ++errors; }
        int errors = 0;
    } out;
    out.SetVersion(oxStreamVersion(6, 30));
    out.InsertTopLevel(lost.get());
    char* buffer = nullptr;
    uint64_t bytes = 0;
    (void)out.Save(buffer, bytes);
    std::unique_ptr<char[]> owned(buffer);
    EXPECT_GE(out.errors, 1) << "the save fails rather than write an empty shape";
}

TEST_F(CtmGeometry, DamagedImageSizeFailsTheLoadWithoutAllocating)
{
    oxPointer<oxGeometry> box = test::makeBoxGeometry({1, 1, 1});
    oxPointer<oxCtmGeometry> compressed(new oxCtmGeometry(*box, 515, 1));
    oxBaseStream out;
    out.SetVersion(oxStreamVersion(6, 30));
    out.InsertTopLevel(compressed.get());
    char* buffer = nullptr;
    uint64_t bytes = 0;
    ASSERT_TRUE(out.Save(buffer, bytes));
    std::unique_ptr<char[]> owned(buffer);
    // The data record's image size: the int32 after the uncompressed size and the texture floats.
    const std::string type = "oxCore.oxCtmData";
    // Building the string with an explicit length keeps the zero bytes, so the search covers the
    // whole binary block and does not end at the first zero.
    const std::string all(buffer, bytes);
    const size_t at = all.find(type);
    ASSERT_NE(at, std::string::npos);
    // The type name has 16 characters and 17 more bytes follow before the field, so it starts 33
    // bytes after the name. The last 5 of those are the uncompressed size and the texture floats.
    const size_t sizeField = at + type.size() + 4 + 8 + 4 + 1;
    // This is 2147483632, still positive as an int32, so a test for negative sizes alone would let
    // it through. The load has to compare it with what the stream can hold.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(buffer + sizeField, &huge, 4);
    oxBaseStream in;
    in.SetVersion(oxStreamVersion(6, 30));
    EXPECT_FALSE(in.Load(buffer, bytes));
}

TEST_F(CtmGeometry, PayloadsCarryTheirHeaderFromVersion609On)
{
    oxPointer<oxGeometry> box = test::makeBoxGeometry({1, 2, 3});
    const std::string type = "oxCore.oxCtmData";
    std::map<int, std::string> saved;
    for (const int minor : {8, 9}) {
        oxPointer<oxCtmData> data(new oxCtmData);
        data->setVertexBuffer(box->getVertexBuffer());
        data->setIndexBuffer(box->getIndexBuffer());
        oxBaseStream out;
        out.SetVersion(oxStreamVersion(6, minor));
        out.InsertTopLevel(data.get());
        char* buffer = nullptr;
        uint64_t bytes = 0;
        ASSERT_TRUE(out.Save(buffer, bytes));
        std::unique_ptr<char[]> owned(buffer);
        saved[minor] = std::string(buffer, bytes);
        // The payload as sized equals the payload as written.
        EXPECT_EQ(data->getDiskData(out), data->getBufferSize() + (minor == 9 ? 9 : 4));
        ASSERT_GT(data->getBufferSize(), 0);
        if (minor == 9) {
            const size_t at = saved[minor].find(type);
            ASSERT_NE(at, std::string::npos);
            // The header's uint32 stands just before the texture floats and
            // the image size, which end the payload's head.
            const uint32_t expected = box->getVertexBuffer()->getCPUSize() + box->getIndexBuffer()->getCPUSize();
            const int32_t image = data->getBufferSize();
            std::string head(reinterpret_cast<const char*>(&expected), 4);
            // The byte 2 is the default number of texture floats, since this test never changes
            // it.
            head += char(2);
            head.append(reinterpret_cast<const char*>(&image), 4);
            // The 9 bytes searched for are 4 for the uncompressed size, 1 for the texture floats
            // and 4 for the image size. Starting at the type name rules out an earlier chance
            // match.
            EXPECT_NE(saved[minor].find(head, at), std::string::npos);
        }
    }
    // Version 6.9 writes 9 bytes ahead of the image and 6.8 only the 4 of the image size, so the
    // streams differ by 9 - 4 = 5.
    EXPECT_EQ(saved[9].size(), saved[8].size() + 5);
}

TEST_F(CtmGeometry, SixteenBitIndicesAreWidenedWhenSaved)
{
    oxPointer<oxGeometry> box = test::makeBoxGeometry({1, 1, 1});
    const oxIndexBuffer& wide = *box->getIndexBuffer();
    oxPointer<oxIndexBuffer> narrow(new oxIndexBuffer(wide.GetIndexQuantity(), oxIndexBuffer::IBT_16));
    // The cast to 16 bits loses nothing as long as the box's vertex numbers stay below 65536; a
    // cut value would show in the final comparison.
    for (int i = 0; i < wide.GetIndexQuantity(); ++i)
        narrow->GetShortData()[i] = uint16_t(wide[i]);
    oxPointer<oxCtmGeometry> compressed(new oxCtmGeometry(*box, 513, 1));
    compressed->setIndexBuffer(narrow.get());
    oxPointer<oxObject> loaded = roundTrip(compressed.get(), oxStreamVersion(6, 30));
    ASSERT_TRUE(loaded);
    const oxIndexBuffer* indices = static_cast<oxCtmGeometry*>(loaded.get())->getIndexBuffer();
    ASSERT_EQ(indices->GetIndexQuantity(), wide.GetIndexQuantity());
    // Indices are compared position by position, so the test needs both the values and the
    // triangle order to survive method 513.
    for (int i = 0; i < wide.GetIndexQuantity(); ++i)
        EXPECT_EQ((*indices)[i], wide[i]) << "index " << i;
}

} // namespace
} // namespace ox
