/*
 * Covers images that own a list of smaller levels, and the pixel conversions and tests that run on
 * single images. A three-level chain with a separate byte range per level is saved, loaded without
 * pixels and reloaded, so that bytes landing in the wrong level show up. Hand-written records add
 * level lists that link back to themselves, which loading has to break up. The full-size image is
 * not in its own level list, so list index 0 is the first smaller level.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxImageProcessor.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/images/oxMipMapImageCPULoadRequest.h"
#include "scenegraph/images/oxMipMapImageHandler.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV630;

// Allocates the pixels and numbers them upward from first. It accepts a new image as well as one
// already held by an oxPointer, because the reference count lives in the object and the returned
// pointer just adds to it.
oxPointer<oxImage> filled(oxImage* image, unsigned char first)
{
    image->AllocateData();
    // The limit is byteSize, the image's own pixels. On a mip-mapped image getCPUSize adds the
    // levels, 84 against 64 for the chain below, and would run past the buffer.
    for (uint32_t i = 0; i < image->byteSize(); ++i)
        image->GetData()[i] = static_cast<unsigned char>(first + i);
    return image;
}

// Sizes are 4*4*4 = 64, 2*2*4 = 16 and 1*1*4 = 4 bytes, 84 together. The contents run 0 to 63, 100
// to 115 and 200 to 203, so no two levels share a value.
oxPointer<oxMipMapImage> chain()
{
    oxPointer<oxMipMapImage> image = new oxMipMapImage(oxImage::IT_RGBA8888, 4, 4, "chain");
    filled(image.get(), 0);
    image->addMipMapLevel(filled(new oxImage(oxImage::IT_RGBA8888, 2, 2, nullptr, "chain1"), 100));
    image->addMipMapLevel(filled(new oxImage(oxImage::IT_RGBA8888, 1, 1, nullptr, "chain2"), 200));
    return image;
}

// Copies an image's own pixels, without its levels, for an exact comparison; Equals would let
// small byte differences through. The pixels must be in memory, so callers check residence first
// where they may not be.
std::vector<unsigned char> bytesOf(const oxImage& image)
{
    return {image.GetData(), image.GetData() + image.byteSize()};
}

} // namespace

class MipMapImageTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override
    {
        // Also covers the round trip test below, which sets two policies and leaves them in place.
        oxDynamicLoadingResource::ClearLoadingPolicies();
        terminateOxSceneGraph();
    }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

TEST_F(MipMapImageTest, SizesAndResidenceCountEveryLevel)
{
    oxPointer<oxMipMapImage> image = chain();
    EXPECT_EQ(image->getMaxLevel(), 2);
    EXPECT_EQ(image->getCPUSize(), 84u);
    EXPECT_TRUE(image->isCPUResident());
    // Removing the pixels of one smaller level is enough to make the whole chain count as not
    // resident, though the full-size pixels are still there.
    image->getMipMapImage(0)->replaceRawData(nullptr);
    EXPECT_FALSE(image->isCPUResident());

    // Each handler entry is exactly its own level, the total their sum.
    const oxMipMapImageHandler handler(*chain());
    ASSERT_EQ(handler.getLevelCount(), 3);
    EXPECT_EQ(handler.getLevel(0).getCPUSize(), 64u);
    EXPECT_EQ(handler.getLevel(1).getCPUSize(), 16u);
    EXPECT_EQ(handler.getLevel(2).getCPUSize(), 4u);
    EXPECT_EQ(handler.getCPUSize(), 84u);

    // A clone has the full size only.
    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(chain()->Clone(target));
    oxPointer<oxMipMapImage> clone = static_cast<oxMipMapImage*>(target);
    EXPECT_EQ(clone->getMaxLevel(), 0);
    // Equality holds with the levels missing from the clone, so Equals says nothing about the
    // level list.
    EXPECT_TRUE(clone->Equals(chain().get()));
}

TEST_F(MipMapImageTest, LevelsRoundTripAndReloadEachWithItsOwnBytes)
{
    oxPointer<oxMipMapImage> original = chain();
    // An empty slot must survive the round trip in its position. It counts toward getMaxLevel,
    // making 3, but adds no bytes, so the size stays 84.
    original->addMipMapLevel(nullptr);
    const std::string path = dir.file("mip.veb");
    ASSERT_TRUE(saveStreamFile(path, {original.get()}, kV630));

    // Policies go by type, and the chain mixes two: the outer image is an oxMipMapImage and its
    // levels are plain oxImage objects.
    oxDynamicLoadingResource::SetLoadPolicy(oxMipMapImage::TYPE, false);
    oxDynamicLoadingResource::SetLoadPolicy(oxImage::TYPE, false);
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path);
    ASSERT_EQ(objects.size(), 1u);
    oxPointer<oxMipMapImage> loaded = oxStaticCast<oxMipMapImage>(objects[0].get());
    ASSERT_NE(loaded.get(), nullptr);
    ASSERT_EQ(loaded->getMaxLevel(), 3);
    ASSERT_NE(loaded->getMipMapImage(0).get(), nullptr);
    ASSERT_NE(loaded->getMipMapImage(1).get(), nullptr);
    EXPECT_EQ(loaded->getMipMapImage(2).get(), nullptr);
    EXPECT_FALSE(loaded->isCPUResident());
    EXPECT_EQ(loaded->getCPUSize(), 84u);

    // One call on the outer image brings in its levels too; each has to be read from its own place
    // in the file.
    oxRendererInterface::LoadCPUData(loaded.get());
    ASSERT_TRUE(loaded->isCPUResident());
    EXPECT_EQ(bytesOf(*loaded), bytesOf(*original));
    EXPECT_EQ(bytesOf(*loaded->getMipMapImage(0)), bytesOf(*original->getMipMapImage(0)));
    EXPECT_EQ(bytesOf(*loaded->getMipMapImage(1)), bytesOf(*original->getMipMapImage(1)));

    oxRendererInterface::DeleteCPUData(loaded.get(), false);
    // The qualified call asks about the outer image's own pixels. The override would already
    // answer false if just one level were missing, and so would not show that these were released.
    EXPECT_FALSE(loaded->oxImage::isCPUResident());
    EXPECT_FALSE(loaded->getMipMapImage(1)->isCPUResident());
}

TEST_F(MipMapImageTest, ALevelThatIsItselfMipMappedRoundTripsWithItsOwnLevels)
{
    oxPointer<oxMipMapImage> inner = new oxMipMapImage(oxImage::IT_RGBA8888, 2, 2, "inner");
    filled(inner.get(), 50);
    inner->addMipMapLevel(filled(new oxImage(oxImage::IT_RGBA8888, 1, 1, nullptr, "inner1"), 150));
    oxPointer<oxMipMapImage> outer = new oxMipMapImage(oxImage::IT_RGBA8888, 4, 4, "outer");
    filled(outer.get(), 0);
    // The 2x2 level brings a list of its own. The outer image counts direct entries only, so its
    // maximum level becomes 2, while its size takes in the nested one: 64 + 16 + 4 + 4.
    outer->addMipMapLevel(inner);
    outer->addMipMapLevel(filled(new oxImage(oxImage::IT_RGBA8888, 1, 1, nullptr, "outer2"), 200));
    const std::string path = dir.file("nested.veb");
    ASSERT_TRUE(saveStreamFile(path, {outer.get()}, kV630));

    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    auto* loaded = oxStaticCast<oxMipMapImage>(objects[0].get());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getMaxLevel(), 2);
    auto* level = oxStaticCast<oxMipMapImage>(loaded->getMipMapImage(0).get());
    ASSERT_NE(level, nullptr) << "the mip-mapped level was dropped";
    EXPECT_EQ(bytesOf(*level), bytesOf(*inner));
    ASSERT_EQ(level->getMaxLevel(), 1);
    ASSERT_NE(level->getMipMapImage(0).get(), nullptr);
    EXPECT_EQ(bytesOf(*level->getMipMapImage(0)), bytesOf(*inner->getMipMapImage(0)));
    ASSERT_NE(loaded->getMipMapImage(1).get(), nullptr);
    EXPECT_EQ(bytesOf(*loaded->getMipMapImage(1)), bytesOf(*outer->getMipMapImage(1)));
    EXPECT_EQ(loaded->getCPUSize(), 64u + 16u + 4u + 4u);
    // Nesting without a loop must not be mistaken for a cycle, so the message for a dropped level
    // may not appear.
    EXPECT_EQ(log.count("own owner"), 0);
}

TEST_F(MipMapImageTest, ALevelClosingACycleIsDroppedWithARecord)
{
    // Records of mip-mapped images whose level lists name each other; each
    // body holds one RGB pixel and the given link ids as its levels.
    auto mipRecord = [](oxTestRecordWriter& w, const char* name, uint64_t id, const std::vector<uint64_t>& levels) {
        w.record("oxCore.oxMipMapImage", id, [&](oxTestRecordWriter& r) {
            r.objectPart(name, {});
            for (int32_t v : {int32_t(oxImage::IT_RGB888), 2, 1, 1, 1, 1})
                r.i32(v);
            r.u8(1);
            r.u8(2);
            r.u8(3);
            // The reader takes this count to know how many link ids follow, so it has to match the
            // loop below.
            r.i32(int32_t(levels.size()));
            for (uint64_t level : levels)
                r.u64(level);
        });
    };
    struct Row {
        const char* name;
        std::vector<std::pair<uint64_t, std::vector<uint64_t>>> images;
    };
    const Row rows[] = {
        {"its own level", {{0x20, {0x20}}}},
        {"two images, each the other's level", {{0x20, {0x30}}, {0x30, {0x20}}}},
        {"three images in a ring", {{0x20, {0x30}}, {0x30, {0x40}}, {0x40, {0x20}}}},
    };
    for (const Row& row : rows) {
        oxTestRecordWriter w(kV630);
        w.header("VEB 6.30");
        // Marks just the record that follows as top level. The others are reached through links,
        // which is why one object is expected back whatever the size of the ring.
        w.topLevel();
        for (const auto& [id, levels] : row.images)
            mipRecord(w, "ring", id, levels);
        // The capture keeps messages from earlier rows, so each row is measured against the count
        // before its own load.
        const int before = log.count("own owner");
        bool ok = false;
        std::vector<oxPointer<oxObject>> objects = loadStreamBytes(w.bytes(), &ok);
        ASSERT_EQ(objects.size(), 1u) << "case " << row.name;
        auto* first = oxStaticCast<oxMipMapImage>(objects[0].get());
        ASSERT_NE(first, nullptr) << "case " << row.name;
        // Follow the ring from the top-level image: every link but the one
        // that would close it stands.
        size_t links = 0;
        std::vector<const oxMipMapImage*> seen;
        // The walk ends at an empty slot or at an image without exactly one level. For the ring of
        // three it goes 0x20, 0x30, 0x40 and stops where the link back to 0x20 was dropped: 2
        // links for 3 images. An image linking to itself gives 0.
        for (const oxMipMapImage* at = first; at && at->getMaxLevel() == 1;) {
            // Checked before the image is recorded, so a cycle that survived loading fails the
            // test instead of looping forever.
            ASSERT_EQ(std::count(seen.begin(), seen.end(), at), 0) << "case " << row.name << ": a cycle was kept";
            seen.push_back(at);
            at = oxStaticCast<oxMipMapImage>(at->getMipMapImage(0).get());
            links += at ? 1 : 0;
        }
        EXPECT_EQ(links, row.images.size() - 1) << "case " << row.name;
        EXPECT_EQ(log.count("own owner"), before + 1) << "case " << row.name;
    }
}

// Reuses the scene graph setup and teardown under a separate test name.
class ImageProcessorTest : public MipMapImageTest {};

TEST_F(ImageProcessorTest, RGBToRGBAAddsOpaqueAlphaAndBackRestores)
{
    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, 2, 1, nullptr, "c");
    image->AllocateData();
    const unsigned char rgb[] = {10, 20, 30, 40, 50, 60};
    std::memcpy(image->GetData(), rgb, 6);
    // Each 3-byte pixel gains a fourth byte of 255, so 6 bytes become 8; converting back drops
    // that byte again. The image is reached through the same oxPointer afterwards, not through an
    // earlier data pointer.
    oxImageProcessor::convertTo(image, oxImage::IT_RGBA8888);
    EXPECT_EQ(image->GetFormat(), oxImage::IT_RGBA8888);
    EXPECT_EQ(bytesOf(*image), (std::vector<unsigned char>{10, 20, 30, 255, 40, 50, 60, 255}));
    oxImageProcessor::convertTo(image, oxImage::IT_RGB888);
    EXPECT_EQ(bytesOf(*image), (std::vector<unsigned char>(rgb, rgb + 6)));

    oxPointer<oxImage> dxt = new oxImage(oxImage::IT_DXT1, 4, 4, nullptr, "d");
    dxt->AllocateData();
    // An unsupported source must be left alone. Comparing the buffer address shows that no new
    // buffer was put in, without looking at the pixel values.
    unsigned char* before = dxt->GetData();
    oxImageProcessor::convertTo(dxt, oxImage::IT_RGBA8888);
    EXPECT_EQ(dxt->GetFormat(), oxImage::IT_DXT1);
    EXPECT_EQ(dxt->GetData(), before);
}

TEST_F(ImageProcessorTest, ConversionsStayWithinThePixelsTheImageHolds)
{
    // Bounds claiming more than the quantity (a damaged or hand-edited
    // image): the conversion is sized from the quantity and reads no further.
    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, 2, 1, nullptr, "c");
    image->AllocateData();
    std::memset(image->GetData(), 7, 6);
    image->SetQuantity(2);
    image->SetBound(0, 64);
    // Set again after the bound, so the quantity is 2 whatever SetBound does to it. The bounds now
    // claim 64 pixels, or 192 bytes, over a 6-byte buffer. Working from the quantity gives 2 * 4 =
    // 8 bytes, and byte 7 is the alpha of the last pixel.
    image->SetQuantity(2);
    oxImageProcessor::convertTo(image, oxImage::IT_RGBA8888);
    EXPECT_EQ(image->getCPUSize(), 8u);
    EXPECT_EQ(image->GetData()[7], 255);
    oxImageProcessor::ConvertColorToGrayMap(image);
    EXPECT_TRUE(oxImageProcessor::IsGrayMap(image));
}

TEST_F(ImageProcessorTest, GreyAndBinaryTests)
{
    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGBA8888, 1, 1, nullptr, "g");
    image->AllocateData();
    const unsigned char pixel[] = {100, 200, 50, 77};
    std::memcpy(image->GetData(), pixel, 4);
    EXPECT_FALSE(oxImageProcessor::IsGrayMap(image));
    oxImageProcessor::ConvertColorToGrayMap(image);
    // The grey value agrees with the usual 0.299, 0.587 and 0.114 weights: 29.9 + 117.4 + 5.7 =
    // 153. Alpha keeps its 77.
    EXPECT_EQ(bytesOf(*image), (std::vector<unsigned char>{153, 153, 153, 77}));
    EXPECT_TRUE(oxImageProcessor::IsGrayMap(image));
    // This image has no pixels allocated, so a single-channel format has to be recognised as grey
    // from the format alone.
    EXPECT_TRUE(oxImageProcessor::IsGrayMap(new oxImage(oxImage::IT_RED8UI, 1, 1, nullptr, "r")));

    // Either side of the limit: 5 of 100 alpha values is exactly the allowed share of 0.05 and
    // passes, 6 is over it. The value 128 is further than the tolerance of 10 from both 0 and 255,
    // and the remaining pixels alternate between those two ends.
    for (int intermediate : {5, 6}) {
        oxImage alpha(oxImage::IT_RGBA8888, 10, 10, nullptr, "a");
        alpha.AllocateData();
        for (int i = 0; i < 100; ++i) {
            unsigned char* p = alpha.GetData() + 4 * i;
            p[0] = p[1] = p[2] = 128; // colour bytes are not tested
            p[3] = i < intermediate ? 128 : (i % 2 ? 0 : 255);
        }
        EXPECT_EQ(oxImageProcessor::IsBinaryImage(&alpha, 10.0f, 0.05f), intermediate == 5)
            << intermediate << " intermediate values";
    }
    // A null image gives false rather than being read; the cast gives the null argument a definite
    // pointer type.
    EXPECT_FALSE(oxImageProcessor::IsBinaryImage(static_cast<const oxImage*>(nullptr), 10.0f, 0.05f));
}
