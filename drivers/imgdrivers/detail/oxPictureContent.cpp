/*
 * Recognises a picture by its signature and, for PNG and TIFF, weighs the bytes the file holds
 * against the size its header declares, without decoding a pixel. A load goes in a fixed order:
 * pictureFormatOf on the first bytes, packedDataRefusal on the open device, then a seek back to 0
 * and a reader pinned by qtReaderName. The two checkers keep no state between calls and report
 * through string literals, which the caller must not free. A nullptr covers both a plausible file
 * and one whose structure could not be followed.
 */
#include "drivers/imgdrivers/detail/oxPictureContent.h"

#include "platform/jpegscans/oxJpegScans.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace ox::impl {

namespace {

// Each byte is widened before its shift, since a plain unsigned char would promote to signed int
// and a first byte of 0x80 or more would not fit after 24 places. Bytes 00 00 01 00 give 256.
uint32_t bigEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The filtered rows of the IHDR's picture against the IDAT bytes that
// follow it (up to IEND or the end of the file).
const char* pngRefusal(QIODevice& file)
{
    // Signature, then the length and type of the first chunk, then the 13 bytes of IHDR data. The
    // type therefore sits at 12, the width at 16, the height at 20, the depth at 24 and the colour
    // type at 25.
    unsigned char header[8 + 8 + 13];
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(header), sizeof(header)) != qint64(sizeof(header)) ||
        std::memcmp(header + 12, "IHDR", 4) != 0)
        return nullptr;
    const uint64_t width = bigEndian32(header + 16);
    const uint64_t height = bigEndian32(header + 20);
    const unsigned depth = header[24];
    unsigned channels;
    switch (header[25]) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    // A palette picture stores one index a pixel, so it counts as one channel although it decodes
    // to colours.
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return nullptr;
    }
    // Bits are rounded up to whole bytes, and each row carries one filter byte more. A row of 100
    // RGB pixels at depth 8 takes 300 + 1 = 301 bytes.
    const uint64_t rows = (width * channels * depth + 7) / 8 + 1;
    const uint64_t unpacked = rows * height;
    const int64_t size = file.size();
    // The first chunk after IHDR, past that chunk's 4-byte checksum: offset 33.
    int64_t position = 8 + 8 + 13 + 4;
    uint64_t packed = 0;
    while (position + 8 <= size) {
        unsigned char chunk[8];
        if (!file.seek(position) || file.read(reinterpret_cast<char*>(chunk), 8) != 8)
            break;
        // A declared length is cut to what the file still has, so a chunk claiming 1 GB with 500
        // bytes left adds only 500 to the packed total.
        const int64_t length = std::min<int64_t>(bigEndian32(chunk), size - position - 8);
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
            packed += uint64_t(length);
        else if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        // Moves on by at least 12 bytes even for an empty chunk, so the walk ends on any input.
        position += 8 + length + 4;
    }
    // With no IDAT at all packed is 0, and any declared row is then too much. Otherwise 1000
    // packed bytes allow up to 2048000 unpacked ones.
    if (unpacked > packed * uint64_t(kMaxUnpackedBytesPerByte))
        return "the file is too small for the picture it declares";
    return nullptr;
}

tsize_t readDevice(thandle_t device, tdata_t data, tsize_t size)
{
    return tsize_t(static_cast<QIODevice*>(device)->read(static_cast<char*>(data), qint64(size)));
}

tsize_t writeNothing(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

// Turns libtiff's seek into an absolute position. The unsigned offset goes through a signed type
// so that a step backwards from the current position or the end works; a negative result or a
// failed seek returns -1, libtiff's sign of failure.
toff_t seekDevice(thandle_t handle, toff_t offset, int whence)
{
    auto* device = static_cast<QIODevice*>(handle);
    qint64 position = qint64(offset);
    if (whence == SEEK_CUR)
        position += device->pos();
    else if (whence == SEEK_END)
        position += device->size();
    return position >= 0 && device->seek(position) ? toff_t(position) : toff_t(-1);
}

// The device belongs to the caller, who goes on reading it after the check, so TIFFClose must not
// close it.
int closeNothing(thandle_t)
{
    return 0;
}

toff_t deviceSize(thandle_t device)
{
    return toff_t(static_cast<QIODevice*>(device)->size());
}

// Zero tells libtiff that nothing was mapped, which leaves it to read through readDevice.
int mapNothing(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void unmapNothing(thandle_t, tdata_t, toff_t)
{}

// The decoder gives libtiff's own words on a damaged file.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    // Nonzero marks the message as handled, so libtiff does not pass it on to its global handler,
    // which could print it.
    return 1;
}

// Closes the handle on each of the early returns below.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The first directory's strips (or tiles), as Qt's reader decodes it: the
// bytes they cover against the picture they declare. Strips that run past
// the end of the file hold less than their counts say.
const char* tiffRefusal(QIODevice& file)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // The strip tables of a hostile directory are read whole.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(64) << 20);
    // The "m" in the mode turns memory mapping off. The options are needed only during the open
    // and can be freed whether or not it succeeded.
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &file, readDevice, writeNothing,
                                                                   seekDevice, closeNothing, deviceSize, mapNothing,
                                                                   unmapNothing, options));
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return nullptr;
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return nullptr;
    // These three tags may be absent, in which case libtiff supplies the standard's defaults; the
    // width and height have none and must be present.
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    const bool tiled = TIFFIsTiled(tiff.get());
    // Both arrays stay libtiff's property and are valid only while the handle is open.
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tiff.get(), tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff.get(), tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets ||
        !counts)
        return nullptr;
    const uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
    const uint64_t size = uint64_t(file.size());
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(blocks);
    for (uint32_t i = 0; i < blocks; ++i) {
        // Clamping the start first keeps size - begin from wrapping. In a file of 1000 bytes,
        // offset 900 with count 300 becomes 900 to 1000, and offset 5000 becomes an empty span at
        // 1000.
        const uint64_t begin = std::min(offsets[i], size);
        spans.emplace_back(begin, begin + std::min(counts[i], size - begin));
    }
    // In order of their starts, an overlap shows by comparing each span with the end of the one
    // before.
    std::sort(spans.begin(), spans.end());
    // No writer lets two strips name the same bytes: a few kilobytes decoded
    // a thousand times over are a forgery, whatever each strip's ratio.
    uint64_t held = 0;
    uint64_t end = 0;
    for (const auto& [begin, stop] : spans) {
        if (begin == stop)
            continue;
        // Touching spans pass: 0-100 and 100-200 are fine, 0-100 and 50-150 are refused. As
        // overlaps never get past here, held counts no byte of the file twice.
        if (begin < end)
            return "the picture's strips share their data";
        held += stop - begin;
        end = stop;
    }
    const uint64_t pixels = uint64_t(width) * height;
    // JPEG data is bounded by pixels per byte rather than by unpacked bytes, because a flat JPEG
    // block legitimately packs tighter than the other limit allows.
    if (compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG) {
        const uint64_t unpacked = (uint64_t(width) * samples * bits + 7) / 8 * height;
        return unpacked > held * uint64_t(kMaxUnpackedBytesPerByte) ? "the picture's strips hold too little for the "
                                                                      "picture it declares"
                                                                    : nullptr;
    }
    if (pixels > held * uint64_t(kMaxJpegPixelsPerByte))
        return "the picture's strips hold too little for the picture it declares";
    // libtiff hands every strip to libjpeg, which walks the strip's frame
    // once a scan: the scans are bounded in each, as for a JPEG file.
    std::vector<uint8_t> strip;
    for (const auto& span : spans) {
        if (span.first == span.second)
            continue;
        // One buffer serves all strips. Its size is bounded by the file's, since the spans were
        // clamped above.
        strip.resize(size_t(span.second - span.first));
        if (!file.seek(qint64(span.first)) ||
            file.read(reinterpret_cast<char*>(strip.data()), qint64(strip.size())) != qint64(strip.size()))
            return nullptr;
        // The limit applies to each strip on its own; scans are not added up over the picture.
        if (oxCountJpegScans(strip.data(), strip.size()) > kMaxJpegScans)
            return "more scans than a picture needs";
    }
    return nullptr;
}

} // namespace

// Compares leading bytes only. Lengths are passed explicitly because the TIFF signatures contain a
// zero byte, and a head shorter than a signature does not match it.
PictureFormat pictureFormatOf(const QByteArray& head)
{
    const auto starts = [&](const char* signature, int length) {
        return head.size() >= length && std::memcmp(head.constData(), signature, size_t(length)) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3))
        return PictureFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return PictureFormat::Png;
    // Little-endian and big-endian TIFF. BigTIFF has 43 in place of the 42 that '*' stands for, so
    // it comes out as Other.
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return PictureFormat::Tiff;
    return PictureFormat::Other;
}

const char* qtReaderName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Png: return "png";
    case PictureFormat::Tiff: return "tiff";
    case PictureFormat::Other: break;
    }
    return "";
}

// JPEG gets nullptr here without being looked at: its limits need the declared size and the scan
// count, which the loading driver checks itself.
const char* packedDataRefusal(QIODevice& file, PictureFormat format)
{
    if (format == PictureFormat::Png)
        return pngRefusal(file);
    if (format == PictureFormat::Tiff)
        return tiffRefusal(file);
    return nullptr;
}

} // namespace ox::impl
