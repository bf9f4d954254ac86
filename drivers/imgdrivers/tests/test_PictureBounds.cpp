/*
 * Checks which pictures the file driver and the compressor driver agree to decode, and which they
 * refuse or reduce. The helpers build PNG, MNG, TIFF and JPEG content byte by byte or through an
 * encoder, so that a header can declare more than its data hold. Most tests are tables: a row
 * writes its file or holds its bytes, the driver is run on it, and the result is compared with the
 * row. For files, the text sent to stderr is part of the result, because a refusal has to give its
 * reason.
 */
#include "ImgTestFiles.h"

#include "drivers/imgdrivers/oxImageIODriver.h"
#include "drivers/imgdrivers/oxImgCompressorDriver.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxTextureBudget.h"
#include "system/testsupport/oxTestTempDir.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Appends the highest byte first, the order PNG-family files use: 16 becomes 00 00 00 10.
void put32be(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 255);
}

// Appends the low byte first and drops what lies above 16 bits: 0x0102 becomes 02 01.
void put16le(std::string& out, uint32_t value)
{
    out += char(value & 255);
    out += char((value >> 8) & 255);
}

// The low half goes first, so the four bytes run from lowest to highest: 8 becomes 08 00 00 00.
void put32le(std::string& out, uint32_t value)
{
    put16le(out, value & 0xFFFF);
    put16le(out, value >> 16);
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. When the lowest bit is
// set, 0 - 1 gives a mask of all ones and the polynomial is mixed in; otherwise the mask is 0 and
// the value is only shifted.
uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Read as unsigned: a byte such as 0x89 taken from a signed char would spread ones over the
    // upper 24 bits.
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG-family chunk: length, type, data, CRC of type and data.
std::string chunk(const char* type, const std::string& data)
{
    std::string out;
    // The length counts the data alone, not the type or the CRC: an empty IEND has length 0 and
    // takes 12 bytes in all.
    put32be(out, uint32_t(data.size()));
    const std::string body = type + data;
    out += body;
    put32be(out, crc32(body));
    return out;
}

// A flat RGB picture with every sample at the same level, returned as a string so that it can be
// put inside another file or written as it is.
std::string jpegOf(int width, int height, uint8_t level = 128)
{
    const std::vector<uint8_t> jpeg =
        ox::test::encodeJpeg(width, height, 3, std::vector<uint8_t>(size_t(width) * size_t(height) * 3, level));
    return std::string(jpeg.begin(), jpeg.end());
}

// An MNG of one frame, the JPEG held as a JNG: what Qt's MNG reader decodes
// whatever the file is named.
std::string mngHoldingJpeg(int width, int height)
{
    std::string header;
    // Seven 32-bit fields make the 28 bytes of MHDR, with the width and height first.
    for (uint32_t value : {uint32_t(width), uint32_t(height), 1u, 1u, 1u, 0u, 0u})
        put32be(header, value);
    std::string jng;
    put32be(jng, uint32_t(width));
    put32be(jng, uint32_t(height));
    // The length is given because the text holds zero bytes; without it the string would stop
    // after the first three.
    jng += std::string("\x0A\x08\x08\x00\x00\x00\x00\x00", 8);
    // The JNG chunks stand directly in the MNG stream, with no signature of their own, and the
    // complete JPEG file is the data of JDAT.
    return std::string("\x8AMNG\r\n\x1A\n", 8) + chunk("MHDR", header) + chunk("JHDR", jng) +
           chunk("JDAT", jpegOf(width, height)) + chunk("IEND", "") + chunk("MEND", "");
}

// An 8-bit RGBA PNG header of the size given, followed by idatBytes of
// data that no decoder gets far in.
std::string pngDeclaring(uint32_t width, uint32_t height, size_t idatBytes)
{
    // The size is written as told and never compared with the data, while the CRCs are correct, so
    // the file is wrong only in what it promises.
    std::string header;
    put32be(header, width);
    put32be(header, height);
    // Five bytes after the two sizes complete the 13 bytes of IHDR; the explicit length keeps the
    // zeros.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", std::string(idatBytes, 'x')) +
           chunk("IEND", "");
}

// An uncompressed grey TIFF of one row a strip, holding the data of
// `rows` rows: the strips past them name the last one again.
std::string tiffOfStrips(uint32_t width, uint32_t height, uint32_t rows)
{
    const uint32_t entries = 9;
    // The file is laid out as an 8-byte header, the directory, the table of strip offsets, the
    // table of strip sizes, then the rows. The directory takes 2 + 9 * 12 + 4 bytes, so the
    // offsets start at 122. With a height of 64 the sizes start at 378 and the rows at 634.
    const uint32_t offsetsAt = 8 + 2 + entries * 12 + 4;
    const uint32_t countsAt = offsetsAt + height * 4;
    const uint32_t dataAt = countsAt + height * 4;
    std::string out("II*\0", 4);
    // The directory follows at once, at offset 8.
    put32le(out, 8);
    put16le(out, entries);
    // An entry is 12 bytes: tag, type, count and a 4-byte value. A single short takes the first
    // two bytes of the value and the other two are zero.
    const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        put16le(out, tag);
        put16le(out, type);
        put32le(out, count);
        if (type == 3 && count == 1) {
            put16le(out, value);
            put16le(out, 0);
        } else {
            put32le(out, value);
        }
    };
    // Tags go in rising order, as TIFF asks, and the number of these calls must equal entries,
    // since each offset worked out above depends on it.
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    // With more than one strip the field holds where the table is, not the value itself. A single
    // offset would have to stand in the entry, so the height must be above 1.
    entry(273, 4, height, offsetsAt);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 1);
    entry(279, 4, height, countsAt);
    // No further directory follows; these are the last 4 bytes counted in offsetsAt.
    put32le(out, 0);
    // For 64 strips and 63 rows, strips 62 and 63 both point to 634 + 62 * 64 = 4602. At least one
    // row is needed, because rows - 1 is unsigned and would wrap at 0.
    for (uint32_t i = 0; i < height; ++i)
        put32le(out, dataAt + std::min(i, rows - 1) * width);
    for (uint32_t i = 0; i < height; ++i)
        put32le(out, width);
    // Each row has its own grey, taken modulo 256, so neighbouring rows differ.
    for (uint32_t row = 0; row < rows; ++row)
        out += std::string(width, char(row * 7));
    return out;
}

// A grey TIFF of one strip holding the data given, compressed as told.
std::string tiffOfOneStrip(uint32_t width, uint32_t height, uint32_t compression, const std::string& data)
{
    const uint32_t entries = 9;
    std::string out("II*\0", 4);
    put32le(out, 8);
    put16le(out, entries);
    // Every value here has a count of 1 and fits in its entry, so no tables are needed after the
    // directory.
    const auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
        put16le(out, tag);
        put16le(out, type);
        put32le(out, 1);
        if (type == 3) {
            put16le(out, value);
            put16le(out, 0);
        } else {
            put32le(out, value);
        }
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, compression);
    entry(262, 3, 1);
    // The strip starts right behind the directory, at 8 + 2 + 108 + 4 = 122, which is where the
    // data are appended at the end.
    entry(273, 4, 8 + 2 + entries * 12 + 4);
    entry(277, 3, 1);
    // A strip as high as the picture makes it the only one.
    entry(278, 4, height);
    entry(279, 4, uint32_t(data.size()));
    put32le(out, 0);
    return out + data;
}

std::string qtFile(const ox::test::oxTestTempDir& dir, const std::string& name, const char* format, int width,
                   int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(120, 60, 30));
    // The format is passed to Qt explicitly, so the content follows it and not the extension:
    // "bmp.jpg" really holds a BMP. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    EXPECT_TRUE(picture.save(QString::fromStdString(dir.file(name)), format)) << name;
    return dir.file(name);
}

// What one load gave. The size stays 0 x 0 when nothing was loaded, which is what the rows for
// refused pictures expect.
struct Outcome {
    bool loaded = false;
    int width = 0, height = 0;
    std::string said;
};

Outcome load(const ox::oxImageIODriver& driver, const std::string& path, int request = 36)
{
    Outcome outcome;
    ox::oxPointer<ox::oxImage> image;
    // Capturing starts just before the load and ends right after it, so the text belongs to this
    // one picture. Each capture has to be closed before the next begins.
    testing::internal::CaptureStderr();
    outcome.loaded = driver.loadImage(image, path, "", ox::oxImageFormatMode(request));
    outcome.said = testing::internal::GetCapturedStderr();
    if (outcome.loaded && image) {
        outcome.width = image->GetBound(0);
        outcome.height = image->GetBound(1);
    }
    return outcome;
}

} // namespace

// Qt chooses its decoder from the content whatever the name: a texture is
// read only as the formats the driver claims, by its first bytes, and every
// other content is refused with the reason, before any decoder sees it.
TEST(ImageIODriver, ContentOfAnotherFormatIsRefusedWhateverTheFileIsNamed)
{
    ox::test::oxTestTempDir dir("imgcontent");
    struct Row {
        const char* name;
        std::function<std::string()> write;
        bool loads;
    };
    // The rows only hold how to write a file; it is written when the loop reaches the row. The
    // closures refer to dir, which therefore has to outlive them.
    const Row rows[] = {
        {"an MNG holding a JPEG, named .png", [&] { return dir.write("tex.png", mngHoldingJpeg(32, 16)); }, false},
        {"a BMP named .jpg", [&] { return qtFile(dir, "bmp.jpg", "BMP", 8, 4); }, false},
        {"a PPM named .tiff", [&] { return qtFile(dir, "ppm.tiff", "PPM", 8, 4); }, false},
        {"text named .png", [&] { return dir.write("text.png", "not a picture at all"); }, false},
        {"a JPEG named .png", [&] { return dir.write("jpeg.png", jpegOf(8, 4)); }, true},
        {"a TIFF named .jpg", [&] { return qtFile(dir, "tiff.jpg", "TIFF", 8, 4); }, true},
        {"a PNG named .tiff", [&] { return qtFile(dir, "png.tiff", "PNG", 8, 4); }, true},
    };
    const ox::oxImageIODriver driver;
    for (const Row& row : rows) {
        const std::string path = row.write();
        // The answer must depend on the content alone, so each file is loaded under several
        // requested formats.
        for (const int request : {0, 1, 36}) {
            const Outcome outcome = load(driver, path, request);
            EXPECT_EQ(outcome.loaded, row.loads) << "case " << row.name << ", request " << request;
            if (row.loads) {
                EXPECT_EQ(outcome.width, 8) << "case " << row.name;
            } else {
                // The whole of stderr is compared, so an extra message from a decoder would fail
                // the row as well.
                EXPECT_EQ(outcome.said,
                          "Error oxImageIODriver::loadImage : not a JPEG, PNG or TIFF picture : " + path + "\n")
                    << "case " << row.name;
            }
        }
    }
}

// A few kilobytes that decode to gigabytes: strips that all name one block,
// or a header declaring far more than the compressed data can give, are
// refused from the file's structure; flat pictures at the compressor's own
// best ratio still load.
TEST(ImageIODriver, PicturesOfFarMoreThanTheirDataCanGiveAreRefused)
{
    ox::test::oxTestTempDir dir("imgbombs");
    struct Row {
        const char* name;
        std::function<std::string()> write;
        const char* said; // nullptr: the picture loads
    };
    // Refused rows stand beside close relatives that must load. In the first row 4096 strips name
    // one row of 4096 bytes: a file of 36986 bytes declares 16 MB of pixels. The 63-row case shows
    // that a single shared strip is enough to be refused, while 64 strips of their own load.
    const Row rows[] = {
        {"TIFF of 4096 strips sharing one row", [&] { return dir.write("shared.tiff", tiffOfStrips(4096, 4096, 1)); },
         "the picture's strips share their data"},
        {"TIFF of 64 strips, the last two sharing one row",
         [&] { return dir.write("few.tiff", tiffOfStrips(64, 64, 63)); }, "the picture's strips share their data"},
        {"TIFF of 64 strips of their own", [&] { return dir.write("own.tiff", tiffOfStrips(64, 64, 64)); }, nullptr},
        {"TIFF of 4096 strips, all but one past the end of the file",
         [&] {
             // Cutting 4095 rows off the end leaves both tables and the first row. The offsets all
             // differ, so nothing is shared and the refusal has to come from the missing data.
             const std::string bytes = tiffOfStrips(4096, 4096, 4096);
             return dir.write("cut.tiff", bytes.substr(0, bytes.size() - 4096 * 4095));
         },
         "the picture's strips hold too little for the picture it declares"},
        {"TIFF whose JPEG strip repeats a scan 3000 times",
         [&] {
             // The picture is only 64 x 48, so its size gives no cause for refusal; the expected
             // reason is the number of scans.
             const std::vector<uint8_t> grey = ox::test::encodeJpeg(64, 48, 1, std::vector<uint8_t>(64 * 48, 90), true);
             return dir.write("scans.tiff", tiffOfOneStrip(64, 48, 7,
                                                           ox::test::withLastScanRepeated(
                                                               std::string(grey.begin(), grey.end()), 3000)));
         },
         "more scans than a picture needs"},
        {"TIFF of one JPEG strip",
         [&] {
             // The same picture without repeated scans must load, which shows that JPEG inside
             // TIFF is not refused as such.
             const std::vector<uint8_t> grey = ox::test::encodeJpeg(64, 48, 1, std::vector<uint8_t>(64 * 48, 90));
             return dir.write("jpeg.tiff", tiffOfOneStrip(64, 48, 7, std::string(grey.begin(), grey.end())));
         },
         nullptr},
        {"PNG of 4000 x 4000 with 1 KB of data", [&] { return dir.write("short.png", pngDeclaring(4000, 4000, 1024)); },
         "the file is too small for the picture it declares"},
        {"flat PNG of 2048 x 2048",
         [&] {
             const std::string path = dir.file("flat.png");
             // 12 MB of equal bytes shrink to a small file, close to the limit of about 1000 to 1
             // for deflate. The 4000 x 4000 PNG above would need 64 MB from 1 KB, some 62500 to 1,
             // so a bound on the ratio can tell the two apart.
             EXPECT_TRUE(ox::test::writePngFile(path, 2048, 2048, 3, 8, std::vector<uint8_t>(2048 * 2048 * 3, 7)));
             return path;
         },
         nullptr},
        {"flat TIFF of 1024 x 1024", [&] { return qtFile(dir, "flat.tiff", "TIFF", 1024, 1024); }, nullptr},
    };
    const ox::oxImageIODriver driver;
    for (const Row& row : rows) {
        const std::string path = row.write();
        const Outcome outcome = load(driver, path);
        // A row without a message is one that loads; the captured text is shown if it does not.
        EXPECT_EQ(outcome.loaded, row.said == nullptr) << "case " << row.name << ": " << outcome.said;
        if (row.said) {
            EXPECT_EQ(outcome.said, "Error oxImageIODriver::loadImage : " + std::string(row.said) + " : " + path + "\n")
                << "case " << row.name;
        }
    }
}

// What the GL cannot take is never decoded whole: a JPEG decodes reduced
// by libjpeg itself, other pictures are refused from their header.
TEST(ImageIODriver, PicturesPastATexturesSideAreReducedOrRefused)
{
    ox::test::oxTestTempDir dir("imgsides");
    struct Row {
        const char* name;
        std::function<std::string()> write;
        int width, height; // 0: refused
        const char* said;
    };
    // Reduction goes by halves until both sides fit in 8192: 9000 needs one step and gives 4500 x
    // 8, while 20000 is still 10000 after one and needs a second, giving 4 x 5000. The last row
    // has a side of exactly 8192, which is allowed and must come through unreduced.
    const Row rows[] = {
        {"JPEG of 9000 x 16", [&] { return dir.write("wide.jpg", jpegOf(9000, 16)); }, 4500, 8,
         "Warning oxImageIODriver::loadImage : picture reduced to 4500 x 8 (9000 x 16 is larger than a texture may "
         "be)"},
        {"grey JPEG of 16 x 20000",
         [&] {
             // One channel, so one byte per pixel: the reduction has to work for grey JPEGs as
             // well as for colour ones.
             const std::vector<uint8_t> grey = ox::test::encodeJpeg(16, 20000, 1, std::vector<uint8_t>(16 * 20000, 50));
             return dir.write("tall.jpg", std::string(grey.begin(), grey.end()));
         },
         4, 5000, "picture reduced to 4 x 5000"},
        {"PNG of 9000 x 4", [&] { return qtFile(dir, "wide.png", "PNG", 9000, 4); }, 0, 0,
         "Error oxImageIODriver::loadImage : picture larger than a texture may be (9000 x 4, at most 8192 a side)"},
        {"TIFF of 4 x 9000", [&] { return qtFile(dir, "tall.tiff", "TIFF", 4, 9000); }, 0, 0,
         "picture larger than a texture may be (4 x 9000, at most 8192 a side)"},
        {"PNG of 8192 x 2", [&] { return qtFile(dir, "edge.png", "PNG", 8192, 2); }, 8192, 2, ""},
    };
    const ox::oxImageIODriver driver;
    for (const Row& row : rows) {
        const std::string path = row.write();
        for (const int request : {0, 1, 36}) {
            const Outcome outcome = load(driver, path, request);
            EXPECT_EQ(outcome.loaded, row.width != 0) << "case " << row.name << ", request " << request;
            EXPECT_EQ(outcome.width, row.width) << "case " << row.name << ", request " << request;
            EXPECT_EQ(outcome.height, row.height) << "case " << row.name << ", request " << request;
            // Only a part of the message is looked for, so a row may leave out the prefix or the
            // path. An empty text is found in any output, so the last row is judged by its size
            // alone.
            EXPECT_NE(outcome.said.find(row.said), std::string::npos) << "case " << row.name << ": " << outcome.said;
        }
    }
}

// The pictures of one model load share one budget: past it JPEGs decode
// reduced and other pictures are refused with the reason; a load inside
// the model's load spends the same budget, and outside any load there is none.
TEST(ImageIODriver, TheTexturesOfOneModelShareOneBudget)
{
    ox::test::oxTestTempDir dir("imgbudget");
    // At 4 bytes per pixel each of these 64 x 64 pictures costs 16384 bytes when decoded whole.
    const std::string png = qtFile(dir, "a.png", "PNG", 64, 64);
    const std::string jpeg = dir.write("a.jpg", jpegOf(64, 64));
    const ox::oxImageIODriver driver;
    {
        // Two 64 x 64 pictures and a quarter of a third.
        const ox::oxTextureBudget::Scope model(2 * 64 * 64 * 4 + 32 * 32 * 4);
        // The budget starts at 2 * 16384 + 4096 = 36864 bytes.
        ox::oxTextureBudget* budget = ox::oxTextureBudget::current();
        ASSERT_NE(budget, nullptr);
        EXPECT_TRUE(load(driver, png, 1).loaded);
        {
            // A scope opened inside another gives no amount and must leave the outer budget
            // current, not start a new one.
            const ox::oxTextureBudget::Scope part;
            EXPECT_EQ(ox::oxTextureBudget::current(), budget);
            EXPECT_TRUE(load(driver, png, 1).loaded);
        }
        // Both pictures were paid from the same budget, the one loaded in the inner scope
        // included: 36864 - 32768 = 4096.
        EXPECT_EQ(budget->remaining(), uint64_t(32 * 32 * 4));
        // This has to come before the JPEG, while 4096 bytes are left. A refused picture must take
        // nothing, or the JPEG below would not fit.
        const Outcome refused = load(driver, png, 1);
        EXPECT_FALSE(refused.loaded);
        EXPECT_EQ(refused.said, "Error oxImageIODriver::loadImage : the model's textures have taken their budget "
                                "(64 x 64 needs 16 KB, 4 KB left) : " +
                                    png + "\n");
        // One halving gives 32 x 32 * 4 = 4096 bytes, exactly what is left, so the budget ends at
        // 0.
        const Outcome reduced = load(driver, jpeg, 1);
        EXPECT_TRUE(reduced.loaded);
        EXPECT_EQ(reduced.width, 32);
        EXPECT_NE(reduced.said.find("picture reduced to 32 x 32 (64 x 64 passes what the model's textures have left)"),
                  std::string::npos)
            << reduced.said;
        EXPECT_EQ(budget->remaining(), 0u);
    }
    EXPECT_EQ(ox::oxTextureBudget::current(), nullptr);
    // The same PNG that was refused above loads again once no budget is current.
    EXPECT_TRUE(load(driver, png, 1).loaded);
}

// Pictures held in a scene stream are decoded only as the format the image
// claims, and only when the header declares the image's own size.
TEST(ImgCompressorDriver, OnlyTheClaimedFormatAtTheImagesOwnSizeIsDecoded)
{
    const std::string jpeg = jpegOf(16, 8);
    // The same file declaring 16000 x 16000: libjpeg would fill the rows its
    // data do not hold, a gigabyte of them.
    std::string huge = jpeg;
    // Looks for the marker of a baseline frame header, which holds the picture's size; the test
    // stops if the encoder wrote none.
    const size_t frame = huge.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Behind the marker come two bytes of length and one of precision, so the height is at +5 and
    // the width at +7. Both are stored high byte first: 16000 is 0x3E80, written as 3E 80.
    for (const size_t at : {frame + 5, frame + 7}) {
        huge[at] = char(16000 >> 8);
        huge[at + 1] = char(16000 & 255);
    }
    struct Row {
        const char* name;
        ox::oxImage::FormatMode format;
        std::string data;
        int width, height;
        bool decodes;
    };
    // The row of another size has an image of 8 x 8 against a header of 16 x 8. In the two
    // oversized rows the image and the header agree, so comparing sizes is not enough and the
    // refusal has to come from how little data there is.
    const std::vector<Row> rows{
        {"a JPEG", ox::oxImage::IT_JPG, jpeg, 16, 8, true},
        {"a JPEG claimed as PNG", ox::oxImage::IT_PNG, jpeg, 16, 8, false},
        {"an MNG claimed as PNG", ox::oxImage::IT_PNG, mngHoldingJpeg(16, 8), 16, 8, false},
        {"a JPEG of another size", ox::oxImage::IT_JPG, jpeg, 8, 8, false},
        {"a JPEG declaring 16000 x 16000", ox::oxImage::IT_JPG, huge, 16000, 16000, false},
        {"a PNG of 4000 x 4000 with 1 KB of data", ox::oxImage::IT_PNG, pngDeclaring(4000, 4000, 1024), 4000, 4000,
         false},
    };
    const ox::oxImgCompressorDriver driver;
    for (const Row& row : rows) {
        // Four zero bytes are kept behind the data; the quantity set below does not count them.
        auto* bytes = new unsigned char[row.data.size() + 4]();
        std::memcpy(bytes, row.data.data(), row.data.size());
        const ox::oxPointer<ox::oxImage> image = new ox::oxImage(row.format, 1, bytes, "stream");
        image->SetBound(0, row.width);
        image->SetBound(1, row.height);
        // The length of the compressed data has to be set apart, as the width and height say
        // nothing about it.
        image->SetQuantity(int(row.data.size()));
        EXPECT_EQ(driver.decompressImage(*image), row.decodes) << "case " << row.name;
        // Decoding changes the image in place, and a refusal must leave its claimed format as it
        // was.
        EXPECT_EQ(image->GetFormat(), row.decodes ? ox::oxImage::IT_RGB888 : row.format) << "case " << row.name;
    }
}
