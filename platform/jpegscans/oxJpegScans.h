#pragma once

// Bounds on the scans of a JPEG. A progressive frame is decoded scan by scan,
// and every scan walks the coefficients of the whole frame (some 20 ms at
// 4720 x 4720): a file of a few hundred kilobytes that repeats one
// refinement scan thousands of times passes every size check and keeps a
// decoder busy for hours. A real picture needs a few dozen scans at most
// (libjpeg's own progressive script writes 10).

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#define OX_JPEG_SCANS_API __attribute__((visibility("default")))

namespace ox {

// The most scans a JPEG may hold; the next one is refused.
constexpr int kMaxJpegScans = 100;

enum class oxJpegScanRefusal : uint8_t { None, TooManyScans, RepeatedBadProgression };

// Hooks one libjpeg decompressor: past kMaxJpegScans scans, or when a second
// scan breaks the progression (libjpeg only warns, then walks the frame
// again for nothing), the decoding ends through the error manager's
// error_exit, which the caller has set to leave the decoder (longjmp).
// The guard must outlive the decompressor's use; its reason stays readable
// after the jump, and libjpeg's own message of it names it too (the guard
// takes the error manager's add-on message table).
class OX_JPEG_SCANS_API oxJpegScanGuard {
public:
    // After jpeg_create_decompress, with the caller's error manager in place.
    void attach(jpeg_decompress_struct& info);
    oxJpegScanRefusal refusal() const { return mRefusal; }
    // The reason of a refusal in words, "" when none.
    const char* reason() const;

private:
    static void monitor(j_common_ptr info);
    static void relayMessage(j_common_ptr info, int level);
    void refuse(j_common_ptr info, oxJpegScanRefusal refusal);

    // First member: libjpeg hands back its address.
    jpeg_progress_mgr mProgress{};
    void (*mEmit)(j_common_ptr, int) = nullptr;
    int mBadProgressionScan = 0;
    oxJpegScanRefusal mRefusal = oxJpegScanRefusal::None;
};

// The scans of a JPEG counted from its markers as libjpeg meets them (up to
// its end marker), for decoders that take no guard (Qt's reader). Counting
// stops at stopAfter + 1, so that a bound is checked without reading on.
// Data that is no JPEG holds no scan.
OX_JPEG_SCANS_API int oxCountJpegScans(const uint8_t* data, size_t size, int stopAfter = kMaxJpegScans);
// The same from a file's current position; the position is left where the
// count stopped.
OX_JPEG_SCANS_API int oxCountJpegScans(std::FILE* file, int stopAfter = kMaxJpegScans);

} // namespace ox
