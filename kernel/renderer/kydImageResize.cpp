#include "kernel/renderer/kydImageResize.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <new>

namespace kyd {

namespace {

constexpr double kA = -0.5;

// Four taps per destination pixel: the first source index (already clamped
// per tap below) and the weights.
struct Taps {
    int32_t index[4];
    float weight[4];
};

size_t alignUp(size_t bytes)
{
    return (bytes + 63) & ~size_t(63);
}

void computeTaps(Taps* taps, int count, int sourceSize, double factor)
{
    for (int d = 0; d < count; ++d) {
        const double s = (double(d) + 0.5) / factor - 0.5;
        const double base = std::floor(s);
        const double t = s - base;
        const int first = int(base) - 1;
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            taps[d].index[k] = std::clamp(first + k, 0, sourceSize - 1);
            taps[d].weight[k] = float(kydImageResize::keys(t - double(k - 1)));
            sum += taps[d].weight[k];
        }
        // The kernel's weights sum to one; float rounding must not brighten
        // or darken a flat area.
        for (float& w : taps[d].weight)
            w /= sum;
    }
}

uint8_t toByte(float v)
{
    return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// One source row at the destination width: four weighted pixels per
// destination pixel, the four channels at once.
void filterRow(const uint8_t* in, const Taps* taps, int count, float* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int d = 0; d < count; ++d) {
        const Taps& t = taps[d];
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < 4; ++k) {
            int32_t word = 0;
            std::memcpy(&word, in + size_t(t.index[k]) * 4, 4);
            const __m128i bytes = _mm_cvtsi32_si128(word);
            const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(t.weight[k]), _mm_cvtepi32_ps(wide)));
        }
        _mm_storeu_ps(out + size_t(d) * 4, acc);
    }
#else
    for (int d = 0; d < count; ++d) {
        const Taps& t = taps[d];
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            const uint8_t* p = in + size_t(t.index[k]) * 4;
            for (int c = 0; c < 4; ++c)
                acc[c] += t.weight[k] * float(p[c]);
        }
        for (int c = 0; c < 4; ++c)
            out[size_t(d) * 4 + size_t(c)] = acc[c];
    }
#endif
}

// Four filtered rows weighted into one destination row of bytes.
void blendRows(const float* const rows[4], const float weight[4], size_t floats, uint8_t* out)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 w0 = _mm_set1_ps(weight[0]);
    const __m128 w1 = _mm_set1_ps(weight[1]);
    const __m128 w2 = _mm_set1_ps(weight[2]);
    const __m128 w3 = _mm_set1_ps(weight[3]);
    const auto blend = [&](size_t at) {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, _mm_loadu_ps(rows[0] + at)),
                                               _mm_mul_ps(w1, _mm_loadu_ps(rows[1] + at))),
                                    _mm_add_ps(_mm_mul_ps(w2, _mm_loadu_ps(rows[2] + at)),
                                               _mm_mul_ps(w3, _mm_loadu_ps(rows[3] + at))));
        return _mm_cvtps_epi32(v);
    };
    // Sixteen channels at a time, saturated to bytes by the two packs.
    for (; i + 16 <= floats; i += 16) {
        const __m128i low = _mm_packs_epi32(blend(i), blend(i + 4));
        const __m128i high = _mm_packs_epi32(blend(i + 8), blend(i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < floats; ++i)
        out[i] = toByte(weight[0] * rows[0][i] + weight[1] * rows[1][i] + weight[2] * rows[2][i] +
                        weight[3] * rows[3][i]);
}

} // namespace

double kydImageResize::keys(double t)
{
    t = std::fabs(t);
    if (t <= 1.0)
        return ((kA + 2.0) * t - (kA + 3.0)) * t * t + 1.0;
    if (t < 2.0)
        return ((kA * t - 5.0 * kA) * t + 8.0 * kA) * t - 4.0 * kA;
    return 0.0;
}

size_t kydImageResize::getBufferSize(const Rect& source, int destinationWidth, int destinationHeight)
{
    if (source.width <= 0 || source.height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return 0;
    // Horizontal pass: every source row of the rectangle at the destination
    // width, in float; then the taps of both axes.
    return alignUp(size_t(source.height) * size_t(destinationWidth) * 4 * sizeof(float)) +
           alignUp(size_t(destinationWidth) * sizeof(Taps)) + alignUp(size_t(destinationHeight) * sizeof(Taps));
}

void* kydImageResize::allocate(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    return ::operator new(alignUp(bytes), std::align_val_t(64), std::nothrow);
}

void kydImageResize::free(void* buffer)
{
    if (buffer)
        ::operator delete(buffer, std::align_val_t(64));
}

bool kydImageResize::resize(const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                            const Rect& rect, uint8_t* destination, int destinationStride, int destinationWidth,
                            int destinationHeight, double xFactor, double yFactor, void* buffer, size_t bufferBytes)
{
    if (!source || !destination || !buffer || rect.width <= 0 || rect.height <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0 || rect.x < 0 || rect.y < 0 || rect.x > sourceWidth - rect.width ||
        rect.y > sourceHeight - rect.height || sourceStride < sourceWidth * 4 ||
        destinationStride < destinationWidth * 4 || !(xFactor > 0.0) || !(yFactor > 0.0) ||
        bufferBytes < getBufferSize(rect, destinationWidth, destinationHeight))
        return false;

    auto* rows = static_cast<float*>(buffer);
    const size_t rowFloats = size_t(destinationWidth) * 4;
    auto* columnTaps = reinterpret_cast<Taps*>(static_cast<char*>(buffer) +
                                               alignUp(size_t(rect.height) * rowFloats * sizeof(float)));
    auto* rowTaps = reinterpret_cast<Taps*>(reinterpret_cast<char*>(columnTaps) +
                                            alignUp(size_t(destinationWidth) * sizeof(Taps)));
    computeTaps(columnTaps, destinationWidth, rect.width, xFactor);
    computeTaps(rowTaps, destinationHeight, rect.height, yFactor);

    // Only the source rows some destination row reads are filtered.
    const int firstRow = std::min(rowTaps[0].index[0], rowTaps[destinationHeight - 1].index[0]);
    const int lastRow = std::max(rowTaps[0].index[3], rowTaps[destinationHeight - 1].index[3]);
    for (int y = firstRow; y <= lastRow; ++y) {
        const uint8_t* in = source + size_t(rect.y + y) * size_t(sourceStride) + size_t(rect.x) * 4;
        filterRow(in, columnTaps, destinationWidth, rows + size_t(y) * rowFloats);
    }
    for (int d = 0; d < destinationHeight; ++d) {
        const Taps& t = rowTaps[d];
        const float* taps[4] = {rows + size_t(t.index[0]) * rowFloats, rows + size_t(t.index[1]) * rowFloats,
                                rows + size_t(t.index[2]) * rowFloats, rows + size_t(t.index[3]) * rowFloats};
        blendRows(taps, t.weight, rowFloats, destination + size_t(d) * size_t(destinationStride));
    }
    return true;
}

} // namespace kyd
