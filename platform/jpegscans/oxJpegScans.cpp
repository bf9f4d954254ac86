#include "platform/jpegscans/oxJpegScans.h"

#include <jerror.h>

namespace ox {

namespace {

// The refusals as libjpeg messages of their own, so that an error manager
// that prints libjpeg's message prints the reason.
constexpr int kFirstMessage = 1000;
const char* const kMessages[] = {"More scans than a picture needs", "Scans repeated out of the progression", nullptr};

oxJpegScanGuard& guardOf(j_common_ptr info)
{
    return *reinterpret_cast<oxJpegScanGuard*>(info->progress);
}

// The marker walk over any byte source: next() gives the next byte or -1 at
// the end. Outside a scan's data libjpeg skips whatever precedes a 0xFF;
// inside it, 0xFF 0x00 is a data byte and restart markers carry no length.
// Every other marker but the stand-alone ones is followed by its length.
template <class Next>
int countScans(Next next, int stopAfter)
{
    if (next() != 0xFF || next() != 0xD8)
        return 0;
    int scans = 0;
    int c = next();
    while (c >= 0) {
        if (c != 0xFF) {
            c = next();
            continue;
        }
        do
            c = next();
        while (c == 0xFF);
        if (c < 0 || c == 0xD9)
            break;
        if (c == 0x00 || c == 0x01 || c == 0xD8 || (c >= 0xD0 && c <= 0xD7)) {
            c = next();
            continue;
        }
        if (c == 0xDA && ++scans > stopAfter)
            break;
        const int high = next();
        const int low = next();
        if (high < 0 || low < 0)
            break;
        const int length = high << 8 | low;
        if (length < 2)
            break;
        bool ended = false;
        for (int i = 2; i < length && !ended; ++i)
            ended = next() < 0;
        if (ended)
            break;
        c = next();
    }
    return scans;
}

} // namespace

void oxJpegScanGuard::attach(jpeg_decompress_struct& info)
{
    mProgress.progress_monitor = &oxJpegScanGuard::monitor;
    info.progress = &mProgress;
    mEmit = info.err->emit_message;
    info.err->emit_message = &oxJpegScanGuard::relayMessage;
    info.err->addon_message_table = kMessages;
    info.err->first_addon_message = kFirstMessage;
    info.err->last_addon_message = kFirstMessage + 1;
    mBadProgressionScan = 0;
    mRefusal = oxJpegScanRefusal::None;
}

const char* oxJpegScanGuard::reason() const
{
    switch (mRefusal) {
    case oxJpegScanRefusal::TooManyScans: return "more scans than a picture needs";
    case oxJpegScanRefusal::RepeatedBadProgression: return "scans repeated out of the progression";
    case oxJpegScanRefusal::None: break;
    }
    return "";
}

void oxJpegScanGuard::refuse(j_common_ptr info, oxJpegScanRefusal refusal)
{
    mRefusal = refusal;
    info->err->msg_code = kFirstMessage + (refusal == oxJpegScanRefusal::TooManyScans ? 0 : 1);
    (*info->err->error_exit)(info);
}

// libjpeg calls it between the rows of every scan it consumes: the scan
// number has moved on as soon as a new scan's marker was read.
void oxJpegScanGuard::monitor(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        guardOf(info).refuse(info, oxJpegScanRefusal::TooManyScans);
}

// A scan out of the progression gives one warning per coefficient it
// breaks: those of one scan pass (a damaged but readable file), a second
// scan giving them is refused.
void oxJpegScanGuard::relayMessage(j_common_ptr info, int level)
{
    oxJpegScanGuard& guard = guardOf(info);
    if (level < 0 && info->is_decompressor && info->err->msg_code == JWRN_BOGUS_PROGRESSION) {
        const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
        if (guard.mBadProgressionScan == 0)
            guard.mBadProgressionScan = scan;
        else if (guard.mBadProgressionScan != scan)
            guard.refuse(info, oxJpegScanRefusal::RepeatedBadProgression);
    }
    guard.mEmit(info, level);
}

int oxCountJpegScans(const uint8_t* data, size_t size, int stopAfter)
{
    size_t at = 0;
    return countScans([&]() { return at < size ? int(data[at++]) : -1; }, stopAfter);
}

int oxCountJpegScans(std::FILE* file, int stopAfter)
{
    return countScans(
        [&]() {
            const int c = std::getc(file);
            return c == EOF ? -1 : c;
        },
        stopAfter);
}

} // namespace ox
