/*
 * Exercises images from byte arithmetic up to stream round trips. Small images are built in
 * memory, written to a temporary directory or a byte buffer, loaded back with or without their
 * pixels, and compared through Equals. Saving ties an image to a path and an offset, and the later
 * reload and release cases depend on that tie, so a save has to come before them. Damaged input is
 * written field by field, so that a record can claim sizes its data does not have. The scene graph
 * must be running around each test, and load policies are static state that the fixture resets.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxImageCPULoadRequest.h"
#include "scenegraph/images/oxImageHandler.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV630;

// Returns an allocated image whose leading bytes are the given ones and whose remaining bytes are
// zero. The list must not be longer than the pixel data, since the copy has no bound of its own: a
// 1x1 IT_RGB888 image takes at most 3 values.
oxPointer<oxImage> makeImage(oxImage::FormatMode format, int width, int height, const std::string& name,
                             std::initializer_list<int> bytes = {})
{
    oxPointer<oxImage> image = new oxImage(format, width, height, nullptr, name.c_str());
    image->AllocateData();
    // Clearing first gives defined values to the bytes the list leaves out, which the comparisons
    // rely on: {10, 20} in a 4x2 RGB image sets 2 of 24 bytes.
    std::memset(image->GetData(), 0, image->getCPUSize());
    int i = 0;
    for (int byte : bytes)
        image->GetData()[i++] = static_cast<unsigned char>(byte);
    return image;
}

} // namespace

// The log capture and the directory are members, so they exist before SetUp and outlive TearDown.
// Files stay available, and messages can be captured, for the whole life of the scene graph.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once, so a policy set there is cleared here,
        // where it cannot turn later loads into loads without pixels.
        oxDynamicLoadingResource::ClearLoadingPolicies();
        terminateOxSceneGraph();
    }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

// The size is width times height times a bytes-per-pixel rate that may be a fraction, cut down to
// an integer. Block-compressed formats are not rounded up to whole blocks: 3x3 in IT_DXT1 is 9 *
// 0.5 = 4.5, stored as 4.
TEST_F(ImageTest, ByteCountsOfEveryFormatFollowTheStoredFormula)
{
    struct Row {
        oxImage::FormatMode format;
        const char* name;
        int width, height;
        uint32_t bytes;
    };
    // Most rows use 4x4, so the expected count is 16 times the rate; the 3x3 and 3x1 rows are
    // there for the truncation. Cube formats count like flat ones, with no factor for six faces:
    // IT_CUBE_RGB888 gives 16 * 3 = 48.
    const Row rows[] = {
        {oxImage::IT_RGB888, "IT_RGB888", 4, 2, 24},
        {oxImage::IT_RGBA8888, "IT_RGBA8888", 4, 4, 64},
        {oxImage::IT_DXT1, "IT_DXT1", 4, 4, 8},
        {oxImage::IT_DXT1, "IT_DXT1", 3, 3, 4}, // int(4.5)
        {oxImage::IT_DXT1_ALPHA, "IT_DXT1_ALPHA", 4, 4, 12},
        {oxImage::IT_DXT1_ALPHA, "IT_DXT1_ALPHA", 3, 1, 2}, // int(2.25)
        {oxImage::IT_DXT5, "IT_DXT5", 4, 4, 16},
        {oxImage::IT_RGB5_A1, "IT_RGB5_A1", 4, 4, 32},
        {oxImage::IT_DEPTH16, "IT_DEPTH16", 4, 4, 64}, // one float per pixel
        {oxImage::IT_DEPTH24, "IT_DEPTH24", 4, 4, 64},
        {oxImage::IT_DEPTH32, "IT_DEPTH32", 4, 4, 64},
        {oxImage::IT_CUBE_RGB888, "IT_CUBE_RGB888", 4, 4, 48},
        {oxImage::IT_CUBE_RGBA8888, "IT_CUBE_RGBA8888", 4, 4, 64},
        {oxImage::IT_RGB32F, "IT_RGB32F", 4, 4, 192},
        {oxImage::IT_RGBA32F, "IT_RGBA32F", 4, 4, 256},
        {oxImage::IT_RGB16F, "IT_RGB16F", 4, 4, 96},
        {oxImage::IT_RGBA16F, "IT_RGBA16F", 4, 4, 128},
        {oxImage::IT_RGB16I, "IT_RGB16I", 4, 4, 96},
        {oxImage::IT_RGBA16I, "IT_RGBA16I", 4, 4, 128},
        {oxImage::IT_RGBA32I, "IT_RGBA32I", 4, 4, 256},
        {oxImage::IT_RGBA16UI, "IT_RGBA16UI", 4, 4, 128},
        {oxImage::IT_RGBA32UI, "IT_RGBA32UI", 4, 4, 256},
        {oxImage::IT_INTENSITY8I, "IT_INTENSITY8I", 4, 4, 16},
        {oxImage::IT_INTENSITY16I, "IT_INTENSITY16I", 4, 4, 32},
        {oxImage::IT_INTENSITY16F, "IT_INTENSITY16F", 4, 4, 32},
        {oxImage::IT_INTENSITY32F, "IT_INTENSITY32F", 4, 4, 64},
        {oxImage::IT_RED8I, "IT_RED8I", 4, 4, 16},
        {oxImage::IT_RED16I, "IT_RED16I", 4, 4, 32},
        {oxImage::IT_RED32I, "IT_RED32I", 4, 4, 64},
        {oxImage::IT_RED8UI, "IT_RED8UI", 4, 4, 16},
        {oxImage::IT_RED16UI, "IT_RED16UI", 4, 4, 32},
        {oxImage::IT_RED32UI, "IT_RED32UI", 4, 4, 64},
        {oxImage::IT_RED8UI_NORMALIZED, "IT_RED8UI_NORMALIZED", 4, 4, 16},
        {oxImage::IT_RED16UI_NORMALIZED, "IT_RED16UI_NORMALIZED", 4, 4, 32},
        {oxImage::IT_RED32UI_NORMALIZED, "IT_RED32UI_NORMALIZED", 4, 4, 64},
        {oxImage::IT_RED32F, "IT_RED32F", 4, 4, 64},
        {oxImage::IT_JPG, "IT_JPG", 4, 4, 16},
        {oxImage::IT_PNG, "IT_PNG", 4, 4, 16},
    };
    bool seen[oxImage::IT_QUANTITY] = {};
    for (const Row& row : rows) {
        // No pixels are allocated, so the size has to come from the format and bounds alone.
        const oxImage image(row.format, row.width, row.height, nullptr, "i");
        EXPECT_EQ(image.GetFormatName(), row.name);
        EXPECT_EQ(image.getCPUSize(), row.bytes) << row.name << " " << row.width << "x" << row.height;
        seen[row.format] = true;
    }
    // A format added to the enumeration without a row above fails here instead of going unchecked.
    for (int format = 0; format < oxImage::IT_QUANTITY; ++format)
        EXPECT_TRUE(seen[format]) << "format " << format << " has no row";

    // No format yet, or a value no table knows: no name and nothing to read.
    const oxImage unformatted;
    // IT_QUANTITY does double duty: it is the number of formats and also the value of an image
    // that has none.
    EXPECT_EQ(unformatted.GetFormat(), oxImage::IT_QUANTITY);
    EXPECT_EQ(unformatted.GetFormatName(), "");
    EXPECT_EQ(oxImage::GetBytesPerPixel(1000), 0.0f);
    EXPECT_EQ(oxImage::ByteCount(100, -3), 0);
    // Products past 32 bits are marked, never converted.
    EXPECT_EQ(oxImage::ByteCount(0x7FFFFFFF, oxImage::IT_RGBA32F), -1);
    // Here the pixel count itself overflows: 0x10000 * 0x8000 is 2^31, one more than a signed
    // 32-bit integer holds. The size is reported as 0, not as the -1 marker turned into a huge
    // unsigned number.
    EXPECT_EQ(oxImage(oxImage::IT_RGBA32F, 0x10000, 0x8000, nullptr, "huge").getCPUSize(), 0u);
}

TEST_F(ImageTest, BoundsQuantityAndComparison)
{
    oxPointer<oxImage> image = makeImage(oxImage::IT_RGB888, 4, 2, "a");
    EXPECT_EQ(image->GetQuantity(), 8);
    // A third bound of 0 raises the dimension to 3 but does not multiply the quantity down to 0;
    // it stays 4 * 2 = 8.
    image->SetBound(2, 0);
    EXPECT_EQ(image->GetDimension(), 3);
    EXPECT_EQ(image->GetQuantity(), 8);
    EXPECT_TRUE(image->IsDerived(oxImage::TYPE));
    EXPECT_FALSE(oxImage(oxImage::IT_RGB888, 1, 1, nullptr, "x").IsDepthImage());
    EXPECT_TRUE(oxImage(oxImage::IT_DEPTH24, 1, 1, nullptr, "x").IsDepthImage());

    // The bounds are not compared; pixel bytes within 2 of each other are equal.
    oxPointer<oxImage> wide = makeImage(oxImage::IT_RGB888, 4, 2, "same", {10, 20});
    // Both images hold 8 pixels in different shapes, and their first bytes differ by exactly 2,
    // the largest difference still accepted. Raising 12 to 13 makes it 3 and breaks equality.
    oxPointer<oxImage> tall = makeImage(oxImage::IT_RGB888, 2, 4, "same", {12, 20});
    EXPECT_TRUE(wide->Equals(tall.get()));
    tall->GetData()[0] = 13;
    EXPECT_FALSE(wide->Equals(tall.get()));
    // Same bytes and bounds but another name: the name takes part in the comparison.
    EXPECT_FALSE(wide->Equals(makeImage(oxImage::IT_RGB888, 4, 2, "other", {10, 20}).get()));

    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(wide->Clone(target));
    // Clone hands its result back through a plain pointer, so it goes into an oxPointer at once to
    // be released with the test.
    oxPointer<oxImage> clone = static_cast<oxImage*>(target);
    EXPECT_TRUE(clone->Equals(wide.get()));
    EXPECT_NE(clone->GetData(), wide->GetData());
    EXPECT_TRUE(clone->getResourceFilePath().empty());

    // Shared images cannot be freed.
    EXPECT_TRUE(wide->isCPUFreeable());
    // A second reference to the same object is enough to make it shared; no pixels are copied.
    oxPointer<oxImage> second = wide;
    EXPECT_FALSE(wide->isCPUFreeable());
}

TEST_F(ImageTest, CopyRGBAScalesBytesAndIgnoresOtherFormats)
{
    oxPointer<oxImage> rgb = makeImage(oxImage::IT_RGB888, 1, 1, "rgb", {255, 0, 128});
    // Starting from 9, a value no conversion here produces, shows which channels were written.
    // Alpha must become 1 although the RGB source has none, and 128 becomes 128 / 255 = 0.50196.
    Wm4::ColorRGBA color(9, 9, 9, 9);
    rgb->CopyRGBA(&color);
    EXPECT_FLOAT_EQ(color.R(), 1.0f);
    EXPECT_FLOAT_EQ(color.G(), 0.0f);
    EXPECT_NEAR(color.B(), 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(color.A(), 1.0f);

    oxPointer<oxImage> depth = makeImage(oxImage::IT_DEPTH32, 1, 1, "depth");
    const float d = 0.25f;
    // The depth pixel is one float stored in a byte buffer, so it is copied in bytewise. It comes
    // out unscaled, unlike the colour bytes.
    std::memcpy(depth->GetData(), &d, 4);
    depth->CopyRGBA(&color);
    EXPECT_FLOAT_EQ(color.G(), 0.25f);
    EXPECT_FLOAT_EQ(color.A(), 1.0f);

    Wm4::ColorRGBA untouched(9, 9, 9, 9);
    // A 4x4 image has 16 pixels while only one colour is passed, so this case depends on the
    // compressed format writing nothing at all.
    makeImage(oxImage::IT_DXT5, 4, 4, "dxt")->CopyRGBA(&untouched);
    EXPECT_FLOAT_EQ(untouched.R(), 9.0f);
    EXPECT_EQ(rgb->CreateRGBA(), nullptr);
}

TEST_F(ImageTest, LoadLaterKeepsTheSourceAndReloadsThePixels)
{
    oxPointer<oxImage> original = makeImage(oxImage::IT_RGBA8888, 2, 2, "pic", {1, 2, 3, 4, 5, 6, 7, 8});
    const std::string path = dir.file("image.veb");
    ASSERT_TRUE(saveStreamFile(path, {original.get()}, kV630));
    // Saving also updates the saved image: it now names the file as its source, and the stream
    // offset compared further down was set by the same save.
    EXPECT_EQ(original->getResourceFilePath(), path);

    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path);
    ASSERT_EQ(objects.size(), 1u);
    auto* eager = oxStaticCast<oxImage>(objects[0].get());
    ASSERT_NE(eager, nullptr);
    EXPECT_TRUE(eager->Equals(original.get()));

    // The policy is looked up while loading, so it must be set before the second load. Assigning
    // to objects then releases the first set, after which the plain pointer eager must not be
    // used.
    oxDynamicLoadingResource::SetLoadPolicy(oxImage::TYPE, false);
    objects = loadStreamFile(path);
    ASSERT_EQ(objects.size(), 1u);
    // Held in an oxPointer because objects is assigned again below while this image is still
    // needed.
    oxPointer<oxImage> later = oxStaticCast<oxImage>(objects[0].get());
    EXPECT_FALSE(later->isCPUResident());
    EXPECT_EQ(later->GetQuantity(), 4);
    EXPECT_EQ(later->getStreamOffset(), original->getStreamOffset());
    // Reads the pixels from the path and offset the image kept when it was loaded without them.
    oxRendererInterface::LoadCPUData(later.get());
    ASSERT_TRUE(later->isCPUResident());
    EXPECT_TRUE(later->Equals(original.get()));

    // Saving released pixels reads them back, writes them and drops them again.
    oxRendererInterface::DeleteCPUData(later.get(), false);
    ASSERT_FALSE(later->isCPUResident());
    const std::string copy = dir.file("copy.veb");
    ASSERT_TRUE(saveStreamFile(copy, {later.get()}, kV630));
    EXPECT_FALSE(later->isCPUResident());
    EXPECT_EQ(later->getResourceFilePath(), copy);
    // With the policy gone the copy loads with its pixels, so Equals can run on it directly.
    oxDynamicLoadingResource::ClearLoadingPolicies();
    objects = loadStreamFile(copy);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_TRUE(objects[0]->Equals(original.get()));
}

TEST_F(ImageTest, AnImageWithoutPixelsStillWritesTheRecordItsReaderCounts)
{
    // Allocated nowhere: the record keeps its quantity and zero pixels, so
    // that the records after it still load.
    oxPointer<oxImage> empty = new oxImage(oxImage::IT_RGB888, 2, 1, nullptr, "none");
    // The second image shows whether the first record has its full length. If the 2 * 3 = 6 pixel
    // bytes were left out, the reader would take them from the start of this one.
    oxPointer<oxImage> next = makeImage(oxImage::IT_RGB888, 1, 1, "next", {7, 8, 9});
    bool ok = false;
    const std::vector<char> bytes = saveStreamBytes({empty.get(), next.get()}, kV630, &ok);
    ASSERT_TRUE(ok);
    std::vector<oxPointer<oxObject>> objects = loadStreamBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(static_cast<oxImage*>(objects[0].get())->GetQuantity(), 2);
    EXPECT_TRUE(objects[1]->Equals(next.get()));
    EXPECT_EQ(log.count("no pixels in memory"), 1);
}

TEST_F(ImageTest, DamagedSizesAllocateAndReadNothing)
{
    struct Row {
        const char* name;
        int32_t format;
        int32_t quantity;
        bool streamFails;
    };
    // The first row asks for about 2^31 pixels of 16 bytes, which no 32-bit size can express. The
    // second, 0x1000000 * 4 bytes = 64 MiB, is a valid size and matches the 4096x4096 bounds, but
    // the record ends after two bytes. The last two rows count as zero bytes, so their streams
    // need not fail.
    const Row rows[] = {
        {"past 32 bits", oxImage::IT_RGBA32F, 0x7FFFFFFF, true},
        {"past the data", oxImage::IT_RGBA8888, 0x1000000, true},
        {"negative", oxImage::IT_RGB888, -4, false},
        {"unknown format", 77, 1000, false},
    };
    for (const Row& row : rows) {
        oxTestRecordWriter w(kV630);
        w.topLevel();
        w.record("oxCore.oxImage", 0x20, [&](oxTestRecordWriter& r) {
            r.objectPart("bad", {});
            r.i32(row.format);
            r.i32(2);
            r.i32(1 << 12);
            r.i32(1 << 12);
            r.i32(1);
            r.i32(row.quantity);
            r.u8(1);
            r.u8(2);
        });
        std::vector<char> bytes = w.bytes();
        oxBaseStream stream;
        stream.SetVersion(oxStreamVersion::fromPacked(kV630));
        (void)stream.Load(bytes.data(), bytes.size()); // failing or not, the sizes must not be trusted
        // The checks cover whatever objects the stream kept, which may be none after a failed
        // load.
        for (int i = 0; i < stream.GetObjectCount(); ++i) {
            auto* image = oxStaticCast<oxImage>(stream.GetObjectAt(i));
            ASSERT_NE(image, nullptr);
            if (row.streamFails) {
                EXPECT_FALSE(image->isCPUResident()) << row.name;
            }
            EXPECT_GE(image->GetQuantity(), 0) << row.name;
            EXPECT_EQ(image->getCPUSize(), 0u) << row.name;
        }
    }
    // The log spans all rows, so exactly one of them may be refused for its size.
    EXPECT_EQ(log.count("images hold less than 2 GiB"), 1);
}

TEST_F(ImageTest, CPULoadRequestReadsThePixelsWithSpareBytesOrReportsAShortFile)
{
    oxPointer<oxImage> image = makeImage(oxImage::IT_RGBA8888, 1, 1, "one", {1, 2, 3, 4});
    const std::string path = dir.file("one.veb");
    ASSERT_TRUE(saveStreamFile(path, {image.get()}, kV630));

    oxImageHandler handler(*image);
    EXPECT_EQ(handler.getCPUSize(), 4u);
    EXPECT_EQ(handler.getResourceHandlerType(), oxImage::GetResourceHandlerType());
    // The request works through a pointer to the handler, so the handler has to outlive it. It is
    // executed directly here, and its status can be read on the next line.
    oxImageCPULoadRequest read(image->getResourceID(), nullptr, &handler);
    read.execute(nullptr);
    ASSERT_EQ(read.getStatus(), 0);
    // Eight bytes are compared for a 4-byte image: the pixels and then four spare bytes, which
    // must be zero.
    EXPECT_EQ(std::memcmp(read.getData(), "\x01\x02\x03\x04\0\0\0\0", 8), 0);

    // A source cut short: status 64 and no data.
    const std::string bytes = oxTestTempDir::read(path);
    // Cutting 2 bytes after the pixel offset leaves half of the 4 pixel bytes, so the file opens
    // and the seek works but the read falls short.
    const std::string cut = dir.write("cut.veb", bytes.substr(0, size_t(image->getStreamOffset()) + 2));
    handler.setStreamSource(cut, image->getStreamOffset());
    oxImageCPULoadRequest shortRead(image->getResourceID(), nullptr, &handler);
    shortRead.execute(nullptr);
    EXPECT_EQ(shortRead.getStatus(), 64);
    EXPECT_EQ(shortRead.getData(), nullptr);

    // Without a path nothing is freed unless forced.
    oxPointer<oxImage> memoryOnly = makeImage(oxImage::IT_RGB888, 1, 1, "mem");
    oxRendererInterface::DeleteCPUData(memoryOnly.get(), false);
    EXPECT_TRUE(memoryOnly->isCPUResident());
    oxRendererInterface::DeleteCPUData(memoryOnly.get(), true);
    EXPECT_FALSE(memoryOnly->isCPUResident());
}
