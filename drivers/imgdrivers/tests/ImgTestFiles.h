#pragma once

// Pictures written and read with libpng, libtiff and libjpeg themselves, so
// that the drivers are checked against the reference libraries rather than
// against Qt alone. Pixel rows here are top row first, as in the files.

#include "platform/jpegscans/testsupport/oxTestJpegScans.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ox::test {

// channels 1 (grey), 3 (RGB) or 4 (RGBA); bitDepth 8 or 16 (16-bit samples are
// the 8-bit ones times 257, so that a reader scaling them down gets them back).
inline bool writePngFile(const std::string& path, int width, int height, int channels, int bitDepth,
                         const std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int colourType = channels == 1   ? PNG_COLOR_TYPE_GRAY
                           : channels == 3 ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_RGB_ALPHA;
    std::vector<uint8_t> row(size_t(width) * size_t(channels) * size_t(bitDepth / 8));
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = pixels.data() + size_t(y) * size_t(width) * size_t(channels);
            for (size_t i = 0; i < size_t(width) * size_t(channels); ++i) {
                if (bitDepth == 16) {
                    row[2 * i] = in[i]; // v * 257, big-endian
                    row[2 * i + 1] = in[i];
                } else {
                    row[i] = in[i];
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// Any PNG as 8-bit RGBA through libpng's simplified reader; empty on failure.
inline std::vector<uint8_t> readPngRgba(const std::string& path, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

// An 8-bit RGB TIFF.
inline bool writeTiffFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uint8_t*>(rgb.data()) + size_t(y) * size_t(width) * 3, uint32_t(y),
                               0) >= 0;
    TIFFClose(tiff);
    return ok;
}

// Any TIFF as 8-bit RGBA, top row first; empty on failure.
inline std::vector<uint8_t> readTiffRgba(const std::string& path, int& width, int& height)
{
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    std::vector<uint8_t> pixels;
    if (TIFFReadRGBAImageOriented(tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        for (uint32_t value : raster) {
            pixels.push_back(uint8_t(TIFFGetR(value)));
            pixels.push_back(uint8_t(TIFFGetG(value)));
            pixels.push_back(uint8_t(TIFFGetB(value)));
            pixels.push_back(uint8_t(TIFFGetA(value)));
        }
        width = int(w);
        height = int(h);
    }
    TIFFClose(tiff);
    return pixels;
}

// A JPEG in memory, grey (channels 1) or RGB (3), at quality 95: baseline,
// or progressive with every component at full resolution (4:4:4).
inline std::vector<uint8_t> encodeJpeg(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                                       bool progressive = false)
{
    const std::string jpeg =
        libjpegBytes(pixels.data(), width, height, channels, size_t(width * channels),
                     {.quality = 95, .firstSampling = progressive ? 1 : 0, .progressive = progressive});
    return std::vector<uint8_t>(jpeg.begin(), jpeg.end());
}

// What a program prints on its standard output, and its exit status.
inline int runProgram(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char chunk[4096];
    size_t read;
    while ((read = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, read);
    return pclose(pipe);
}

// A binary PPM (P6, maxval 255) as RGB, top row first; empty when it is not one.
inline std::vector<uint8_t> parsePpm(const std::string& bytes, int& width, int& height)
{
    int maxval = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval != 255)
        return {};
    const size_t start = size_t(consumed) + 1;
    const size_t size = size_t(width) * size_t(height) * 3;
    if (bytes.size() < start + size)
        return {};
    return std::vector<uint8_t>(bytes.begin() + long(start), bytes.begin() + long(start + size));
}

} // namespace ox::test
