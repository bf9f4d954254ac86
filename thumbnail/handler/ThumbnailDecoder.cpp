#include "thumbnail/handler/ITrelkQorHandler.h"

#include "platform/imageresize/oxImageResize.h"
#include "platform/jpegscans/oxJpegScans.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace ox {

namespace {

// Decoded pictures larger than this a side are not thumbnails.
constexpr JDIMENSION kMaxSide = 16384;
// The embedded picture is a capture of the 3D view: even the largest
// screens give fewer pixels than this.
constexpr uint64_t kMaxPixels = uint64_t(8192) * 8192;
// A flat JPEG still spends a few bits on every 8 x 8 block, so a real file
// holds well under a thousand pixels per byte; a few hundred bytes claiming
// a frame of a quarter gigapixel only keep the decoder busy.
constexpr uint64_t kMaxPixelsPerByte = 4096;
// A progressive frame is held whole as DCT coefficients (two bytes a sample
// of every component) whatever the scale it is decoded at. This allows a
// capture of a 4K screen at full colour resolution.
constexpr uint64_t kMaxCoefficientBytes = 64u << 20;
// What libjpeg may take in all: the coefficients above and its working
// rows. Without a backing store, going past it is a decoding error.
constexpr long kMaxDecoderMemory = 96l << 20;

struct DecoderError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void returnToDecoder(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<DecoderError*>(info->err)->back, 1);
}

// The largest DCT reduction (1/2, 1/4, 1/8) that still decodes at least
// the thumbnail's size, so the resize only ever shrinks.
unsigned DecodingDenominator(JDIMENSION width, JDIMENSION height, uint32_t targetWidth, uint32_t targetHeight)
{
    unsigned denominator = 1;
    while (denominator < 8) {
        const unsigned next = denominator * 2;
        if ((width + next - 1) / next < targetWidth || (height + next - 1) / next < targetHeight)
            break;
        denominator = next;
    }
    return denominator;
}

// The memory the decoder holds for the whole frame before the first row
// comes out: none for a single-scan frame, every block of every component,
// rounded up to whole MCUs, for a progressive or multi-scan one.
uint64_t WholeFrameCoefficientBytes(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode && !jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info)))
        return 0;
    uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const uint64_t h = uint64_t(component.h_samp_factor), v = uint64_t(component.v_samp_factor);
        const uint64_t across = (uint64_t(component.width_in_blocks) + h - 1) / h * h;
        const uint64_t down = (uint64_t(component.height_in_blocks) + v - 1) / v * v;
        bytes += across * down * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

// Whether the frame described by the header can be a document's thumbnail:
// checked before the decoder allocates anything for it.
bool IsThumbnailFrame(const jpeg_decompress_struct& info, uint32_t size)
{
    const uint64_t width = info.image_width, height = info.image_height;
    if (info.num_components != 3 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const uint64_t pixels = width * height;
    return pixels <= kMaxPixels && pixels <= uint64_t(size) * kMaxPixelsPerByte &&
           WholeFrameCoefficientBytes(info) <= kMaxCoefficientBytes;
}

} // namespace

bool DecodeThumbnail(const uint8_t* jpeg, uint32_t size, uint32_t cx, HBITMAP* bitmap)
{
    *bitmap = nullptr;
    jpeg_decompress_struct info{};
    DecoderError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = returnToDecoder;
    // A frame within every size bound can still repeat its scans for hours.
    oxJpegScanGuard scans;
    // Everything the error path frees lives outside the jump's reach.
    uint8_t* volatile scaled = nullptr;
    JSAMPLE* volatile row = nullptr;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        ippFree(scaled);
        ippFree(row);
        DeleteObject(*bitmap);
        *bitmap = nullptr;
        return false;
    }
    jpeg_create_decompress(&info);
    scans.attach(info);
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&info, jpeg, size);
    jpeg_read_header(&info, TRUE);
    // The thumbnail's size follows from the picture's full size; the decoder
    // may then skip detail the thumbnail cannot show.
    const JDIMENSION width = info.image_width, height = info.image_height;
    if (!IsThumbnailFrame(info, size)) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    int targetWidth = int(width), targetHeight = int(height);
    bool scale = false;
    if (width > height && width > cx) {
        targetWidth = int(cx);
        targetHeight = int(float(cx) / float(width) * float(height));
        scale = true;
    } else if (height >= width && height > cx) {
        targetWidth = int(float(cx) / float(height) * float(width));
        targetHeight = int(cx);
        scale = true;
    }
    if (scale)
        info.scale_denom = DecodingDenominator(width, height, uint32_t(targetWidth), uint32_t(targetHeight));
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const JDIMENSION decodedWidth = info.output_width, decodedHeight = info.output_height;
    BITMAPINFO description{};
    description.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    description.bmiHeader.biWidth = targetWidth;
    description.bmiHeader.biHeight = targetHeight;
    description.bmiHeader.biPlanes = 1;
    description.bmiHeader.biBitCount = 32;
    description.bmiHeader.biCompression = BI_RGB;

    uint8_t* destination = nullptr;
    if (!scale) {
        void* bits = nullptr;
        *bitmap = CreateDIBSection(&description, DIB_RGB_COLORS, &bits);
        destination = static_cast<uint8_t*>(bits);
    } else {
        scaled = static_cast<uint8_t*>(ippMalloc(int(decodedWidth * 4 * decodedHeight)));
        destination = scaled;
    }
    row = static_cast<JSAMPLE*>(ippMalloc(int(decodedWidth * 3)));
    if (!destination || !row) {
        jpeg_destroy_decompress(&info);
        ippFree(scaled);
        ippFree(row);
        DeleteObject(*bitmap);
        *bitmap = nullptr;
        return false;
    }
    while (info.output_scanline < decodedHeight) {
        uint8_t* out = destination + size_t(info.output_scanline) * decodedWidth * 4;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        for (JDIMENSION x = 0; x < decodedWidth; ++x) {
            out[4 * x] = row[3 * x];
            out[4 * x + 1] = row[3 * x + 1];
            out[4 * x + 2] = row[3 * x + 2];
            out[4 * x + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    ippFree(row);
    row = nullptr;

    if (scale) {
        void* bits = nullptr;
        *bitmap = CreateDIBSection(&description, DIB_RGB_COLORS, &bits);
        if (*bitmap) {
            const IppiRect from{0, 0, int(decodedWidth), int(decodedHeight)}, to{0, 0, targetWidth, targetHeight};
            const int interpolation = IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE;
            int bufferBytes = 0;
            ippiResizeGetBufSize(from, to, 4, interpolation, &bufferBytes);
            auto* buffer = static_cast<uint8_t*>(ippMalloc(bufferBytes));
            if (buffer)
                ippiResizeSqrPixel_8u_C4R(scaled, {int(decodedWidth), int(decodedHeight)}, int(decodedWidth * 4), from,
                                          static_cast<uint8_t*>(bits), targetWidth * 4, to,
                                          double(targetWidth) / decodedWidth, double(targetHeight) / decodedHeight, 0,
                                          0, interpolation, buffer);
            ippFree(buffer);
        }
        ippFree(scaled);
        scaled = nullptr;
    }
    return *bitmap != nullptr;
}

} // namespace ox
