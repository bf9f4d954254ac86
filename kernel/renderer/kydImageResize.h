#pragma once

#include "kernel/kydKernelApi.h"

#include <cstddef>
#include <cstdint>

namespace kyd {

// Cubic resize of a rectangle of a four-channel 8-bit picture: separable
// Keys interpolation (a = -0.5) with centred pixels, destination pixel d
// sampling the source at (d + 0.5) / factor - 0.5 of the rectangle, the
// rectangle's edge pixels repeated beyond it. The channels are not
// interpreted, so any byte order of RGBA or BGRA works. The caller asks for
// the scratch size, allocates, resizes and frees, so that a series of
// resizes of one size allocates once.
class KYD_KERNEL_API kydImageResize {
public:
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Bytes of scratch that resize needs for these sizes; 0 for an empty size.
    [[nodiscard]] static size_t getBufferSize(const Rect& source, int destinationWidth, int destinationHeight);
    [[nodiscard]] static void* allocate(size_t bytes);
    static void free(void* buffer);

    // Fills destinationWidth x destinationHeight pixels of destination
    // (strides in bytes) from the source rectangle. False, writing nothing,
    // for an empty size, a rectangle outside the source, a factor that is not
    // positive or a buffer smaller than getBufferSize.
    [[nodiscard]] static bool resize(const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                                     const Rect& rect, uint8_t* destination, int destinationStride,
                                     int destinationWidth, int destinationHeight, double xFactor, double yFactor,
                                     void* buffer, size_t bufferBytes);

    // The interpolation kernel, exposed for references.
    static double keys(double t);
};

} // namespace kyd
