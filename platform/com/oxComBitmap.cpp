/*
 * Makes, reads and frees 32-bit bitmaps held in ordinary memory. A handle points to a heap object
 * that owns both header and pixels, so the pointers handed out hold until DeleteObject.
 */
#include "platform/com/oxCom.h"

#include <cstddef>
#include <new>
#include <vector>

namespace ox {

struct oxBitmap {
    BITMAPINFOHEADER header;
    std::vector<uint8_t> pixels;
};

namespace {

constexpr int32_t kMaxSide = 16384;

} // namespace

HBITMAP CreateDIBSection(const BITMAPINFO* info, uint32_t usage, void** bits)
{
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 32 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biWidth > kMaxSide || height <= 0 ||
        height > kMaxSide)
        return nullptr;
    auto* bitmap = new (std::nothrow) oxBitmap;
    if (!bitmap)
        return nullptr;
    // Kept as given, so a negative height still tells a reader that the rows run top-down.
    bitmap->header = header;
    try {
        // At the largest size, 16384 by 16384, this asks for 1 GiB, so running out of memory is a
        // real case and answers null.
        bitmap->pixels.assign(size_t(header.biWidth) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    if (bits)
        *bits = bitmap->pixels.data();
    return bitmap;
}

bool DeleteObject(HBITMAP bitmap)
{
    if (!bitmap)
        return false;
    delete bitmap;
    return true;
}

const BITMAPINFOHEADER* GetDIBHeader(HBITMAP bitmap)
{
    return bitmap ? &bitmap->header : nullptr;
}

const uint8_t* GetDIBBits(HBITMAP bitmap)
{
    return bitmap ? bitmap->pixels.data() : nullptr;
}

} // namespace ox
