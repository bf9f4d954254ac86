// Writes the default environment cube map of the image-based lighting: the
// six faces of a neutral studio (a bright ceiling with one soft light, a
// lighter horizon, a dark floor) with their whole mip chain, as
// "shinyglass_e/shiny_m0<level>_c0<face>.jpg" under the given folder. It is
// generated at build time so that the tree holds no binary picture.
//
//   oxWriteDefaultEnvironmentMap <folder>
//
// The ceiling is the cube map's +Y side. The map only tints the specular part
// of the ambient light, so it stays neutral in colour.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// After <cstdio>: the header uses FILE and size_t without including them.
#include <jpeglib.h>

namespace {

constexpr int kSide = 128;
constexpr int kQuality = 92;

struct Colour {
    float r, g, b;
};

Colour mix(const Colour& a, const Colour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The studio seen along a unit direction (y up).
Colour studio(float x, float y, float z)
{
    const Colour ceiling{0.93f, 0.95f, 0.98f};
    const Colour horizon{0.74f, 0.75f, 0.77f};
    const Colour floor{0.22f, 0.22f, 0.23f};
    Colour colour = y >= 0.0f ? mix(horizon, ceiling, std::sqrt(y)) : mix(horizon, floor, std::sqrt(-y));
    // One soft light above, in front and to the left of the viewer.
    const float lx = -0.45f, ly = 0.75f, lz = 0.48f;
    const float facing = std::max(0.0f, x * lx + y * ly + z * lz);
    const float light = 0.35f * std::pow(facing, 24.0f);
    return {std::min(1.0f, colour.r + light), std::min(1.0f, colour.g + light), std::min(1.0f, colour.b + light)};
}

// The direction of texel (s, t) in [-1, 1] of a cube face, in OpenGL's cube
// map layout (slots +X, -X, +Y, -Y, +Z, -Z).
std::array<float, 3> direction(int slot, float s, float t)
{
    switch (slot) {
    case 0: return {1.0f, -t, -s};
    case 1: return {-1.0f, -t, s};
    case 2: return {s, 1.0f, t};
    case 3: return {s, -1.0f, -t};
    case 4: return {s, -t, 1.0f};
    default: return {-s, -t, -1.0f};
    }
}

// The loader puts the files of faces 2 and 3 into slots 3 and 2.
constexpr std::array<int, 6> kSlotOfFile = {0, 1, 3, 2, 4, 5};

using Plane = std::vector<float>; // RGB, file rows top first

Plane renderFace(int file)
{
    Plane rgb(std::size_t(kSide) * kSide * 3);
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column) {
            // Images keep their bottom row first on the way to the GPU: the
            // file's top row becomes the face's last texel row.
            const float s = (2.0f * float(column) + 1.0f) / kSide - 1.0f;
            const float t = (2.0f * float(kSide - 1 - row) + 1.0f) / kSide - 1.0f;
            std::array<float, 3> d = direction(kSlotOfFile[std::size_t(file)], s, t);
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const Colour c = studio(d[0] / length, d[1] / length, d[2] / length);
            float* out = rgb.data() + (std::size_t(row) * kSide + std::size_t(column)) * 3;
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    return rgb;
}

// The next level of the chain: each texel the mean of four.
Plane halve(const Plane& plane, int side)
{
    const int half = side / 2;
    Plane out(std::size_t(half) * half * 3);
    for (int row = 0; row < half; ++row)
        for (int column = 0; column < half; ++column)
            for (int channel = 0; channel < 3; ++channel) {
                auto at = [&](int r, int c) { return plane[(std::size_t(r) * side + std::size_t(c)) * 3 + channel]; };
                out[(std::size_t(row) * half + std::size_t(column)) * 3 + channel] =
                    0.25f * (at(2 * row, 2 * column) + at(2 * row, 2 * column + 1) + at(2 * row + 1, 2 * column) +
                             at(2 * row + 1, 2 * column + 1));
            }
    return out;
}

bool writeJpeg(const std::string& path, const Plane& plane, int side)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::vector<unsigned char> bytes(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i)
        bytes[i] = static_cast<unsigned char>(std::lround(std::clamp(plane[i], 0.0f, 1.0f) * 255.0f));
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The default handler ends the program on an error, which fails the build step.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(side);
    info.image_height = JDIMENSION(side);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = bytes.data() + std::size_t(info.next_scanline) * std::size_t(side) * 3u;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "shinyglass_e";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    for (int file = 0; file < 6; ++file) {
        Plane plane = renderFace(file);
        for (int level = 0, side = kSide; side >= 1; ++level, side /= 2) {
            const std::string name = "shiny_m0" + std::to_string(level) + "_c0" + std::to_string(file) + ".jpg";
            if (!writeJpeg((folder / name).string(), plane, side)) {
                std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
                return 1;
            }
            if (side > 1)
                plane = halve(plane, side);
        }
    }
    return 0;
}
