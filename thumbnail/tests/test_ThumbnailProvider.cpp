// The provider over documents built byte by byte: which documents give a
// thumbnail, of which size, with which pixels; the factory's refusals and
// the module's counts.

#include "platform/jpegscans/testsupport/oxTestJpegScans.h"
#include "thumbnail/handler/ITrelkQorHandler.h"

#include "oxThumbnailTestDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ox::test::buildDocument;
using ox::test::DocumentEntry;
using ox::test::MemoryStream;

// As an entry's offset this tells buildDocument to put in the payload's real position. A size of 0
// beside it becomes the payload's size, while any other size is kept, which lets a row lie about
// the size alone.
constexpr uint64_t kPayload = ~uint64_t(0);

// A handler made through the module's factory, released at the end.
class ProviderHandler {
public:
    // Ends with two references to one handler, one for each interface pointer. The checks are
    // EXPECT rather than ASSERT because a fatal assertion returns from the function, which a
    // constructor does not allow.
    ProviderHandler()
    {
        ox::IClassFactory* factory = nullptr;
        EXPECT_EQ(
            DllGetClassObject(ox::CLSID_ITrelkQorHandler, ox::IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            ox::S_OK);
        EXPECT_EQ(factory->CreateInstance(nullptr, ox::IID_IInitializeWithStream, reinterpret_cast<void**>(&mInit)),
                  ox::S_OK);
        // The handler does not need its factory any more, so the factory goes at once and only the
        // handler stays alive during a test.
        factory->Release();
        EXPECT_EQ(mInit->QueryInterface(ox::IID_IThumbnailProvider, reinterpret_cast<void**>(&mProvider)), ox::S_OK);
    }
    // Gives back both references the constructor took; the second release is the one that ends the
    // handler.
    ~ProviderHandler()
    {
        mProvider->Release();
        mInit->Release();
    }
    ox::IInitializeWithStream* init() const { return mInit; }
    ox::IThumbnailProvider* provider() const { return mProvider; }

private:
    ox::IInitializeWithStream* mInit = nullptr;
    ox::IThumbnailProvider* mProvider = nullptr;
};

// One document and what GetThumbnail must answer for it at size cx. Width and height are compared
// only when the result is S_OK, so refused rows leave them at 0.
struct ProviderRow {
    const char* name;
    QByteArray document;
    uint32_t cx;
    ox::HRESULT result;
    int width = 0, height = 0;
};

// Each refused row spoils one thing in a document that is otherwise like the accepted ones, so a
// refusal points at a single rule.
TEST(ThumbnailProvider, DocumentsGiveThumbnailsOnlyWhenEveryPartQualifies)
{
    // A 4:3 picture: at size 100 it must come out as 100 x 75, and at 512 it keeps its 400 x 300,
    // because pictures are never enlarged.
    const QByteArray jpeg = ox::test::jpegOf(ox::test::quadrantPicture(400, 300));
    // Here the height is the longer side and takes the requested size: 30 x 60 at 20 gives 10 x
    // 20.
    const QByteArray tall = ox::test::jpegOf(ox::test::quadrantPicture(30, 60));
    const QByteArray grey =
        ox::test::jpegOf(ox::test::quadrantPicture(40, 30).convertToFormat(QImage::Format_Grayscale8));
    // V2.4 is the lowest version the table accepts; V2.3 is refused. V10.0 is accepted, which a
    // comparison as text would get wrong, since "10.0" sorts before "2.4".
    const QByteArray header = "OX 3dTRELK V2.4";
    // A document with a single index entry of type 2, the thumbnail. Its payload starts at byte 32
    // + 4 + 20 = 56, the offset that the rows with hand-made entries use.
    auto thumbnailOnly = [&](const QByteArray& text, const QByteArray& payload) {
        return buildDocument(text, {{2, kPayload, 0}}, payload);
    };
    // The thumbnail is the last of 1000 entries, so the whole index has to be walked to find it.
    std::vector<DocumentEntry> thousand(1000, DocumentEntry{0, 1, 1});
    thousand.back() = {2, kPayload, 0};
    // One entry more, and otherwise just as well formed: only the limit on the entry count can
    // refuse it.
    std::vector<DocumentEntry> tooMany(1001, DocumentEntry{0, 1, 1});
    tooMany.back() = {2, kPayload, 0};
    const QByteArray valid = thumbnailOnly(header, jpeg);
    // Some rows depend on their numbers. The overflowing size is 2^64 - 21; added to offset 56 it
    // wraps round to 35, which a plain check of the sum would take as inside the file. The section
    // above 32 MiB is backed by enough bytes, so it fails on the limit and not on the file's end.
    // The cut index keeps the first entry and 10 bytes of the second, the one that names the
    // thumbnail.
    const std::vector<ProviderRow> rows{
        {"V2.4 shrunk", valid, 100, ox::S_OK, 100, 75},
        {"V2.4 as it is", valid, 512, ox::S_OK, 400, 300},
        {"taller than wide", thumbnailOnly(header, tall), 20, ox::S_OK, 10, 20},
        {"V10.0", thumbnailOnly("OX 3dTRELK V10.0", jpeg), 100, ox::S_OK, 100, 75},
        {"V2.3", thumbnailOnly("OX 3dTRELK V2.3", jpeg), 100, ox::S_FALSE},
        {"V1.9", thumbnailOnly("OX 3dTRELK V1.9", jpeg), 100, ox::S_FALSE},
        {"another type", thumbnailOnly("OX 3dTRELL V2.4", jpeg), 100, ox::S_FALSE},
        {"no blank", thumbnailOnly("OX3dTRELKV2.4", jpeg), 100, ox::S_FALSE},
        {"nothing after the blank", thumbnailOnly("OX 3dTRELK ", jpeg), 100, ox::S_FALSE},
        {"empty header", thumbnailOnly("", jpeg), 100, ox::S_FALSE},
        {"short header", QByteArray("OX 3dTRELK V2.4"), 100, ox::S_FALSE},
        {"1000 entries", buildDocument(header, thousand, jpeg), 100, ox::S_OK, 100, 75},
        {"1001 entries", buildDocument(header, tooMany, jpeg), 100, ox::S_FALSE},
        {"thumbnail third", buildDocument(header, {{0, 5, 5}, {3, 7, 7}, {2, kPayload, 0}, {1, 9, 9}}, jpeg), 100,
         ox::S_OK, 100, 75},
        {"no thumbnail", buildDocument(header, {{0, 5, 5}, {3, 7, 7}}, jpeg), 100, ox::S_FALSE},
        {"cut index", buildDocument(header, {{0, 5, 5}, {2, kPayload, 0}}, jpeg).left(32 + 4 + 20 + 10), 100,
         ox::S_FALSE},
        {"zero offset", buildDocument(header, {{2, 0, 100}}, jpeg), 100, ox::S_FALSE},
        {"zero size", buildDocument(header, {{2, 56, 0}}, jpeg), 100, ox::S_FALSE},
        {"size past the end", buildDocument(header, {{2, kPayload, uint64_t(jpeg.size()) + 1}}, jpeg), 100,
         ox::S_FALSE},
        {"offset past the end", buildDocument(header, {{2, 1u << 20, 10}}, jpeg), 100, ox::S_FALSE},
        {"size overflowing the offset", buildDocument(header, {{2, 56, ~uint64_t(0) - 20}}, jpeg), 100, ox::S_FALSE},
        {"above 32 MiB", buildDocument(header, {{2, 56, (32u << 20) + 1}}, jpeg + QByteArray(32 << 20, '\0')), 100,
         ox::S_FALSE},
        {"grey JPEG", thumbnailOnly(header, grey), 100, ox::S_FALSE},
        {"too wide a JPEG", thumbnailOnly(header, ox::test::withJpegWidth(jpeg, 20000)), 100, ox::S_FALSE},
        {"no JPEG", thumbnailOnly(header, QByteArray(64, 'x')), 100, ox::S_FALSE},
    };
    for (const ProviderRow& row : rows) {
        // A new handler for each row, so nothing carries over from the one before.
        ProviderHandler handler;
        MemoryStream stream(row.document);
        ASSERT_EQ(handler.init()->Initialize(&stream, 0), ox::S_OK);
        // The stream starts with the test's own reference; the second is the one Initialize took.
        EXPECT_EQ(stream.references(), 2u) << "case " << row.name;
        ox::HBITMAP bitmap = nullptr;
        ox::WTS_ALPHATYPE alpha = ox::WTSAT_UNKNOWN;
        EXPECT_EQ(handler.provider()->GetThumbnail(row.cx, &bitmap, &alpha), row.result) << "case " << row.name;
        // Holds for refused documents as well. The stream is a local that dies before the handler,
        // so a reference kept here would be left dangling.
        EXPECT_EQ(stream.references(), 1u) << "case " << row.name << ": the stream is given up";
        if (row.result == ox::S_OK) {
            // Fatal, because the header is read through this bitmap next.
            ASSERT_NE(bitmap, nullptr) << "case " << row.name;
            const ox::BITMAPINFOHEADER* made = ox::GetDIBHeader(bitmap);
            EXPECT_EQ(made->biWidth, row.width) << "case " << row.name;
            EXPECT_EQ(made->biHeight, row.height) << "case " << row.name;
            EXPECT_EQ(made->biBitCount, 32) << "case " << row.name;
            // alpha started as WTSAT_UNKNOWN, so this shows that the provider set it.
            EXPECT_EQ(alpha, ox::WTSAT_RGB) << "case " << row.name;
        } else {
            EXPECT_EQ(bitmap, nullptr) << "case " << row.name;
        }
        ox::DeleteObject(bitmap);
    }
}

// A document of a few hundred bytes whose progressive 4:4:4 JPEG claims a
// frame of 16384 x 16384: the decoder would hold 1.5 GB of coefficients for
// it, whatever the scale it decodes at.
QByteArray progressiveBombDocument()
{
    // Only the frame header lies; the picture behind it is 8 x 8. The memory follows from the
    // claim: 16384 x 16384 x 3 components x 2 bytes a coefficient is about 1.6 billion bytes.
    const QByteArray jpeg =
        ox::test::withJpegFrame(ox::test::libjpegOf(ox::test::quadrantPicture(8, 8), true, true), 16384, 16384);
    return buildDocument("OX 3dTRELK V2.4", {{2, kPayload, 0}}, jpeg);
}

// Frames are judged from the header, before the decoder allocates for them:
// by their size, by the bytes that carry them, and, for progressive frames,
// which are held whole as coefficients, by that memory. Legitimate
// progressive pictures still decode.
TEST(ThumbnailProvider, FramesNoCaptureCanBeAreRefusedBeforeTheDecodeStarts)
{
    const QImage picture = ox::test::quadrantPicture(400, 300);
    // Tiny pictures whose headers are rewritten below. At a claimed 8000 x 8000, the coefficients
    // of a progressive frame take 384 million bytes at 4:4:4 and 192 million at 4:2:0, and both
    // are refused. The genuine 400 x 300 picture needs at most 720000.
    const QByteArray small = ox::test::libjpegOf(ox::test::quadrantPicture(8, 8), true, true);
    // The same picture as baseline. With the same claim and padding it is accepted, which shows
    // that the progressive refusal comes from memory and not from the frame size.
    const QByteArray smallBaseline = ox::test::libjpegOf(ox::test::quadrantPicture(8, 8), false, true);
    const QByteArray header = "OX 3dTRELK V2.4";
    // The row past the pixel bound carries 70000 bytes of padding for 16384 x 16384, roughly 3800
    // pixels a byte. That is about the ratio the accepted 8000 x 8000 frame has, so the bytes
    // bound is not what refuses it.
    auto thumbnailOnly = [&](const QByteArray& payload) { return buildDocument(header, {{2, kPayload, 0}}, payload); };
    // 8000 x 8000 pass the pixel bound; 16000 bytes of comments, the bytes bound.
    const std::vector<ProviderRow> rows{
        {"the 16384 x 16384 progressive bomb", progressiveBombDocument(), 256, ox::S_FALSE},
        {"the same asked for at 16384", progressiveBombDocument(), 16384, ox::S_FALSE},
        {"progressive frame padded to its bytes", thumbnailOnly(ox::test::withJpegFrame(small, 8000, 8000, 16000)), 256,
         ox::S_FALSE},
        {"progressive 4:2:0 frame padded to its bytes",
         thumbnailOnly(ox::test::withJpegFrame(ox::test::libjpegOf(ox::test::quadrantPicture(16, 16), true, false),
                                               8000, 8000, 16000)),
         256, ox::S_FALSE},
        {"baseline frame of that size, decoded row by row",
         thumbnailOnly(ox::test::withJpegFrame(smallBaseline, 8000, 8000, 16000)), 256, ox::S_OK, 256, 256},
        {"baseline frame without the bytes for it", thumbnailOnly(ox::test::withJpegFrame(smallBaseline, 8000, 8000)),
         256, ox::S_FALSE},
        {"frame past the pixel bound", thumbnailOnly(ox::test::withJpegFrame(smallBaseline, 16384, 16384, 70000)), 256,
         ox::S_FALSE},
        {"progressive 4:4:4 picture", thumbnailOnly(ox::test::libjpegOf(picture, true, true)), 100, ox::S_OK, 100, 75},
        {"progressive 4:2:0 picture", thumbnailOnly(ox::test::libjpegOf(picture, true, false)), 512, ox::S_OK, 400,
         300},
    };
    for (const ProviderRow& row : rows) {
        ProviderHandler handler;
        MemoryStream stream(row.document);
        ASSERT_EQ(handler.init()->Initialize(&stream, 0), ox::S_OK);
        ox::HBITMAP bitmap = nullptr;
        ox::WTS_ALPHATYPE alpha = ox::WTSAT_UNKNOWN;
        // The refused rows must give S_FALSE, the answer for a document without a usable
        // thumbnail, and not an error code.
        EXPECT_EQ(handler.provider()->GetThumbnail(row.cx, &bitmap, &alpha), row.result) << "case " << row.name;
        if (row.result == ox::S_OK) {
            ASSERT_NE(bitmap, nullptr) << "case " << row.name;
            EXPECT_EQ(ox::GetDIBHeader(bitmap)->biWidth, row.width) << "case " << row.name;
            EXPECT_EQ(ox::GetDIBHeader(bitmap)->biHeight, row.height) << "case " << row.name;
        } else {
            EXPECT_EQ(bitmap, nullptr) << "case " << row.name;
        }
        ox::DeleteObject(bitmap);
    }
    // The bomb is only worth testing while it is small: a file that had grown large could get past
    // the check on bytes and no longer show the mismatch.
    EXPECT_LT(progressiveBombDocument().size(), 700) << "the hostile document stays that small";
}

// A frame within every size bound can still repeat a scan thousands of
// times, each copy walking the whole frame again: past the scans a picture
// needs, or at a second scan out of the progression, the decoding stops.
TEST(ThumbnailProvider, PicturesOfEndlessScansAreRefused)
{
    // A small genuine picture, far inside the limits on size and memory, so that the number and
    // order of its scans alone decide the rows below.
    const std::string simple = ox::test::progressiveJpeg(64, 48);
    struct Row {
        const char* name;
        std::string jpeg;
        ox::HRESULT result;
    };
    // The scripts of 100 and 101 scans stand on either side of the limit. Repeating the last scan
    // once is still accepted, so a repeated scan is not refused for its own sake; 5000 copies are.
    // The arithmetic-coded row asks the same of the other entropy coding.
    const std::vector<Row> rows{
        {"one refinement scan 5000 times", ox::test::withLastScanRepeated(simple, 5000), ox::S_FALSE},
        {"arithmetic-coded, one scan 5000 times",
         ox::test::withLastScanRepeated(ox::test::progressiveJpeg(64, 48, {}, true), 5000), ox::S_FALSE},
        {"a script of 101 scans", ox::test::progressiveJpeg(64, 48, ox::test::oneCoefficientAScan(101)), ox::S_FALSE},
        {"a script of 100 scans", ox::test::progressiveJpeg(64, 48, ox::test::oneCoefficientAScan(100)), ox::S_OK},
        {"the last scan once again", ox::test::withLastScanRepeated(simple, 1), ox::S_OK},
    };
    for (const Row& row : rows) {
        ProviderHandler handler;
        // The conversion takes the string's length, so zero bytes inside the JPEG do not end it
        // early.
        MemoryStream stream(buildDocument("OX 3dTRELK V2.4", {{2, kPayload, 0}}, QByteArray::fromStdString(row.jpeg)));
        ASSERT_EQ(handler.init()->Initialize(&stream, 0), ox::S_OK);
        ox::HBITMAP bitmap = nullptr;
        ox::WTS_ALPHATYPE alpha = ox::WTSAT_UNKNOWN;
        EXPECT_EQ(handler.provider()->GetThumbnail(256, &bitmap, &alpha), row.result) << "case " << row.name;
        // A bitmap and S_OK come together or not at all, so a caller may go by either.
        EXPECT_EQ(bitmap != nullptr, row.result == ox::S_OK) << "case " << row.name;
        ox::DeleteObject(bitmap);
    }
}

// The decoded bytes go unchanged to bytes 0 to 2 and the first decoded row
// to the bitmap's bottom: a red top-left reads as bytes (255, 0, 0) at the
// start of the bitmap's memory, and the shrink keeps the quadrants whether
// the decoder reduces the picture by 1, 2, 4 or 8 first.
TEST(ThumbnailProvider, DecodedRowsAndBytesGoToTheBitmapInDecodingOrder)
{
    const QByteArray jpeg = ox::test::jpegOf(ox::test::quadrantPicture(400, 300));
    // 512 leaves the picture as it is. The others fall in different spans of 400 divided by 1, 2,
    // 4 and 8: 399 is above 200, 130 lies between 100 and 200, 100 is exactly a quarter, and 16 is
    // below 50.
    for (uint32_t cx : {512u, 399u, 130u, 100u, 16u}) {
        ProviderHandler handler;
        MemoryStream stream(buildDocument("OX 3dTRELK V4.1", {{2, kPayload, 0}}, jpeg));
        handler.init()->Initialize(&stream, 0);
        ox::HBITMAP bitmap = nullptr;
        ox::WTS_ALPHATYPE alpha{};
        ASSERT_EQ(handler.provider()->GetThumbnail(cx, &bitmap, &alpha), ox::S_OK);
        const ox::BITMAPINFOHEADER* header = ox::GetDIBHeader(bitmap);
        const uint8_t* bits = ox::GetDIBBits(bitmap);
        // Rows are counted from the start of the bitmap's memory. With 4 bytes a pixel no row
        // needs padding, so a row is exactly biWidth * 4 bytes long.
        auto pixel = [&](int x, int row) { return bits + (size_t(row) * header->biWidth + x) * 4; };
        const int w = header->biWidth, h = header->biHeight;
        EXPECT_EQ(w, int(std::min(cx, 400u))) << cx;
        // The height is cut down to a whole number, not rounded: 399 gives 299.25 and so 299, 130
        // gives 97.5 and so 97. The test computes in float so that its truncation can match.
        EXPECT_EQ(h, cx >= 400u ? 300 : int(float(cx) / 400.f * 300.f)) << cx;
        // First decoded row, first pixel: red.
        EXPECT_GT(pixel(w / 8, h / 8)[0], 230) << cx;
        EXPECT_LT(pixel(w / 8, h / 8)[2], 30) << cx;
        // The fourth byte is filled as opaque.
        EXPECT_EQ(pixel(w / 8, h / 8)[3], 255) << cx;
        // The other quadrants: blue in byte 2.
        EXPECT_GT(pixel(w - 1 - w / 8, h / 8)[2], 230) << cx;
        EXPECT_GT(pixel(w / 8, h - 1 - h / 8)[2], 230) << cx;
        ox::DeleteObject(bitmap);
    }
}

// One handler goes through the whole test, so each step also shows that the handler can be used
// again after the success, refusal or failure before it.
TEST(ThumbnailProvider, AStreamIsUsedOnceAndItsFailuresComeBack)
{
    const QByteArray document =
        buildDocument("OX 3dTRELK V2.4", {{2, kPayload, 0}}, ox::test::jpegOf(ox::test::quadrantPicture(40, 30)));
    ProviderHandler handler;
    ox::HBITMAP bitmap = nullptr;
    ox::WTS_ALPHATYPE alpha{};
    EXPECT_EQ(handler.provider()->GetThumbnail(100, &bitmap, &alpha), ox::S_FALSE) << "no stream yet";

    MemoryStream stream(document);
    handler.init()->Initialize(&stream, 0);
    ASSERT_EQ(handler.provider()->GetThumbnail(100, &bitmap, &alpha), ox::S_OK);
    ox::DeleteObject(bitmap);
    // Cleared because the deleted bitmap's address would otherwise remain, and the null checks
    // further down would mean nothing.
    bitmap = nullptr;
    EXPECT_EQ(handler.provider()->GetThumbnail(100, &bitmap, &alpha), ox::S_FALSE) << "the stream was consumed";

    MemoryStream again(document);
    handler.init()->Initialize(&again, 0);
    // The missing pointer is refused, yet the stream still counts as used: the next check finds
    // its reference given back.
    EXPECT_EQ(handler.provider()->GetThumbnail(100, &bitmap, nullptr), ox::S_FALSE) << "null alpha pointer";
    EXPECT_EQ(again.references(), 1u);
    EXPECT_EQ(bitmap, nullptr);

    // A read failing in the header, in the index, in the picture.
    for (int64_t failFrom : {int64_t(10), int64_t(40), int64_t(document.size() - 5)}) {
        // The stream fails a read that would end past failFrom. Byte 10 lies in the 32-byte
        // header, byte 40 in the index entry at bytes 36 to 55, and the last offset 5 bytes before
        // the end of the picture.
        MemoryStream failing(document, failFrom);
        handler.init()->Initialize(&failing, 0);
        // The stream's own error comes through unchanged, so a caller can tell a failed read from
        // a document without a thumbnail, which gives S_FALSE.
        EXPECT_EQ(handler.provider()->GetThumbnail(100, &bitmap, &alpha), ox::STG_E_READFAULT) << failFrom;
        EXPECT_EQ(bitmap, nullptr) << failFrom;
        EXPECT_EQ(failing.references(), 1u) << failFrom;
    }

    // Initialize twice: the first stream is given back at once.
    MemoryStream first(document), second(document);
    handler.init()->Initialize(&first, 0);
    // Replaces a stream that was never read. Without the release checked next, its reference would
    // be lost, as the handler keeps only the latest stream.
    handler.init()->Initialize(&second, 0);
    EXPECT_EQ(first.references(), 1u);
    EXPECT_EQ(second.references(), 2u);
    // The streams go before the handler: it must not hold one then.
    handler.init()->Initialize(nullptr, 0);
    EXPECT_EQ(second.references(), 1u);
}

// A JPEG cut short, or a section claiming the file's tail as picture, is
// decoded without reading past its bytes (the sanitizer build checks).
TEST(ThumbnailProvider, DamagedPicturesAreReadWithinTheirBytes)
{
    const QByteArray jpeg = ox::test::jpegOf(ox::test::quadrantPicture(120, 90));
    // The cuts go from half the picture down to the 2 bytes of the JPEG start marker.
    for (int keep : {jpeg.size() / 2, 200, 20, 2}) {
        const QByteArray cut = jpeg.left(keep);
        ProviderHandler handler;
        // The index gives the size of the cut data, so the section itself is valid and the damage
        // is met only in the decoder.
        MemoryStream stream(buildDocument("OX 3dTRELK V2.4", {{2, kPayload, 0}}, cut));
        handler.init()->Initialize(&stream, 0);
        ox::HBITMAP bitmap = nullptr;
        ox::WTS_ALPHATYPE alpha{};
        const ox::HRESULT result = handler.provider()->GetThumbnail(64, &bitmap, &alpha);
        // How much of a cut picture can still be shown is left to the decoder, so both answers are
        // accepted; an error code is not.
        EXPECT_TRUE(result == ox::S_OK || result == ox::S_FALSE) << keep;
        EXPECT_EQ(bitmap != nullptr, result == ox::S_OK) << keep;
        ox::DeleteObject(bitmap);
    }
}

// Follows the module's object count and lock through a factory's and a handler's life, since
// DllCanUnloadNow answers S_OK only when neither an object nor a lock is left.
TEST(ThumbnailProvider, TheFactoryRefusesWhatItCannotMakeAndTheModuleCountsItsObjects)
{
    // The count is global to the module, so the test compares with its value at the start instead
    // of assuming zero.
    const int objects = ox::gThumbnailObjectCount;
    // Starts as a non-null value, so that finding null after the refusals proves that it was
    // written.
    void* object = reinterpret_cast<void*>(1);
    constexpr ox::CLSID kOther = {0x5C2E8A41, 0x7D3F, 0x4B69, {0xA0, 0xE5, 0x93, 0xF1, 0xC6, 0xB8, 0xD2, 0x48}};
    EXPECT_EQ(DllGetClassObject(kOther, ox::IID_IClassFactory, &object), ox::CLASS_E_CLASSNOTAVAILABLE);
    // The class is right but a factory has no such interface; the count below shows that no
    // factory stays behind.
    EXPECT_EQ(DllGetClassObject(ox::CLSID_ITrelkQorHandler, ox::IID_IThumbnailProvider, &object), ox::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ox::gThumbnailObjectCount, objects);
    EXPECT_EQ(DllCanUnloadNow(), ox::S_OK);

    ox::IUnknown* unknown = nullptr;
    ASSERT_EQ(DllGetClassObject(ox::CLSID_ITrelkQorHandler, ox::IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              ox::S_OK);
    ox::IClassFactory* factory = nullptr;
    ASSERT_EQ(unknown->QueryInterface(ox::IID_IClassFactory, reinterpret_cast<void**>(&factory)), ox::S_OK);
    // Both pointers refer to the one factory, so releasing the first leaves the reference held by
    // the second.
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(ox::gThumbnailObjectCount, objects + 1);
    EXPECT_EQ(DllCanUnloadNow(), ox::S_FALSE);

    // The object behind unknown still lives through factory; here it serves as a non-null outer
    // object, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(unknown, ox::IID_IInitializeWithStream, &object), ox::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, ox::IID_IStream, &object), ox::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ox::gThumbnailObjectCount, objects + 1) << "the refused handler is gone";
    ox::IThumbnailProvider* provider = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, ox::IID_IThumbnailProvider, reinterpret_cast<void**>(&provider)),
              ox::S_OK);
    // The factory and the handler each count as one object.
    EXPECT_EQ(ox::gThumbnailObjectCount, objects + 2);
    ox::IInitializeWithStream* init = nullptr;
    ASSERT_EQ(provider->QueryInterface(ox::IID_IUnknown, reinterpret_cast<void**>(&init)), ox::S_OK);
    EXPECT_EQ(provider->Release(), 1u);
    // The last reference deletes the handler, which takes it off the module's count.
    EXPECT_EQ(init->Release(), 0u);
    EXPECT_EQ(ox::gThumbnailObjectCount, objects + 1);

    // The lock belongs to the module and not to this factory: it outlasts the release on the next
    // line and keeps the module loaded with no object alive.
    EXPECT_EQ(factory->LockServer(true), ox::S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(ox::gThumbnailObjectCount, objects);
    EXPECT_EQ(DllCanUnloadNow(), ox::S_FALSE) << "locked";
    // The first factory is gone, so unlocking needs a new one. That it works from there confirms
    // that the lock is shared.
    ASSERT_EQ(DllGetClassObject(ox::CLSID_ITrelkQorHandler, ox::IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              ox::S_OK);
    EXPECT_EQ(factory->LockServer(false), ox::S_OK);
    factory->Release();
    // Unloading is allowed again only now, with the lock undone and the second factory released.
    EXPECT_EQ(DllCanUnloadNow(), ox::S_OK);
}

} // namespace
