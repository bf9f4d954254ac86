/*
 * Drives two image codec drivers purely on oxImage objects: one turns pixels into PNG or JPEG
 * bytes and back, the other does the same with DXT blocks. A test builds an image from a byte
 * vector, has a driver change it in place, then compares its format, quantity and bytes with what
 * went in. The same object often goes through compression and then decompression, so the later
 * checks rest on the earlier call, which is why those calls are asserted. Quantity counts pixels
 * while an image is raw and encoded bytes once it holds PNG or JPEG data. Refusal cases also check
 * that format, quantity and bytes stay untouched.
 */
#include "ImgTestFiles.h"

#include "drivers/imgdrivers/oxDxtDriver.h"
#include "drivers/imgdrivers/oxImgCompressorDriver.h"
#include "platform/jpegscans/testsupport/oxTestJpegScans.h"

#include "scenegraph/images/oxImage.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using Pixels = std::vector<uint8_t>;

// The new array is handed to the image and nothing here deletes it, so the caller only has to keep
// the returned pointer.
ox::oxPointer<ox::oxImage> makeImage(ox::oxImage::FormatMode format, int width, int height, const Pixels& bytes)
{
    // The trailing parentheses zero the array, so the 4 bytes past the copied pixels hold zeros,
    // not garbage.
    auto* data = new unsigned char[bytes.size() + 4]();
    std::memcpy(data, bytes.data(), bytes.size());
    return new ox::oxImage(format, width, height, data, "pixels");
}

// Returns a copy, so a snapshot taken before a driver call still holds the old bytes after the
// driver has changed the image.
Pixels bytesOf(const ox::oxImage& image)
{
    return Pixels(image.GetData(), image.GetData() + image.byteSize());
}

// Every pixel different, alpha included.
Pixels pattern(int width, int height, int bytesPerPixel)
{
    Pixels out;
    // For pixel 1 the four channels are 37, 121, 205 and 289 & 0xFF = 33. Since 37 is odd, the
    // first channel alone repeats only after 256 pixels.
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < bytesPerPixel; ++c)
            out.push_back(uint8_t((i * 37 + c * 71 + i * c * 13) & 0xFF));
    return out;
}

// Four flat 16 x 16 quadrants of clearly different colours, as the image
// holds them: JPEG's blocks and its subsampled colour stay flat inside each.
Pixels quadrants(int bytesPerPixel)
{
    // The fourth value is alpha and is copied only when bytesPerPixel is 4; with 3 the same table
    // gives plain RGB.
    static const uint8_t colours[4][4] = {
        {230, 20, 20, 255}, {20, 210, 30, 255}, {30, 40, 220, 255}, {220, 210, 40, 255}};
    Pixels out;
    // The table row is (y / 16) * 2 + x / 16: x 20, y 5 gives colour 1, and x 3, y 24 gives colour
    // 2.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            out.insert(out.end(), colours[(y / 16) * 2 + x / 16], colours[(y / 16) * 2 + x / 16] + bytesPerPixel);
    return out;
}

} // namespace

TEST(ImageCompressors, JpegAndPngRoundTripsKeepTheColours)
{
    ox::oxImgCompressorDriver driver;
    // Width and height differ, so a driver that swapped them would not give these bytes back.
    const Pixels rgba = pattern(7, 5, 4);
    const ox::oxPointer<ox::oxImage> png = makeImage(ox::oxImage::IT_RGBA8888, 7, 5, rgba);
    ASSERT_TRUE(driver.compressImage(*png, ox::IT_PNG));
    EXPECT_EQ(png->GetFormat(), ox::oxImage::IT_PNG);
    EXPECT_EQ(png->GetName(), "pixels");
    EXPECT_EQ(png->GetBound(0), 7);
    // Guards the next line, which reads 8 bytes from the encoded data.
    ASSERT_GT(png->GetQuantity(), 8);
    EXPECT_EQ(Pixels(png->GetData(), png->GetData() + 8), (Pixels{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // The encoded picture has its top row first, as files do: libpng reads the image's last row first.
    {
        ox::test::oxTestTempDir dir("pngbytes");
        // The quantity of an encoded image is its length in bytes, so it serves as the length of
        // the file to write.
        const std::string path = dir.write("c.png", std::string(png->rawData(), size_t(png->GetQuantity())));
        int width = 0, height = 0;
        const Pixels read = ox::test::readPngRgba(path, width, height);
        ASSERT_EQ(read.size(), rgba.size());
        // One row is 7 pixels of 4 bytes, so 28 bytes: the first row of the file must equal the
        // last row in memory.
        EXPECT_EQ(Pixels(read.begin(), read.begin() + 28), Pixels(rgba.end() - 28, rgba.end()));
    }
    ASSERT_TRUE(driver.decompressImage(*png));
    EXPECT_EQ(png->GetFormat(), ox::oxImage::IT_RGBA8888);
    // Quantity is back to counting pixels, 7 * 5 = 35, after having been a byte count.
    EXPECT_EQ(png->GetQuantity(), 35);
    EXPECT_EQ(bytesOf(*png), rgba);

    const Pixels rgb = quadrants(3);
    const ox::oxPointer<ox::oxImage> jpg = makeImage(ox::oxImage::IT_RGB888, 32, 32, rgb);
    ASSERT_TRUE(driver.compressImage(*jpg, ox::IT_JPG));
    EXPECT_EQ(jpg->GetFormat(), ox::oxImage::IT_JPG);
    // FF D8 is the start marker that opens a JPEG stream.
    EXPECT_EQ(Pixels(jpg->GetData(), jpg->GetData() + 2), (Pixels{0xFF, 0xD8}));
    ASSERT_TRUE(driver.decompressImage(*jpg));
    EXPECT_EQ(jpg->GetFormat(), ox::oxImage::IT_RGB888);
    EXPECT_EQ(jpg->GetQuantity(), 1024);
    const Pixels back = bytesOf(*jpg);
    ASSERT_EQ(back.size(), rgb.size());
    // The four sample points lie well inside the quadrants, away from the edges where JPEG blurs.
    // For x 24, y 7 the pixel is 7 * 32 + 24 = 248, so its bytes start at 744 and should be near
    // 20, 210, 30.
    for (int y : {7, 24})
        for (int x : {7, 24})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back[(y * 32 + x) * 3 + c], rgb[(y * 32 + x) * 3 + c], 12) << x << "," << y << " " << c;

    // An RGBA image compressed to JPEG comes back opaque RGB.
    const ox::oxPointer<ox::oxImage> opaque = makeImage(ox::oxImage::IT_RGBA8888, 32, 32, quadrants(4));
    ASSERT_TRUE(driver.compressImage(*opaque, ox::IT_JPG));
    ASSERT_TRUE(driver.decompressImage(*opaque));
    EXPECT_EQ(opaque->GetFormat(), ox::oxImage::IT_RGB888);
    EXPECT_NEAR(opaque->GetData()[0], 230, 12);
}

TEST(ImageCompressors, JpegAndPngRefusalsLeaveTheImageAsItWas)
{
    ox::oxImgCompressorDriver driver;
    EXPECT_EQ(driver.canLoad(ox::IT_JPG, {}), ox::oxImgCompressorDriver::PREFERRED);
    EXPECT_EQ(driver.canSave(ox::IT_PNG, {}), ox::oxImgCompressorDriver::PREFERRED);
    EXPECT_EQ(driver.canLoad(ox::IT_DXT1, {}), ox::oxImgCompressorDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canSave(ox::IT_RGB888, {}), ox::oxImgCompressorDriver::CANNOT_HANDLE);

    // The target matters only for rows that compress; the others carry IT_QUANTITY as a filler.
    // The printed text must match standard output exactly, so an empty string demands a silent
    // refusal.
    struct Row {
        const char* name;
        ox::oxPointer<ox::oxImage> image;
        bool compress; // else decompress
        ox::oxImageFormatMode target;
        const char* printed;
    };
    Pixels grey(16 * 8, 128);
    const Pixels greyJpeg = ox::test::encodeJpeg(16, 8, 1, grey);
    const Pixels colourJpeg = ox::test::encodeJpeg(4, 4, 3, Pixels(48, 200));
    // The file stays small in pixels, 64 x 48, while its last scan is repeated 3000 times, so a
    // check on picture size alone would let it through.
    const std::string repeated = ox::test::withLastScanRepeated(ox::test::progressiveJpeg(64, 48), 3000);
    const Pixels endlessScans(repeated.begin(), repeated.end());
    // The length of encoded data does not follow from width and height, so the quantity is set by
    // hand to the byte count that the decoder is to read.
    auto encoded = [](ox::oxImage::FormatMode format, int width, int height, const Pixels& bytes) {
        ox::oxPointer<ox::oxImage> image = makeImage(format, width, height, bytes);
        image->SetQuantity(int(bytes.size()));
        return image;
    };
    // Each row breaks one thing. The colour JPEG is really 4 x 4 but its image claims 8 x 8. The
    // truncated one keeps 40 bytes, too few for even a single 64-entry quantization table. Grey
    // JPEGs are refused although the file itself is whole.
    Row rows[] = {
        {"DXT1 to JPG", makeImage(ox::oxImage::IT_DXT1, 4, 4, Pixels(8, 1)), true, ox::IT_JPG,
         "oxImgCompressorDriver::compressImage image format is not valid"},
        {"RGB to DXT1", makeImage(ox::oxImage::IT_RGB888, 2, 2, Pixels(12, 3)), true, ox::IT_DXT1, ""},
        {"grey JPEG", encoded(ox::oxImage::IT_JPG, 16, 8, greyJpeg), false, ox::IT_QUANTITY, ""},
        {"JPEG of another size", encoded(ox::oxImage::IT_JPG, 8, 8, colourJpeg), false, ox::IT_QUANTITY, ""},
        {"truncated JPEG", encoded(ox::oxImage::IT_JPG, 4, 4, Pixels(colourJpeg.begin(), colourJpeg.begin() + 40)),
         false, ox::IT_QUANTITY, ""},
        {"JPEG of one scan 3000 times", encoded(ox::oxImage::IT_JPG, 64, 48, endlessScans), false, ox::IT_QUANTITY, ""},
        {"bytes that are no PNG", encoded(ox::oxImage::IT_PNG, 4, 4, Pixels(64, 7)), false, ox::IT_QUANTITY, ""},
        {"RGB is nothing to decompress", makeImage(ox::oxImage::IT_RGB888, 2, 2, Pixels(12, 3)), false, ox::IT_QUANTITY,
         ""},
    };
    for (Row& row : rows) {
        // All three values are taken before the call, since the driver works on the image in
        // place.
        const Pixels before = bytesOf(*row.image);
        const ox::oxImage::FormatMode format = row.image->GetFormat();
        const int quantity = row.image->GetQuantity();
        // Only one capture of standard output can be open at a time, so it has to be closed in the
        // same pass of the loop; nothing between the two calls may leave the loop early.
        testing::internal::CaptureStdout();
        const bool done =
            row.compress ? driver.compressImage(*row.image, row.target) : driver.decompressImage(*row.image);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.printed) << "case " << row.name;
        EXPECT_FALSE(done) << "case " << row.name;
        EXPECT_EQ(row.image->GetFormat(), format) << "case " << row.name;
        EXPECT_EQ(row.image->GetQuantity(), quantity) << "case " << row.name;
        EXPECT_EQ(bytesOf(*row.image), before) << "case " << row.name;
    }
}

TEST(ImageCompressors, DxtBlocksCoverTheImageAndDecodeBack)
{
    ox::oxDxtDriver driver;
    for (auto format : {ox::IT_DXT1, ox::IT_DXT1_ALPHA, ox::IT_DXT5}) {
        EXPECT_EQ(driver.canLoad(format, {}), ox::oxDxtDriver::PREFERRED);
        EXPECT_EQ(driver.canSave(format, {}), ox::oxDxtDriver::PREFERRED);
    }
    EXPECT_EQ(driver.canSave(ox::IT_JPG, {}), ox::oxDxtDriver::CANNOT_HANDLE);

    struct Row {
        const char* name;
        ox::oxImageFormatMode target;
        // Blocks cover 4 x 4 pixels, so 5 pixels round up to 2 blocks each way, 4 in all. DXT1
        // with alpha counts 16 bytes a block like DXT5, not the 8 of plain DXT1.
        uint32_t bytes; // the blocks of a 5 x 5 image
    };
    const Row rows[] = {
        {"DXT5", ox::IT_DXT5, 64}, {"DXT1", ox::IT_DXT1, 32}, {"DXT1 with alpha", ox::IT_DXT1_ALPHA, 64}};
    // Flat colour: DXT keeps it exactly.
    Pixels flat;
    for (int i = 0; i < 25; ++i)
        flat.insert(flat.end(), {200, 100, 0});
    for (const Row& row : rows) {
        const ox::oxPointer<ox::oxImage> image = makeImage(ox::oxImage::IT_RGB888, 5, 5, flat);
        ASSERT_TRUE(driver.compressImage(*image, row.target)) << "case " << row.name;
        EXPECT_EQ(image->GetFormat(), ox::oxImage::FormatMode(row.target)) << "case " << row.name;
        EXPECT_GE(image->byteSize(), row.bytes) << "case " << row.name;
        ASSERT_TRUE(driver.decompressImage(*image)) << "case " << row.name;
        EXPECT_EQ(image->GetFormat(), ox::oxImage::IT_RGBA8888) << "case " << row.name;
        EXPECT_EQ(image->GetQuantity(), 25) << "case " << row.name;
        Pixels expected;
        for (int i = 0; i < 25; ++i)
            expected.insert(expected.end(), {200, 100, 0, 255});
        // 5-bit red and 6-bit green of the block colours, within one step.
        const Pixels back = bytesOf(*image);
        ASSERT_EQ(back.size(), expected.size()) << "case " << row.name;
        // The 5-bit level nearest to 200 is 24, which expands to 198, and the 6-bit level nearest
        // to 100 is 25, which expands to 101; both lie within the tolerance of 4.
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_NEAR(back[i], expected[i], 4) << "case " << row.name << " byte " << i;
    }

    // The blocks of a 5 x 5 image: 4 of 16 bytes, or 4 of 8.
    const ox::oxPointer<ox::oxImage> dxt5 = makeImage(ox::oxImage::IT_RGB888, 5, 5, flat);
    // The loop above only sets a lower bound on the size; here it has to be exact.
    ASSERT_TRUE(driver.compressImage(*dxt5, ox::IT_DXT5));
    EXPECT_EQ(dxt5->byteSize(), 64u);
    const ox::oxPointer<ox::oxImage> dxt1 = makeImage(ox::oxImage::IT_RGB888, 5, 5, flat);
    ASSERT_TRUE(driver.compressImage(*dxt1, ox::IT_DXT1));
    EXPECT_EQ(dxt1->byteSize(), 32u);
}

TEST(ImageCompressors, DxtOneWithAlphaKeepsGradedAlphaAsDxtFiveBlocksDo)
{
    Pixels rgba;
    // Alpha climbs in 16 even steps from 0 to 15 * 17 = 255, while the colour stays the same for
    // the whole block.
    for (int i = 0; i < 16; ++i)
        rgba.insert(rgba.end(), {90, 160, 30, uint8_t(i * 17)});
    ox::oxDxtDriver driver;
    const ox::oxPointer<ox::oxImage> image = makeImage(ox::oxImage::IT_RGBA8888, 4, 4, rgba);
    ASSERT_TRUE(driver.compressImage(*image, ox::IT_DXT1_ALPHA));
    unsigned char block[64];
    // A 4 x 4 image is exactly one block, which decodes to 16 * 4 = 64 bytes. It is decoded by
    // hand before decompressImage, because that call replaces the block data in the image.
    ox::oxDxtDriver::DecompressBlockDXT5(image->GetData(), block);
    ASSERT_TRUE(driver.decompressImage(*image));
    EXPECT_EQ(bytesOf(*image), Pixels(block, block + 64));
    // DXT5's eight interpolated levels; DXT1's alpha would be 0 or 255.
    std::set<uint8_t> levels;
    for (int i = 0; i < 16; ++i) {
        // Eight levels spread over 0 to 255 lie about 36 apart, so rounding to the nearest one
        // costs up to about 18.
        EXPECT_NEAR(image->GetData()[i * 4 + 3], i * 17, 20) << "pixel " << i;
        levels.insert(image->GetData()[i * 4 + 3]);
    }
    EXPECT_GE(levels.size(), 6u);

    // Colour 1 stays 0, below colour 0, which in DXT1 selects the mode without transparent pixels.
    // Index 0 then picks 0xFFFF, whose 5, 6 and 5 bits are all set and expand to 255 each.
    Pixels blockBytes(8, 0);
    blockBytes[0] = 0xFF; // colour 0 a 16-bit white-ish, all indices 0
    blockBytes[1] = 0xFF;
    unsigned char decoded[64];
    ox::oxDxtDriver::DecompressBlockDXT1(blockBytes.data(), decoded);
    EXPECT_EQ(Pixels(decoded, decoded + 4), (Pixels{255, 255, 255, 255}));
}

// Images come from streams: their byte count must hold every block before
// libsquish reads them.
TEST(ImageCompressors, TruncatedDxtDataAreRefused)
{
    ox::oxDxtDriver driver;
    struct Row {
        const char* name;
        ox::oxImage::FormatMode format;
        int width, height, quantity;
        bool accepted;
    };
    // A quantity of 48 out of 64 holds three of the four blocks that 8 x 8 needs. For DXT5 at 5 x
    // 5 the pixel count 25 falls short of the 64 bytes of its four blocks. The last row has 2^40
    // pixels, which wraps to 0 in 32 bits, so a product taken in 32 bits would find any quantity
    // large enough.
    const Row rows[] = {
        {"DXT1 8 x 8 whole", ox::oxImage::IT_DXT1, 8, 8, 64, true},
        {"DXT1 8 x 8 one block short", ox::oxImage::IT_DXT1, 8, 8, 48, false},
        {"DXT5 5 x 5 counting pixels only", ox::oxImage::IT_DXT5, 5, 5, 25, false},
        {"DXT5 5 x 5 whole", ox::oxImage::IT_DXT5, 5, 5, 64, true},
        {"no width", ox::oxImage::IT_DXT5, 0, 4, 16, false},
        {"bounds past 32 bits", ox::oxImage::IT_DXT1, 1 << 20, 1 << 20, 64, false},
    };
    for (const Row& row : rows) {
        // Bounds and quantity are set separately so that they can disagree, as they may in a
        // damaged stream.
        ox::oxPointer<ox::oxImage> image = new ox::oxImage(row.format, 1, nullptr, "blocks");
        image->SetBound(0, row.width);
        image->SetBound(1, row.height);
        image->SetQuantity(row.quantity);
        // Has to follow SetQuantity, as the buffer must be as large as the byteSize that the next
        // line clears.
        image->AllocateData();
        std::memset(image->GetData(), 0, image->byteSize());
        EXPECT_EQ(driver.decompressImage(*image), row.accepted) << "case " << row.name;
        EXPECT_EQ(image->GetFormat(), row.accepted ? ox::oxImage::IT_RGBA8888 : row.format) << "case " << row.name;
    }
}
