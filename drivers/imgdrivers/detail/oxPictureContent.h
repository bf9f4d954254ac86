#pragma once

#include <cstdint>

class QByteArray;
class QIODevice;

namespace ox::impl {

// What a picture file holds, judged from its bytes before any decoder sees
// them. Qt picks its decoder from the content whatever the file's name (an
// MNG or a JPEG-in-MNG named tex.png goes to decoders no bound here knows),
// so the format is decided here and the reader pinned to it.

enum class PictureFormat : uint8_t { Jpeg, Png, Tiff, Other };

// The format the file's first bytes name (8 are enough for every format).
PictureFormat pictureFormatOf(const QByteArray& head);

// The name of Qt's reader of the format ("jpeg", "png", "tiff").
const char* qtReaderName(PictureFormat format);

// Deflate gives at most some 1032 bytes for one, TIFF's LZW some 1500: a
// file whose compressed data would give more holds less than its header
// declares. (LZMA and Zstandard give more of a flat picture, and such a
// TIFF is refused: a texture of one colour needs no large picture.)
constexpr int64_t kMaxUnpackedBytesPerByte = 2048;
// A flat JPEG still spends a few bits on every 8 x 8 block, so a real file
// holds well under a thousand pixels per byte.
constexpr int64_t kMaxJpegPixelsPerByte = 4096;

// Why a PNG or TIFF would decode to far more than its file holds (or, for
// JPEG-compressed TIFF strips, repeat its scans past what a picture needs),
// or nullptr when it would not. The device is open and its position is
// left anywhere. Files these checks cannot read are left to the decoder,
// which refuses them as well.
const char* packedDataRefusal(QIODevice& file, PictureFormat format);

} // namespace ox::impl
