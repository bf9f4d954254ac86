// The image drivers against the libraries they stand for, called directly on
// the same pictures in the same process: 4096 x 4096 PNG and JPEG files read
// and written (libpng, libjpeg-turbo), and 2048 x 2048 and 4096 x 4096 images
// compressed to DXT1 and DXT5 (libsquish; stb_dxt printed for scale). The
// driver's work includes what a caller gets: rows bottom-up, red first. Goals:
// files within 1.3x of the direct calls, DXT within 1.05x of libsquish.
#include "drivers/imgdrivers/oxDxtDriver.h"
#include "drivers/imgdrivers/oxImageIODriver.h"

#include "scenegraph/images/oxImage.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <squish.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace {

// Both pixel caches and both write functions take this side as given, while the read functions
// take their sizes from the file's header. A buffer passed to a write function must therefore hold
// kFileSide x kFileSide pixels, since its length is not checked.
constexpr int kFileSide = 4096;

// Smooth gradients with a little texture, RGBA, as a photograph-like
// texture compresses: neither flat nor noise.
std::vector<uint8_t> makePixels(int side, int channels)
{
    // Widening to size_t first keeps the product out of int arithmetic. At 4096 with four channels
    // it is 67,108,864 bytes.
    std::vector<uint8_t> pixels(size_t(side) * side * channels);
    // The seed is fixed and advances once per pixel whatever the channel count, so the same side
    // gives the same colours on each call. Benchmarks that build their own pixels still compress
    // identical pictures.
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give noise from 0 to 7.
            const int noise = int(seed >> 29);
            uint8_t* p = &pixels[(size_t(y) * side + x) * channels];
            // The mask lets a sum past 255 wrap. At side 4096 and x = 4095 the gradient is 254,
            // and noise 7 makes 261, stored as 5.
            p[0] = uint8_t((x * 255 / side + noise) & 0xFF);
            p[1] = uint8_t((y * 255 / side + noise) & 0xFF);
            p[2] = uint8_t(((x + y) * 127 / side + noise) & 0xFF);
            // The subtracted part is at most 63, so alpha varies between 192 and 255 and no pixel
            // is close to transparent.
            if (channels == 4)
                p[3] = uint8_t(255 - ((x ^ y) & 0x3F));
        }
    return pixels;
}

std::string folder()
{
    // The lambda runs on the first call only, so later calls inside timed loops do not touch the
    // file system for the folder. A folder left by an earlier run is accepted and its files are
    // overwritten as the benchmarks write them.
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "ox-bench-imgdrivers").string();
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

const std::vector<uint8_t>& rgba()
{
    // Built on first use and kept until the process ends. Callers share one buffer by const
    // reference, so the 64 MiB are not copied.
    static const std::vector<uint8_t> pixels = makePixels(kFileSide, 4);
    return pixels;
}

const std::vector<uint8_t>& rgb()
{
    static const std::vector<uint8_t> pixels = makePixels(kFileSide, 3);
    return pixels;
}

bool libpngWrite(const std::string& path, const std::vector<uint8_t>& pixels)
{
    png_image image;
    // libpng's simplified API needs the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kFileSide;
    image.height = kFileSide;
    // The format has one byte per component, so the stride passed below is 4096 * 4 = 16384, and
    // its minus sign means that the last row in memory is the top of the picture.
    image.format = PNG_FORMAT_RGBA;
    // The image's rows are bottom-up, as the driver's are.
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -kFileSide * 4, nullptr) != 0;
}

bool libpngRead(const std::string& path, std::vector<uint8_t>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must follow the header read, which fills in the file's own format, and precede the size and
    // stride macros, which are computed from this field. libpng then converts to RGBA while
    // decoding.
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(PNG_IMAGE_ROW_STRIDE(image)), nullptr);
}

bool libjpegWrite(const std::string& path, const std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which already reports
    // through it. The library's default handler ends the process on a fatal error, so false is
    // returned only when the file cannot be opened.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    // jpeg_set_defaults reads the input colour space, so these fields come before it. The quality
    // comes after it, because the defaults would replace the quantisation tables.
    info.image_width = kFileSide;
    info.image_height = kFileSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE); // Qt's default
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. Scanline 0, the
    // top of the picture, is taken from row 4095, at byte 4095 * 12288 = 50,319,360.
    while (info.next_scanline < info.image_height) {
        // Bottom-up rows, as the driver's images hold them.
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(kFileSide - 1 - info.next_scanline) * kFileSide * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what is still buffered, so it has to come before fclose.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return true;
}

bool libjpegRead(const std::string& path, std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output colour space, so the choice is made after it.
    // jpeg_start_decompress then computes the output size used for the buffer.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    pixels.resize(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        // The first decoded scanline goes to the last row of the buffer, which leaves the picture
        // bottom-up.
        JSAMPROW row = pixels.data() + size_t(info.output_height - 1 - info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

ox::oxPointer<ox::oxImage> imageOf(const std::vector<uint8_t>& pixels, ox::oxImage::FormatMode format, int side)
{
    // The image gets its own copy, so work on it cannot alter the shared pixels. The four bytes
    // past the picture are left uninitialised. The vector's length must match the format and side,
    // which are not compared with it.
    auto* data = new unsigned char[pixels.size() + 4];
    std::memcpy(data, pixels.data(), pixels.size());
    return new ox::oxImage(format, side, side, data, "bench");
}

void PngSaveDriver(benchmark::State& state)
{
    // Made before the loop, so the copy is not timed. Each pass saves the same image over the same
    // file.
    const ox::oxPointer<ox::oxImage> image = imageOf(rgba(), ox::oxImage::IT_RGBA8888, kFileSide);
    const ox::oxImageIODriver driver;
    for (auto _ : state)
        if (!driver.saveImage(*image, folder() + "/driver.png"))
            state.SkipWithError("save failed");
}

void PngSaveLibpng(benchmark::State& state)
{
    for (auto _ : state)
        if (!libpngWrite(folder() + "/libpng.png", rgba()))
            state.SkipWithError("save failed");
}

void PngLoadDriver(benchmark::State& state)
{
    (void)libpngWrite(folder() + "/input.png", rgba());
    // The input was written by libpng before timing began, as in PngLoadLibpng, so both decode a
    // file made from the same pixels by the same encoder.
    const ox::oxImageIODriver driver;
    for (auto _ : state) {
        // A new pointer for each pass, so loadImage is never handed the previous picture.
        ox::oxPointer<ox::oxImage> image;
        if (!driver.loadImage(image, folder() + "/input.png", "", ox::IT_QUANTITY))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image->GetData());
    }
}

void PngLoadLibpng(benchmark::State& state)
{
    (void)libpngWrite(folder() + "/input.png", rgba());
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        if (!libpngRead(folder() + "/input.png", pixels))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

void JpegSaveDriver(benchmark::State& state)
{
    // Three channels, the same layout that libjpegWrite is given.
    const ox::oxPointer<ox::oxImage> image = imageOf(rgb(), ox::oxImage::IT_RGB888, kFileSide);
    const ox::oxImageIODriver driver;
    for (auto _ : state)
        if (!driver.saveImage(*image, folder() + "/driver.jpg"))
            state.SkipWithError("save failed");
}

void JpegSaveLibjpeg(benchmark::State& state)
{
    for (auto _ : state)
        if (!libjpegWrite(folder() + "/libjpeg.jpg", rgb()))
            state.SkipWithError("save failed");
}

void JpegLoadDriver(benchmark::State& state)
{
    (void)libjpegWrite(folder() + "/input.jpg", rgb());
    // libjpegWrite produced the input outside the timed loop. IT_RGB888 is requested below to
    // match the RGB output of libjpegRead.
    const ox::oxImageIODriver driver;
    for (auto _ : state) {
        ox::oxPointer<ox::oxImage> image;
        if (!driver.loadImage(image, folder() + "/input.jpg", "", ox::IT_RGB888))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image->GetData());
    }
}

void JpegLoadLibjpeg(benchmark::State& state)
{
    (void)libjpegWrite(folder() + "/input.jpg", rgb());
    for (auto _ : state) {
        // A loader hands out a new picture each time, as the driver does.
        std::vector<uint8_t> pixels;
        if (!libjpegRead(folder() + "/input.jpg", pixels))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

// range(0): the side; range(1): 0 DXT1, 1 DXT5.
void DxtDriver(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t> pixels = makePixels(side, 4);
    const ox::oxDxtDriver driver;
    for (auto _ : state) {
        // The compressed result is read from the same image that went in, so each pass needs a
        // fresh uncompressed one. Copying it, 64 MiB at side 4096, is kept out of the measurement.
        state.PauseTiming();
        ox::oxPointer<ox::oxImage> image = imageOf(pixels, ox::oxImage::IT_RGBA8888, side);
        state.ResumeTiming();
        if (!driver.compressImage(*image, state.range(1) ? ox::IT_DXT5 : ox::IT_DXT1))
            state.SkipWithError("compression failed");
        benchmark::DoNotOptimize(image->GetData());
    }
}

void DxtLibsquish(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t> pixels = makePixels(side, 4);
    // No fit flag is added, so libsquish uses its default, the cluster fit.
    const int flag = state.range(1) ? squish::kDxt5 : squish::kDxt1;
    // One block covers 4 x 4 pixels and takes 8 bytes in DXT1 or 16 in DXT5. Side 2048 has 512 x
    // 512 blocks, giving 2,097,152 or 4,194,304 bytes.
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(side, side, flag)));
    for (auto _ : state) {
        squish::CompressImage(pixels.data(), side, side, blocks.data(), flag);
        benchmark::DoNotOptimize(blocks.data());
    }
}

// For scale only: a fast range-fit compressor of lower quality.
void DxtStb(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t> pixels = makePixels(side, 4);
    const bool alpha = state.range(1) != 0;
    // Whole blocks only, so the side must be a multiple of 4, as 2048 and 4096 are.
    std::vector<uint8_t> blocks(size_t(side / 4) * (side / 4) * (alpha ? 16 : 8));
    for (auto _ : state) {
        uint8_t* out = blocks.data();
        uint8_t block[64];
        for (int by = 0; by < side; by += 4)
            for (int bx = 0; bx < side; bx += 4) {
                // Gathers four rows of 16 bytes into the contiguous block stb_dxt expects. With
                // side 2048, by = 8, bx = 4 and row = 1, the source offset is (9 * 2048 + 4) * 4 =
                // 73,744.
                for (int row = 0; row < 4; ++row)
                    std::memcpy(block + row * 16, &pixels[(size_t(by + row) * side + bx) * 4], 16);
                stb_compress_dxt_block(out, block, alpha ? 1 : 0, STB_DXT_NORMAL);
                // The step equals what the call wrote: 16 bytes with alpha, 8 without.
                out += alpha ? 16 : 8;
            }
        benchmark::DoNotOptimize(blocks.data());
    }
}

} // namespace

// Wall-clock time is reported, so waiting on the disk or on other threads counts too.
BENCHMARK(PngLoadLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngLoadDriver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngSaveLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngSaveDriver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegLoadLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegLoadDriver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegSaveLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegSaveDriver)->Unit(benchmark::kMillisecond)->UseRealTime();
// The product gives four runs, each side with each format. The three DXT benchmarks need the same
// lists for their results to line up.
BENCHMARK(DxtLibsquish)->ArgsProduct({{2048, 4096}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DxtDriver)->ArgsProduct({{2048, 4096}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DxtStb)->ArgsProduct({{2048, 4096}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
