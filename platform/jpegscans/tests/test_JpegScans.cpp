// The scans of a JPEG are bounded as libjpeg decodes them, and counted from
// the markers alike for the decoders that cannot be hooked.

#include "platform/jpegscans/oxJpegScans.h"
#include "platform/jpegscans/testsupport/oxTestJpegScans.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

struct Outcome {
    bool decoded = false;
    ox::oxJpegScanRefusal refusal = ox::oxJpegScanRefusal::None;
};

// A whole decoding through libjpeg with the guard on, as the decoders of
// the tree run it.
Outcome decodeGuarded(const std::string& jpeg)
{
    jpeg_decompress_struct info{};
    Failure failure{};
    ox::oxJpegScanGuard guard;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Failure*>(common->err)->back, 1);
    };
    failure.manager.emit_message = [](j_common_ptr, int) {};
    if (setjmp(failure.back)) {
        jpeg_destroy_decompress(&info);
        return {false, guard.refusal()};
    }
    jpeg_create_decompress(&info);
    guard.attach(info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(size_t(info.output_width) * size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return {true, guard.refusal()};
}

int countFromFile(const std::string& jpeg, int stopAfter)
{
    std::FILE* file = std::tmpfile();
    std::fwrite(jpeg.data(), 1, jpeg.size(), file);
    std::rewind(file);
    const int scans = ox::oxCountJpegScans(file, stopAfter);
    std::fclose(file);
    return scans;
}

} // namespace

// Legitimate scripts of up to the bound decode; one scan more, or a second
// scan out of the progression, ends the decoding with its reason. The
// marker count agrees with libjpeg on every file, arithmetic-coded ones too.
TEST(JpegScans, DecodingStopsPastTheBoundAndAtRepeatedScans)
{
    using ox::oxJpegScanRefusal;
    const std::string simple = ox::test::progressiveJpeg(64, 48);
    struct Row {
        const char* name;
        std::string jpeg;
        int scans;
        oxJpegScanRefusal refusal;
    };
    const std::vector<Row> rows{
        {"libjpeg's progressive script", simple, 10, oxJpegScanRefusal::None},
        {"one coefficient a scan, up to the bound", ox::test::progressiveJpeg(64, 48, ox::test::oneCoefficientAScan(100)),
         100, oxJpegScanRefusal::None},
        {"one scan past the bound", ox::test::progressiveJpeg(64, 48, ox::test::oneCoefficientAScan(101)), 101,
         oxJpegScanRefusal::TooManyScans},
        {"arithmetic-coded, past the bound", ox::test::progressiveJpeg(64, 48, ox::test::oneCoefficientAScan(150), true),
         101, oxJpegScanRefusal::TooManyScans},
        {"the last scan once again", ox::test::withLastScanRepeated(simple, 1), 11, oxJpegScanRefusal::None},
        {"the last scan twice again", ox::test::withLastScanRepeated(simple, 2), 12,
         oxJpegScanRefusal::RepeatedBadProgression},
        {"the last scan 3000 times again, arithmetic-coded",
         ox::test::withLastScanRepeated(ox::test::progressiveJpeg(64, 48, {}, true), 3000), 101,
         oxJpegScanRefusal::RepeatedBadProgression},
    };
    for (const Row& row : rows) {
        const Outcome outcome = decodeGuarded(row.jpeg);
        EXPECT_EQ(outcome.decoded, row.refusal == oxJpegScanRefusal::None) << "case " << row.name;
        EXPECT_EQ(outcome.refusal, row.refusal) << "case " << row.name;
        const auto* bytes = reinterpret_cast<const uint8_t*>(row.jpeg.data());
        EXPECT_EQ(ox::oxCountJpegScans(bytes, row.jpeg.size()), row.scans) << "case " << row.name;
        EXPECT_EQ(countFromFile(row.jpeg, ox::kMaxJpegScans), row.scans) << "case " << row.name;
    }
}

// Only markers count: scan markers inside a comment do not, nor what
// follows the end marker, and what is no JPEG holds none.
TEST(JpegScans, TheCountFollowsTheMarkersAsLibjpegReadsThem)
{
    const std::string simple = ox::test::progressiveJpeg(64, 48);
    std::string comment = "\xFF\xFE";
    const std::string body(40, '\xDA');
    std::string marked;
    for (char c : body)
        marked += std::string("\xFF") + c;
    comment += char((marked.size() + 2) >> 8);
    comment += char((marked.size() + 2) & 0xFF);
    comment += marked;
    const std::string commented = simple.substr(0, 2) + comment + simple.substr(2);
    EXPECT_EQ(decodeGuarded(commented).decoded, true);
    EXPECT_EQ(ox::oxCountJpegScans(reinterpret_cast<const uint8_t*>(commented.data()), commented.size()), 10);
    EXPECT_EQ(countFromFile(commented, 5), 6) << "the count stops one past the bound it is given";
    const std::string text = "not a picture \xFF\xDA\xFF\xDA";
    EXPECT_EQ(ox::oxCountJpegScans(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    // Past the end marker nothing is read, as by libjpeg.
    const std::string trailing = simple + ox::test::withLastScanRepeated(simple, 200);
    EXPECT_EQ(ox::oxCountJpegScans(reinterpret_cast<const uint8_t*>(trailing.data()), trailing.size()), 10);
}
