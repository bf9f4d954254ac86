/*
 * Resizes 4-channel 8-bit images by averaging the source area under each destination pixel. A
 * caller asks for the work-buffer size, allocates that much and passes it to the resize, which
 * gathers weighted channel sums for one destination row at a time and divides them by the area
 * covered. No state is kept between calls, and failures are answered as status codes.
 */
#include "platform/imageresize/oxImageResize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ox {

IppStatus ippInit()
{
    return ippStsNoErr;
}

void* ippMalloc(int length)
{
    if (length <= 0)
        return nullptr;
    // Rows of 4-channel pixels are read in blocks of 64 bytes.
    const size_t rounded = (size_t(length) + 63) / 64 * 64;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 1 byte
    // becomes 64, 65 become 128. Such blocks are released with free, as ippFree does.
    return std::aligned_alloc(64, rounded);
}

void ippFree(void* pointer)
{
    std::free(pointer);
}

IppStatus ippiResizeGetBufSize(IppiRect, IppiRect destination, int channels, int, int* size)
{
    if (!size)
        return ippStsNullPtrErr;
    if (destination.width <= 0 || destination.height <= 0 || channels != 4)
        return ippStsSizeErr;
    // One row of accumulated channel sums.
    *size = int(sizeof(float)) * 4 * destination.width;
    return ippStsNoErr;
}

IppStatus ippiResizeSqrPixel_8u_C4R(const uint8_t* source, IppiSize sourceSize, int sourceStep, IppiRect sourceRect,
                                    uint8_t* destination, int destinationStep, IppiRect destinationRect, double xFactor,
                                    double yFactor, double xShift, double yShift, int, uint8_t* buffer)
{
    if (!source || !destination || !buffer)
        return ippStsNullPtrErr;
    // The source rectangle, clipped to the image.
    const int left = std::max(0, sourceRect.x), top = std::max(0, sourceRect.y);
    const int right = std::min(sourceSize.width, sourceRect.x + sourceRect.width);
    const int bottom = std::min(sourceSize.height, sourceRect.y + sourceRect.height);
    if (right <= left || bottom <= top || destinationRect.width <= 0 || destinationRect.height <= 0 ||
        sourceStep < sourceSize.width * 4 || destinationStep < (destinationRect.x + destinationRect.width) * 4)
        return ippStsSizeErr;
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!(xFactor > 0) || !(yFactor > 0))
        return ippStsResizeFactorErr;
    // The buffer must hold four floats for each destination column and be aligned for float.
    auto* sums = reinterpret_cast<float*>(buffer);
    for (int dy = destinationRect.y; dy < destinationRect.y + destinationRect.height; ++dy) {
        // Rows dy to dy + 1 mapped back to the source. At a factor of 0.4, row 1 covers 2.5 to 5:
        // source row 2 counts half, rows 3 and 4 fully.
        const double y0 = std::clamp((dy - yShift) / yFactor, double(top), double(bottom));
        const double y1 = std::clamp((dy + 1 - yShift) / yFactor, double(top), double(bottom));
        std::fill(sums, sums + 4 * destinationRect.width, 0.0f);
        double rowWeight = 0;
        for (int sy = int(std::floor(y0)); sy < bottom && sy < y1; ++sy) {
            const double wy = std::min(double(sy + 1), y1) - std::max(double(sy), y0);
            if (wy <= 0)
                continue;
            // Added once per source row, outside the column loop, so it ends as the covered
            // height.
            rowWeight += wy;
            const uint8_t* row = source + size_t(sy) * size_t(sourceStep);
            for (int dx = 0; dx < destinationRect.width; ++dx) {
                const int x = destinationRect.x + dx;
                const double x0 = std::clamp((x - xShift) / xFactor, double(left), double(right));
                const double x1 = std::clamp((x + 1 - xShift) / xFactor, double(left), double(right));
                // Sums are indexed from the rectangle's left edge, while the output pixel below
                // uses the absolute column x.
                float* sum = sums + 4 * dx;
                for (int sx = int(std::floor(x0)); sx < right && sx < x1; ++sx) {
                    const float w = float(wy * (std::min(double(sx + 1), x1) - std::max(double(sx), x0)));
                    const uint8_t* pixel = row + 4 * sx;
                    sum[0] += w * pixel[0];
                    sum[1] += w * pixel[1];
                    sum[2] += w * pixel[2];
                    sum[3] += w * pixel[3];
                }
            }
        }
        uint8_t* out = destination + size_t(dy) * size_t(destinationStep);
        for (int dx = 0; dx < destinationRect.width; ++dx) {
            const int x = destinationRect.x + dx;
            // The same span as in the summing loop; if the two differed, the divisor would no
            // longer match the weights summed.
            const double x0 = std::clamp((x - xShift) / xFactor, double(left), double(right));
            const double x1 = std::clamp((x + 1 - xShift) / xFactor, double(left), double(right));
            const double area = rowWeight * (x1 - x0);
            uint8_t* pixel = out + 4 * x;
            if (area <= 0) {
                // Outside the source: left as the caller had it.
                continue;
            }
            // The four channels are averaged independently, the fourth giving no weight to the
            // others. lround rounds halves up here, and the clamp keeps float error from leaving
            // the byte range.
            for (int c = 0; c < 4; ++c)
                pixel[c] = uint8_t(std::clamp(std::lround(sums[4 * dx + c] / area), 0L, 255L));
        }
    }
    return ippStsNoErr;
}

} // namespace ox
