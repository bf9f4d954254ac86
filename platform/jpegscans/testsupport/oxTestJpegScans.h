#pragma once

// Progressive JPEGs of chosen scan scripts, and files that repeat a scan,
// for the tests of every JPEG decoder of the tree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace ox::test {

// How libjpegBytes writes a picture: its quality; the sampling factor of the first
// component (1 keeps every component at full resolution, 4:4:4; 2 halves the
// colour both ways, 4:2:0; 0 leaves libjpeg's default); progressive by the
// script given, or by libjpeg's own (10 scans) when there is none or it is
// empty; arithmetic coding on request.
struct JpegEncoding {
    int quality = 90;
    int firstSampling = 1;
    bool progressive = true;
    const std::vector<jpeg_scan_info>* script = nullptr;
    bool arithmetic = false;
};

// The JPEG of a picture of rows `stride` bytes apart, top row first, each of
// width pixels of `channels` bytes: grey (1) or RGB (3).
inline std::string libjpegBytes(const unsigned char* pixels, int width, int height, int channels, size_t stride,
                                const JpegEncoding& encoding)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = channels;
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, encoding.quality, TRUE);
    if (encoding.firstSampling > 0)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = encoding.firstSampling;
    info.arith_code = encoding.arithmetic ? TRUE : FALSE;
    if (encoding.progressive) {
        if (encoding.script && !encoding.script->empty()) {
            info.scan_info = encoding.script->data();
            info.num_scans = int(encoding.script->size());
        } else {
            jpeg_simple_progression(&info);
        }
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(bytes), size_t(size));
    std::free(bytes);
    return jpeg;
}

// A colour picture of width x height (a gradient, so that every coefficient
// carries data) at full colour resolution, progressive by the script given:
// libjpeg's own (10 scans) when empty. Arithmetic coding on request.
inline std::string progressiveJpeg(int width, int height, const std::vector<jpeg_scan_info>& script = {},
                                   bool arithmetic = false)
{
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<unsigned char>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = static_cast<unsigned char>((x * 7 + y * 13) & 0xFF);
        }
    return libjpegBytes(
        rgb.data(), width, height, 3, size_t(width) * 3,
        {.quality = 90, .firstSampling = 1, .progressive = true, .script = &script, .arithmetic = arithmetic});
}

// A script of `scans` scans, every one in order: the DC of the three
// components together, then one AC coefficient of one component a scan
// (up to 1 + 3 x 63 scans).
inline std::vector<jpeg_scan_info> oneCoefficientAScan(int scans)
{
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = 3;
    dc.component_index[0] = 0;
    dc.component_index[1] = 1;
    dc.component_index[2] = 2;
    script.push_back(dc);
    for (int k = 1; k <= 63 && int(script.size()) < scans; ++k)
        for (int c = 0; c < 3 && int(script.size()) < scans; ++c) {
            jpeg_scan_info ac{};
            ac.comps_in_scan = 1;
            ac.component_index[0] = c;
            ac.Ss = ac.Se = k;
            script.push_back(ac);
        }
    return script;
}

// The JPEG with its last scan (its marker up to the end marker) given
// `times` more times: libjpeg takes each copy with a warning and walks the
// whole frame again for it.
inline std::string withLastScanRepeated(const std::string& jpeg, int times)
{
    const size_t last = jpeg.rfind("\xFF\xDA");
    const size_t end = jpeg.size() - 2;
    if (last == std::string::npos || end <= last)
        return jpeg;
    const std::string scan = jpeg.substr(last, end - last);
    std::string out = jpeg.substr(0, end);
    out.reserve(jpeg.size() + scan.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += scan;
    return out + jpeg.substr(end);
}

} // namespace ox::test
