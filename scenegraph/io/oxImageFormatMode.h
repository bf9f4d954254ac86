#pragma once

#include <cstdint>

namespace ox {

// Pixel formats of images. The image class names this type FormatMode; the
// driver interfaces use it without needing the image class itself.
enum oxImageFormatMode : int32_t {
    IT_RGB888 = 0,
    IT_RGBA8888 = 1,
    IT_DXT1 = 2,
    IT_DXT1_ALPHA = 3,
    IT_DXT5 = 4,
    IT_RGB5_A1 = 5,
    IT_DEPTH16 = 6,
    IT_DEPTH24 = 7,
    IT_DEPTH32 = 8,
    IT_CUBE_RGB888 = 9,
    IT_CUBE_RGBA8888 = 10,
    IT_RGB32F = 11,
    IT_RGBA32F = 12,
    IT_RGB16F = 13,
    IT_RGBA16F = 14,
    IT_RGB16I = 15,
    IT_RGBA16I = 16,
    IT_RGBA32I = 17,
    IT_RGBA16UI = 18,
    IT_RGBA32UI = 19,
    IT_INTENSITY8I = 20,
    IT_INTENSITY16I = 21,
    IT_INTENSITY16F = 22,
    IT_INTENSITY32F = 23,
    IT_RED8I = 24,
    IT_RED16I = 25,
    IT_RED32I = 26,
    IT_RED8UI = 27,
    IT_RED16UI = 28,
    IT_RED32UI = 29,
    IT_RED8UI_NORMALIZED = 30,
    IT_RED16UI_NORMALIZED = 31,
    IT_RED32UI_NORMALIZED = 32,
    IT_RED32F = 33,
    IT_JPG = 34,
    IT_PNG = 35,
    IT_QUANTITY = 36, // also the format of an image that has none yet
};

} // namespace ox
