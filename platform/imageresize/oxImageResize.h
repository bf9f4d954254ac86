#pragma once

// Image shrinking for the thumbnail provider, with the calls of the image
// library it was written against: a 4-channel 8-bit resize into a
// caller-provided work buffer. Each destination pixel is the average of the
// source area it covers (partly covered source pixels count by the share
// they cover), which keeps thin lines and small details visible when a large
// picture becomes an icon.

#include <cstdint>

#define OX_IMAGE_RESIZE_API __attribute__((visibility("default")))

namespace ox {

using IppStatus = int;
constexpr IppStatus ippStsNoErr = 0;
constexpr IppStatus ippStsSizeErr = -6;
constexpr IppStatus ippStsNullPtrErr = -8;
constexpr IppStatus ippStsResizeFactorErr = -23;

constexpr int IPPI_INTER_LINEAR = 2;
constexpr int IPPI_SMOOTH_EDGE = int(0x80000000u);

struct IppiSize {
    int width;
    int height;
};

struct IppiRect {
    int x;
    int y;
    int width;
    int height;
};

OX_IMAGE_RESIZE_API IppStatus ippInit();
OX_IMAGE_RESIZE_API void* ippMalloc(int length);
OX_IMAGE_RESIZE_API void ippFree(void* pointer);
// The work-buffer bytes a resize between the rectangles needs.
OX_IMAGE_RESIZE_API IppStatus ippiResizeGetBufSize(IppiRect source, IppiRect destination, int channels,
                                                   int interpolation, int* size);
// Destination pixel (x, y) covers the source area from ((x - xShift) /
// xFactor, (y - yShift) / yFactor) to ((x + 1 - xShift) / xFactor, ...),
// clipped to the source rectangle. The interpolation is accepted and the
// averaging used for every one.
OX_IMAGE_RESIZE_API IppStatus ippiResizeSqrPixel_8u_C4R(const uint8_t* source, IppiSize sourceSize, int sourceStep,
                                                        IppiRect sourceRect, uint8_t* destination, int destinationStep,
                                                        IppiRect destinationRect, double xFactor, double yFactor,
                                                        double xShift, double yShift, int interpolation,
                                                        uint8_t* buffer);

} // namespace ox
