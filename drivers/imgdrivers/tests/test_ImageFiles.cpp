/*
 * Checks the path between picture files and oxImage in both directions, then the pixel conversion
 * underneath it. Tests write files with Qt, helper encoders or patched bytes into a temporary
 * folder, call oxImageIODriver, and compare the result with expected pixels or with an independent
 * reader. An image holds its bottom row first while files and QImage start at the top, so
 * expectations are flipped, except for oxQTImageConverter, which keeps the row order. Load
 * requests are plain numbers cast to the format enum: 0 asks for RGB, 1 for RGBA and 36 for the
 * file's own format. A failed load must leave the image pointer null.
 */
#include "ImgTestFiles.h"

#include "drivers/imgdrivers/detail/oxQImagePixels.h"
#include "drivers/imgdrivers/oxImageIODriver.h"
#include "drivers/imgdrivers/oxQTImageConverter.h"

#include "platform/jpegscans/testsupport/oxTestJpegScans.h"

#include "scenegraph/images/oxImage.h"
#include "system/testsupport/oxTestTempDir.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Rows of a picture (top row first) as an image holds them (bottom row first).
Bytes bottomUp(const Bytes& topDown, int width, int height, int bytesPerPixel)
{
    // For a 2 x 2 RGB picture a row is 6 bytes: bytes 6 to 11 are copied first, then 0 to 5. The
    // row counter must stay signed, because the loop ends when it drops to -1.
    Bytes out;
    const size_t row = size_t(width) * size_t(bytesPerPixel);
    for (int y = height - 1; y >= 0; --y)
        out.insert(out.end(), topDown.begin() + long(y * row), topDown.begin() + long((y + 1) * row));
    return out;
}

Bytes imageBytes(const ox::oxImage& image)
{
    return Bytes(image.GetData(), image.GetData() + image.byteSize());
}

// A 2 x 2 ARGB32 picture written by Qt: red, green / blue, half-transparent
// grey (top row first).
std::string writeQtArgb(const std::string& path)
{
    // The two alphas below 255 show whether a load keeps alpha, drops it or mixes it into the
    // colours.
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(0, 255, 0, 255));
    picture.setPixel(0, 1, qRgba(0, 0, 255, 200));
    picture.setPixel(1, 1, qRgba(90, 90, 90, 128));
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));
    return path;
}

// Colours that tell every channel apart, 3 x 2, top row first.
const Bytes kRgb = {250, 10, 20, 30, 240, 40, 50, 60, 230, 200, 100, 0, 0, 120, 220, 7, 8, 9};

} // namespace

TEST(ImageIODriver, FilesOfEveryWriterLoadWithTheirColoursBottomRowFirst)
{
    ox::test::oxTestTempDir dir("imgfiles");
    // A grey picture of width 5: its rows are 5 bytes in the file, padded to 8 in Qt.
    const Bytes grey = {0, 40, 80, 120, 160, 200, 210, 220, 230, 255};
    // A grey level becomes three equal channels, as the driver is expected to widen grey files to
    // RGB.
    Bytes greyRgb;
    for (uint8_t v : grey)
        greyRgb.insert(greyRgb.end(), {v, v, v});
    Bytes rgba;
    // The same colours with an opaque alpha, for a load that asks for RGBA from a file that has
    // none.
    for (size_t i = 0; i < kRgb.size(); i += 3)
        rgba.insert(rgba.end(), {kRgb[i], kRgb[i + 1], kRgb[i + 2], 255});

    // The file is written by a function and not in advance, so it appears only when the loop
    // reaches its row.
    struct Row {
        const char* name;
        std::function<std::string()> write;
        int request;
        ox::oxImage::FormatMode format;
        int width, height;
        Bytes topDown; // expected pixels, top row first
    };
    // The order of the rows matters: the last one loads the grey.png that the first one wrote and
    // does not write it again.
    const Row rows[] = {
        {"grey PNG of width 5",
         [&] {
             const std::string path = dir.file("grey.png");
             EXPECT_TRUE(ox::test::writePngFile(path, 5, 2, 1, 8, grey));
             return path;
         },
         0, ox::oxImage::IT_RGB888, 5, 2, greyRgb},
        {"ARGB32 keeps its own format and alpha", [&] { return writeQtArgb(dir.file("argb.png")); }, 36,
         ox::oxImage::IT_RGBA8888, 2, 2, Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 200, 90, 90, 90, 128}},
        {"32-bit with request 0 drops alpha", [&] { return writeQtArgb(dir.file("argb0.png")); }, 0,
         ox::oxImage::IT_RGB888, 2, 2, Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90}},
        {"24-bit PNG",
         [&] {
             const std::string path = dir.file("rgb.png");
             EXPECT_TRUE(ox::test::writePngFile(path, 3, 2, 3, 8, kRgb));
             return path;
         },
         0, ox::oxImage::IT_RGB888, 3, 2, kRgb},
        {"16-bit PNG",
         [&] {
             const std::string path = dir.file("rgb16.png");
             EXPECT_TRUE(ox::test::writePngFile(path, 3, 2, 3, 16, kRgb));
             return path;
         },
         1, ox::oxImage::IT_RGBA8888, 3, 2, rgba},
        {"24-bit TIFF",
         [&] {
             const std::string path = dir.file("rgb.tiff");
             EXPECT_TRUE(ox::test::writeTiffFile(path, 3, 2, kRgb));
             return path;
         },
         0, ox::oxImage::IT_RGB888, 3, 2, kRgb},
        {"grey PNG as RGBA", [&] { return dir.file("grey.png"); }, 1, ox::oxImage::IT_RGBA8888, 5, 2,
         [&] {
             // Runs at once through the trailing parentheses, unlike the write functions, because
             // this column holds the pixels themselves.
             Bytes out;
             for (uint8_t v : grey)
                 out.insert(out.end(), {v, v, v, 255});
             return out;
         }()},
    };
    ox::oxImageIODriver driver;
    for (const Row& row : rows) {
        const std::string path = row.write();
        ox::oxPointer<ox::oxImage> image;
        // With an empty name the image takes the file's path as its name, which is checked below.
        ASSERT_TRUE(driver.loadImage(image, path, "", ox::oxImageFormatMode(row.request))) << "case " << row.name;
        ASSERT_TRUE(image) << "case " << row.name;
        EXPECT_EQ(image->GetFormat(), row.format) << "case " << row.name;
        EXPECT_EQ(image->GetBound(0), row.width) << "case " << row.name;
        EXPECT_EQ(image->GetBound(1), row.height) << "case " << row.name;
        EXPECT_EQ(image->GetName(), path) << "case " << row.name;
        // Enough for this table, whose rows expect either RGBA8888 or RGB888.
        const int bytesPerPixel = row.format == ox::oxImage::IT_RGBA8888 ? 4 : 3;
        EXPECT_EQ(imageBytes(*image), bottomUp(row.topDown, row.width, row.height, bytesPerPixel))
            << "case " << row.name;
    }
}

// Colour JPEGs decode straight into the image; they must come out as Qt's
// reader gives them (same decoder), bottom row first, in both requested
// formats; grey files and a cut file take the reader's way as before.
TEST(ImageIODriver, JpegsDecodeAsQtReadsThemInBothFormats)
{
    ox::test::oxTestTempDir dir("imgjpeg");
    // 37 x 23 is no multiple of 8 either way, so the last blocks are only partly used. An RGB row
    // is 37 * 3 = 111 bytes, which QImage pads to 112, so mixed-up row lengths show as well.
    QImage colour(37, 23, QImage::Format_RGB32);
    // The largest values are 36 * 7 = 252 and 22 * 11 = 242, so red and green never leave the byte
    // range; only the product needs the modulo.
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) % 256));
    const std::string colourPath = dir.file("colour.jpg");
    ASSERT_TRUE(colour.save(QString::fromStdString(colourPath), "JPEG", 90));
    QImage grey(9, 5, QImage::Format_Grayscale8);
    grey.fill(120);
    const std::string greyPath = dir.file("grey.jpg");
    ASSERT_TRUE(grey.save(QString::fromStdString(greyPath), "JPEG", 90));
    const std::string whole = ox::test::oxTestTempDir::read(colourPath);
    // Keeps the first two thirds of the file. The header must survive the cut, which the null
    // check on Qt's reading below confirms; only picture data are lost.
    const std::string cutPath = dir.write("cut.jpg", whole.substr(0, whole.size() * 2 / 3));
    // Packed RGB with the top row first and no padding, the layout handed to the encoder for the
    // progressive file.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            for (const int channel : {qRed(colour.pixel(x, y)), qGreen(colour.pixel(x, y)), qBlue(colour.pixel(x, y))})
                rgb.push_back(uint8_t(channel));
    const std::vector<uint8_t> progressive = ox::test::encodeJpeg(colour.width(), colour.height(), 3, rgb, true);
    const std::string progressivePath =
        dir.write("progressive.jpg", std::string(progressive.begin(), progressive.end()));

    ox::oxImageIODriver driver;
    for (const std::string& path : {colourPath, greyPath, cutPath, progressivePath}) {
        // Converting to RGB888 gives grey and colour files the same three bytes per pixel, so one
        // comparison serves all four.
        const QImage reference = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(reference.isNull()) << path;
        for (const int request : {0, 1}) {
            const int bytesPerPixel = request == 1 ? 4 : 3;
            ox::oxPointer<ox::oxImage> image;
            ASSERT_TRUE(driver.loadImage(image, path, "", ox::oxImageFormatMode(request))) << path;
            ASSERT_EQ(image->GetBound(0), reference.width()) << path;
            ASSERT_EQ(image->GetBound(1), reference.height()) << path;
            // Only the largest difference is kept, so a bad decode gives one message for each file
            // and request, not one for each byte.
            int worst = 0;
            for (int y = 0; y < reference.height(); ++y) {
                const uchar* expected = reference.constScanLine(y);
                // Picture row y is image row height - 1 - y, and image rows are packed. For y 0 in
                // the 37 x 23 RGB case the offset is 22 * 37 * 3 = 2442.
                const unsigned char* got =
                    image->GetData() + size_t(reference.height() - 1 - y) * size_t(reference.width()) * bytesPerPixel;
                for (int x = 0; x < reference.width(); ++x) {
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(got[x * bytesPerPixel + c]) - int(expected[x * 3 + c])));
                    if (bytesPerPixel == 4)
                        EXPECT_EQ(got[x * 4 + 3], 255) << path;
                }
            }
            EXPECT_LE(worst, 1) << path << " request " << request;
        }
    }
}

TEST(ImageIODriver, OnlyItsExtensionsAndRequestsAreTaken)
{
    ox::oxImageIODriver driver;
    for (const char* extension : {"jpg", "jpeg", "png", "tiff"}) {
        EXPECT_EQ(driver.canLoad({nullptr, extension}, {}), ox::oxImageIODriver::PREFERRED) << extension;
        EXPECT_EQ(driver.canSave(extension, {}), ox::oxImageIODriver::PREFERRED) << extension;
    }
    // The match is exact: lower case, without the dot, and tif does not stand in for tiff.
    for (const char* extension : {"JPG", "tif", ".png", "", "bmp"}) {
        EXPECT_EQ(driver.canLoad({nullptr, extension}, {}), ox::oxImageIODriver::CANNOT_HANDLE) << extension;
        EXPECT_EQ(driver.canSave(extension, {}), ox::oxImageIODriver::CANNOT_HANDLE) << extension;
    }

    ox::test::oxTestTempDir dir("imgrequests");
    const std::string path = writeQtArgb(dir.file("a.png"));
    for (int request : {0, 1, 36}) {
        ox::oxPointer<ox::oxImage> image;
        EXPECT_TRUE(driver.loadImage(image, path, "named", ox::oxImageFormatMode(request))) << request;
        EXPECT_EQ(image->GetName(), "named");
    }
    // These include direct neighbours of the accepted 0, 1 and 36, so a check written as a range
    // would show up here.
    for (int request : {2, 4, 30, 34, 35, 37, -1}) {
        ox::oxPointer<ox::oxImage> image;
        EXPECT_FALSE(driver.loadImage(image, path, "", ox::oxImageFormatMode(request))) << request;
        EXPECT_FALSE(image) << request;
    }
    ox::oxPointer<ox::oxImage> image;
    EXPECT_FALSE(driver.loadImage(image, dir.file("missing.png"), "", ox::IT_QUANTITY));
    // The suffix is one the driver takes, so this refusal has to come from the content.
    EXPECT_FALSE(driver.loadImage(image, dir.write("text.png", "not a picture"), "", ox::IT_QUANTITY));

    // A 1-bit picture is a format the driver does not read.
    QImage mono(8, 2, QImage::Format_Mono);
    mono.fill(1);
    ASSERT_TRUE(mono.save(QString::fromStdString(dir.file("mono.tiff"))));
    // The message is compared whole. The 1 at its end is the number of QImage::Format_Mono, the
    // format in which Qt hands the TIFF back.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(driver.loadImage(image, dir.file("mono.tiff"), "", ox::IT_QUANTITY));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error oxImageIODriver::loadImage : format not supported Img format : 1\n");
}

// A model may name any file as its texture: a header declaring a picture the
// file cannot hold is refused before the decoder spends minutes on it.
TEST(ImageIODriver, PicturesLargerThanTheirFilesCanHoldAreRefusedFromTheHeader)
{
    ox::test::oxTestTempDir dir("imgsizes");
    QImage grey(16, 16, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    ASSERT_TRUE(grey.save(QString::fromStdString(dir.file("flat.jpg"))));
    const std::string bytes = ox::test::oxTestTempDir::read(dir.file("flat.jpg"));
    // FF C0 starts the frame header of a baseline JPEG, the place where the picture's size is
    // declared.
    const size_t frame = bytes.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // After the 2 marker bytes come 2 of length and 1 of precision, so height sits at offsets 5
    // and 6 and width at 7 and 8, high byte first. 60000 is 0xEA60, so it is stored as EA 60. The
    // scan data stay those of the 16 x 16 picture.
    const auto declare = [&](const char* name, int width, int height) {
        std::string patched = bytes;
        patched[frame + 5] = char(height >> 8);
        patched[frame + 6] = char(height & 255);
        patched[frame + 7] = char(width >> 8);
        patched[frame + 8] = char(width & 255);
        return dir.write(name, patched);
    };
    // The message is looked at only when loads is false, so the null pointer of the second case is
    // never searched for. 60000 x 60000 is 3.6 thousand million pixels and exceeds the limit on
    // size itself; 16000 x 16000, 256 million, passes that limit and fails against the length of
    // the file.
    const struct {
        const char* name;
        int width, height;
        bool loads;
        const char* message;
    } cases[] = {
        {"same.jpg", 16, 16, true, ""},
        // A few hundred bytes may well hold this many flat pixels.
        {"wider.jpg", 256, 64, true, nullptr},
        {"gigapixel.jpg", 60000, 60000, false, "picture too large (60000 x 60000)"},
        {"flat16k.jpg", 16000, 16000, false, "the file is too small for the picture it declares (16000 x 16000)"},
    };
    const ox::oxImageIODriver driver;
    for (const auto& c : cases) {
        const std::string path = declare(c.name, c.width, c.height);
        ox::oxPointer<ox::oxImage> image;
        // Captured for the loading cases too, since the patched pictures may make the decoder
        // print warnings.
        testing::internal::CaptureStderr();
        EXPECT_EQ(driver.loadImage(image, path, "", ox::IT_QUANTITY), c.loads) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.loads) {
            ASSERT_TRUE(image) << c.name;
            EXPECT_EQ(image->GetBound(0), c.width);
            EXPECT_EQ(image->GetBound(1), c.height);
        } else {
            EXPECT_FALSE(image) << c.name;
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
    }
}

// The scan once more after the picture: libjpeg's error comes from the end
// of the file, after the image was made and filled, and jumps back over
// the decoding. Neither reader takes the file; the image made for it is
// released once (the sanitizer build checks).
TEST(ImageIODriver, ADecoderErrorAfterThePictureWasMadeLeavesNoImage)
{
    ox::test::oxTestTempDir dir("imgjpegerror");
    const std::vector<uint8_t> rgb(40 * 24 * 3, 90);
    const std::vector<uint8_t> jpeg = ox::test::encodeJpeg(40, 24, 3, rgb);
    const std::string whole(jpeg.begin(), jpeg.end());
    // FF DA starts the scan; everything from here to the end is the compressed picture and the end
    // marker.
    const size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Cuts the 2-byte end marker and appends the scan again together with its own end marker, so
    // the file still closes properly but holds its one scan twice.
    const std::string path = dir.write("twice.jpg", whole.substr(0, whole.size() - 2) + whole.substr(scan));
    // If Qt accepted the file, the driver's other way of reading could still deliver an image and
    // the checks below would mean nothing.
    ASSERT_TRUE(QImage(QString::fromStdString(path)).isNull()) << "Qt's reader refuses it too";
    const ox::oxImageIODriver driver;
    // Both layouts are tried, as each makes its own image before the error strikes.
    for (const int request : {0, 1}) {
        ox::oxPointer<ox::oxImage> image;
        EXPECT_FALSE(driver.loadImage(image, path, "", ox::oxImageFormatMode(request))) << request;
        EXPECT_FALSE(image) << request;
    }
}

// A progressive JPEG is held whole as coefficients before its first row:
// one that passes the size checks yet would hold more of them than any
// texture needs is refused from its header, for both readers.
TEST(ImageIODriver, ProgressivePicturesAreRefusedPastTheCoefficientsATextureNeeds)
{
    ox::test::oxTestTempDir dir("imgprogressive");
    const std::vector<uint8_t> flat(16 * 16 * 3, 128);
    // A real progressive file of 16 x 16 supplies valid tables and scans; only its declared size
    // is changed below.
    const std::vector<uint8_t> small = ox::test::encodeJpeg(16, 16, 3, flat, true);
    std::string bytes(small.begin(), small.end());
    // FF C2 is the frame header of a progressive JPEG, laid out like the baseline one.
    const size_t frame = bytes.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    // 12000 x 12000 at 4:4:4: 864 MB of coefficients; comments after the
    // start marker make the file as large as the size check asks.
    bytes[frame + 5] = char(12000 >> 8);
    // 12000 is 0x2EE0, so its bytes are 2E and E0. At 2 bytes a coefficient and three components,
    // 12000 * 12000 * 3 * 2 gives the 864 million bytes named above.
    bytes[frame + 6] = char(12000 & 255);
    bytes[frame + 7] = char(12000 >> 8);
    bytes[frame + 8] = char(12000 & 255);
    // FF FE starts a comment segment. Its length field EA 62 is 60002 and counts its own 2 bytes,
    // leaving 60000 for the spaces. The field has 16 bits, so one segment could not hold
    // everything; the two add 120008 bytes.
    std::string comments;
    for (int i = 0; i < 2; ++i)
        comments += std::string("\xFF\xFE\xEA\x62", 4) + std::string(60000, ' ');
    // The comments go in after the 2-byte start marker. This shifts the frame header, so the size
    // has to be patched first, while the offset found above still holds.
    const std::string path = dir.write("bomb.jpg", bytes.substr(0, 2) + comments + bytes.substr(2));

    const ox::oxImageIODriver driver;
    for (const int request : {0, 1, 36}) {
        ox::oxPointer<ox::oxImage> image;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(driver.loadImage(image, path, "", ox::oxImageFormatMode(request))) << request;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(image) << request;
        EXPECT_NE(said.find("progressive picture too large to decode (12000 x 12000)"), std::string::npos) << said;
    }
}

// A texture within every size bound can still repeat a scan thousands of
// times, each copy walking the whole frame again: past the scans a picture
// needs, or at a second scan out of the progression, it is refused, whether
// libjpeg decodes it here or Qt's reader does (grey files, and the request
// of the file's own format).
TEST(ImageIODriver, PicturesOfEndlessScansAreRefusedByBothReaders)
{
    ox::test::oxTestTempDir dir("imgscans");
    // One channel, encoded progressively, to reach the reader that handles grey files.
    const std::vector<uint8_t> grey = ox::test::encodeJpeg(64, 48, 1, std::vector<uint8_t>(64 * 48, 90), true);
    struct Row {
        const char* name;
        std::string jpeg;
        const char* said; // nullptr: the picture loads
    };
    // The scripts of 150 and 100 scans lie on either side of the limit, and the second has to
    // load. Where a scan is repeated, only the word scans is looked for, so the row holds
    // whichever of the scan checks refuses the file.
    const std::vector<Row> rows{
        {"one refinement scan 3000 times", ox::test::withLastScanRepeated(ox::test::progressiveJpeg(64, 48), 3000),
         "scans"},
        {"arithmetic-coded, a script of 150 scans",
         ox::test::progressiveJpeg(64, 48, ox::test::oneCoefficientAScan(150), true), "more scans than a picture needs"},
        {"grey, one refinement scan 3000 times",
         ox::test::withLastScanRepeated(std::string(grey.begin(), grey.end()), 3000), "scans"},
        {"a script of 100 scans", ox::test::progressiveJpeg(64, 48, ox::test::oneCoefficientAScan(100)), nullptr},
    };
    const ox::oxImageIODriver driver;
    for (const Row& row : rows) {
        // All rows share one file name, so a row has to be loaded in full before the next one
        // replaces its file.
        const std::string path = dir.write("scans.jpg", row.jpeg);
        for (const int request : {0, 1, 36}) {
            ox::oxPointer<ox::oxImage> image;
            testing::internal::CaptureStderr();
            const bool loaded = driver.loadImage(image, path, "", ox::oxImageFormatMode(request));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(loaded, row.said == nullptr) << "case " << row.name << ", request " << request;
            // The return value and the pointer have to agree: a refusal must not leave a
            // half-decoded image behind.
            EXPECT_EQ(bool(image), row.said == nullptr) << "case " << row.name << ", request " << request;
            if (row.said)
                EXPECT_NE(said.find(row.said), std::string::npos) << "case " << row.name << ": " << said;
        }
    }
}

// Written pictures are checked with the reference libraries and tools, not
// read back through Qt.
TEST(ImageIODriver, SavedImagesReadBackWithTheSamePixelsThroughTheReferenceLibraries)
{
    ox::test::oxTestTempDir dir("imgsave");
    // 32 x 32, so that JPEG blocks and their subsampled colour are flat: four
    // quadrants of one colour each.
    const int side = 32;
    // The table is static, so the returned pointer stays valid after the call. The alphas 255, 128
    // and 0 cover opaque, half and fully transparent pixels.
    auto quadrant = [](int x, int y) {
        static const uint8_t colours[4][4] = {
            {220, 30, 30, 255}, {30, 200, 40, 128}, {40, 50, 210, 0}, {200, 200, 60, 255}};
        return colours[(y / 16) * 2 + x / 16];
    };
    struct Source {
        const char* name;
        ox::oxImage::FormatMode format;
        int bytesPerPixel;
    };
    const Source sources[] = {{"RGB888", ox::oxImage::IT_RGB888, 3},
                              {"RGBA8888", ox::oxImage::IT_RGBA8888, 4},
                              {"grey", ox::oxImage::IT_RED8UI_NORMALIZED, 1}};
    ox::oxImageIODriver driver;
    for (const Source& source : sources) {
        // The image's row 0 is the picture's bottom row.
        auto* data = new unsigned char[side * side * source.bytesPerPixel + 4];
        // Filled in the same loop as the image but in the picture's order, so the expectation does
        // not pass through the code being tested.
        Bytes expected; // RGBA, top row first
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const uint8_t* colour = quadrant(x, y);
                // Picture row 0 goes to image row 31, which starts at 31 * 32 = 992 pixels. A grey
                // image takes only the first value of its colour.
                unsigned char* pixel = data + ((side - 1 - y) * side + x) * source.bytesPerPixel;
                for (int c = 0; c < source.bytesPerPixel; ++c)
                    pixel[c] = colour[c];
                const bool grey = source.bytesPerPixel == 1;
                // A grey source must come back with its level in all three channels, and a source
                // without alpha must come back opaque.
                expected.insert(expected.end(), {colour[0], grey ? colour[0] : colour[1], grey ? colour[0] : colour[2],
                                                 source.bytesPerPixel == 4 ? colour[3] : uint8_t(255)});
            }
        // The image receives the filled array; nothing in this test deletes it.
        const ox::oxPointer<ox::oxImage> image = new ox::oxImage(source.format, side, side, data, "saved");
        const std::string stem = dir.file(std::string("saved-") + source.name);

        ASSERT_TRUE(driver.saveImage(*image, stem + ".png")) << source.name;
        std::string output;
        // pngcheck inspects the file's structure by itself, and its output is added to the failure
        // message. The quotes keep the path one argument for the shell.
        EXPECT_EQ(ox::test::runProgram("pngcheck -q '" + stem + ".png'", output), 0) << source.name << output;
        int width = 0, height = 0;
        // PNG is lossless, so the match is exact. It includes the quadrant with alpha 0, whose
        // colour 40, 50, 210 must not be cleared or premultiplied.
        EXPECT_EQ(ox::test::readPngRgba(stem + ".png", width, height), expected) << source.name;

        ASSERT_TRUE(driver.saveImage(*image, stem + ".tiff")) << source.name;
        // libtiff's RGBA interface gives alpha premultiplied.
        const Bytes tiff = ox::test::readTiffRgba(stem + ".tiff", width, height);
        ASSERT_EQ(tiff.size(), expected.size()) << source.name;
        // i | 3 is the index of the alpha that belongs to byte i: byte 9 gives 11. For level 200
        // at alpha 128 the expected value is (200 * 128 + 127) / 255 = 100, and at alpha 0 the
        // colours become 0. The tolerance of 1 covers different rounding in the library.
        for (size_t i = 0; i < tiff.size(); ++i) {
            const int alpha = expected[i | 3];
            const int want = (i & 3) == 3 ? alpha : (expected[i] * alpha + 127) / 255;
            EXPECT_NEAR(tiff[i], want, 1) << source.name << " byte " << i;
        }

        ASSERT_TRUE(driver.saveImage(*image, stem + ".jpg")) << source.name;
        ASSERT_EQ(ox::test::runProgram("djpeg -pnm '" + stem + ".jpg'", output), 0) << source.name;
        const Bytes rgb = ox::test::parsePpm(output, width, height);
        // Has to stop the test on a mismatch, since the loops below index straight into the
        // decoded bytes.
        ASSERT_EQ(rgb.size(), size_t(side * side * 3)) << source.name;
        // Quadrant centres, within JPEG's loss (alpha is not kept).
        for (int y : {7, 24})
            for (int x : {7, 24})
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(rgb[(y * side + x) * 3 + c], expected[(y * side + x) * 4 + c], 12)
                        << source.name << " at " << x << "," << y;
    }

    // DXT blocks are not pixels that a picture file can take, so the save is refused even though
    // the suffix is valid.
    const ox::oxPointer<ox::oxImage> compressed =
        new ox::oxImage(ox::oxImage::IT_DXT1, 4, 4, new unsigned char[8 + 4](), "blocks");
    EXPECT_FALSE(driver.saveImage(*compressed, dir.file("dxt.png")));
    // Has a format and a size but no pixel data, so the save must notice this before it reads any.
    const ox::oxPointer<ox::oxImage> empty = new ox::oxImage(ox::oxImage::IT_RGB888, 4, 4, nullptr, "empty");
    EXPECT_FALSE(driver.saveImage(*empty, dir.file("empty.png")));
    // This image could be saved as it is, so in the three calls below only the path can be the
    // cause: an unknown suffix, then a folder that does not exist, tried for PNG and for JPEG.
    const ox::oxPointer<ox::oxImage> rgb =
        new ox::oxImage(ox::oxImage::IT_RGB888, 2, 2, new unsigned char[12 + 4](), "rgb");
    EXPECT_FALSE(driver.saveImage(*rgb, dir.file("unknown.suffix")));
    EXPECT_FALSE(driver.saveImage(*rgb, dir.file("missing/folder.png")));
    EXPECT_FALSE(driver.saveImage(*rgb, dir.file("missing/folder.jpg")));
}

TEST(ImageIODriver, FileNamesAreUtf8)
{
    ox::test::oxTestTempDir dir("imgutf8");
    // Holds a 2-byte and a 3-byte UTF-8 character and a space. A hex escape swallows every hex
    // digit after it, so a letter from a to f placed right after one would change the character.
    const std::string path = dir.file("t\xc3\xa9xture \xe6\x9c\xa8.png");
    const ox::oxPointer<ox::oxImage> image =
        new ox::oxImage(ox::oxImage::IT_RGB888, 1, 1, new unsigned char[3 + 4]{9, 99, 199}, "one");
    ox::oxImageIODriver driver;
    ASSERT_TRUE(driver.saveImage(*image, path));
    ox::oxPointer<ox::oxImage> loaded;
    // Loading by the same bytes shows that saving and loading read the name alike.
    ASSERT_TRUE(driver.loadImage(loaded, path, "", ox::IT_RGB888));
    EXPECT_EQ(imageBytes(*loaded), (Bytes{9, 99, 199}));
}

TEST(QTImageConverter, ByteZeroIsRedAndRowsStayInOrder)
{
    QImage picture;
    const ox::oxPointer<ox::oxImage> rgba = new ox::oxImage(
        ox::oxImage::IT_RGBA8888, 3, 1, new unsigned char[12 + 4]{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}, "a");
    ASSERT_TRUE(ox::oxQTImageConverter::ConvertOxImageToQImage(*rgba, picture));
    // An ARGB32 pixel is one 32-bit word with alpha on top, not bytes in red, green, blue order,
    // so a plain copy of the image's bytes would not give the colours checked below.
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
    EXPECT_EQ(picture.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(picture.pixel(1, 0), qRgba(0, 255, 0, 128));
    // The blue survives an alpha of 0, so the colours are not multiplied by alpha.
    EXPECT_EQ(picture.pixel(2, 0), qRgba(0, 0, 255, 0));

    // Two rows: image row 0 stays picture row 0; the caller mirrors.
    const ox::oxPointer<ox::oxImage> rgb =
        new ox::oxImage(ox::oxImage::IT_RGB888, 3, 2,
                        new unsigned char[18 + 4]{255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "b");
    ASSERT_TRUE(ox::oxQTImageConverter::ConvertOxImageToQImage(*rgb, picture));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(2, 0), qRgb(0, 0, 255));
    // A row of 3 RGB pixels is 9 bytes, while QImage aligns its rows to 4. Copying both rows as
    // one run would misplace the second, and its last pixel would show it.
    EXPECT_EQ(picture.pixel(2, 1), qRgb(7, 8, 9));

    const ox::oxPointer<ox::oxImage> grey =
        new ox::oxImage(ox::oxImage::IT_RED8UI_NORMALIZED, 3, 1, new unsigned char[3 + 4](), "c");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ox::oxQTImageConverter::ConvertOxImageToQImage(*grey, picture));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "not supported\n");
    // The picture still held the result of the conversion before; a refusal has to clear it so
    // that the caller cannot take the old one for new.
    EXPECT_TRUE(picture.isNull());
}

// Qt 5 decodes pictures into many formats; whichever it picks, red stays in
// byte 0 and rows come bottom-up. Qt's readers rarely give RGB888 or 16-bit
// formats for common files, so the formats are made in memory here.
TEST(QImagePixels, EveryQtFormatReadsRedFirstAndBottomUp)
{
    // All four pixels are opaque, so the premultiplied format and those without alpha lose nothing
    // and one expectation fits every format.
    QImage source(2, 2, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(250, 10, 20, 255));
    source.setPixel(1, 0, qRgba(30, 240, 40, 255));
    source.setPixel(0, 1, qRgba(50, 60, 230, 255));
    source.setPixel(1, 1, qRgba(200, 100, 0, 255));
    // The bottom row, 50 60 230 and 200 100 0, comes first, then the top row.
    const Bytes rgb = {50, 60, 230, 200, 100, 0, 250, 10, 20, 30, 240, 40};
    const QImage::Format formats[] = {QImage::Format_RGB888,   QImage::Format_BGR888,
                                      QImage::Format_RGB32,    QImage::Format_ARGB32,
                                      QImage::Format_RGBX8888, QImage::Format_RGBA8888,
                                      QImage::Format_RGBA64,   QImage::Format_RGBX64,
                                      QImage::Format_Indexed8, QImage::Format_ARGB32_Premultiplied};
    for (const QImage::Format format : formats) {
        // An indexed picture gets exactly the four colours as its table.
        const QVector<QRgb> table = {source.pixel(0, 0), source.pixel(1, 0), source.pixel(0, 1), source.pixel(1, 1)};
        // With the table given, Qt maps each pixel to its matching entry; without it Qt would
        // choose a palette of its own and the colours could shift.
        const QImage converted =
            format == QImage::Format_Indexed8 ? source.convertToFormat(format, table) : source.convertToFormat(format);
        // Pictures go through readableQImage first, and copyToRawRows then reads its result,
        // whatever format Qt had picked.
        const QImage picture = ox::impl::readableQImage(converted);
        // The copy is given no buffer size, so the vectors must hold the whole picture: 2 * 2
        // pixels of 3 or 4 bytes.
        Bytes three(12), four(16);
        ox::impl::copyToRawRows(picture, three.data(), 3);
        ox::impl::copyToRawRows(picture, four.data(), 4);
        EXPECT_EQ(three, rgb) << "format " << int(format);
        // Compares only the three colour bytes of each 4-byte pixel; the fourth is left unchecked.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bytes(four.begin() + i * 4, four.begin() + i * 4 + 3),
                      Bytes(rgb.begin() + i * 3, rgb.begin() + i * 3 + 3))
                << "format " << int(format) << " pixel " << i;
    }
    // Grey pictures repeat their level; 16-bit grey is scaled down.
    QImage grey(3, 1, QImage::Format_Grayscale16);
    // The rows of this format are 16-bit words, while scanLine gives a byte pointer. 0x8080 is 128
    // * 257 and 0xFFFF is 255 * 257, so dividing by 257 and keeping the high byte both give 128
    // and 255.
    auto* levels = reinterpret_cast<quint16*>(grey.scanLine(0));
    levels[0] = 0;
    levels[1] = 0x8080;
    levels[2] = 0xFFFF;
    Bytes three(9);
    ox::impl::copyToRawRows(ox::impl::readableQImage(grey), three.data(), 3);
    EXPECT_EQ(three, (Bytes{0, 0, 0, 128, 128, 128, 255, 255, 255}));
}
