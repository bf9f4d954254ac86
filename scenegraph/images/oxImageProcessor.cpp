/*
 * Works on the CPU pixels of an image: changes between RGB and RGBA, reduces colour to grey, and
 * tests for grey or nearly two-valued content. The conversion walks the image's quantity and
 * installs a new array, while the grey and binary operations go through visiblePixels and use the
 * existing array. Only the conversion asks the renderer interface to load missing pixels; the
 * others work with what is in memory.
 */
#include "scenegraph/images/oxImageProcessor.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/textures/oxTexture.h"

#include <algorithm>
#include <cstring>

namespace ox {

namespace {

// The pixels an operation may visit: width x height, but never more than
// the array holds.
int64_t visiblePixels(const oxImage& image)
{
    // The bounds are widened to 64 bits before multiplying, since 65536 x 65536 would overflow an
    // int. Depth is not counted, so a volume is visited for one width x height slice only. Bounds
    // of 4 x 4 with a quantity of 10 give 10.
    const int64_t area = int64_t(std::max(image.GetBound(0), 0)) * std::max(image.GetBound(1), 0);
    return std::min<int64_t>(area, std::max(image.GetQuantity(), 0));
}

} // namespace

void oxImageProcessor::convertTo(const oxPointer<oxImage>& image, oxImage::FormatMode target)
{
    if (!image)
        return;
    // Must come before GetData, which is null while the pixels are out of core; if it is still
    // null afterwards, nothing changes.
    oxRendererInterface::LoadCPUData(image.get());
    const unsigned char* source = image->GetData();
    const oxImage::FormatMode from = image->GetFormat();
    const bool toRGBA = from == oxImage::IT_RGB888 && target == oxImage::IT_RGBA8888;
    const bool toRGB = from == oxImage::IT_RGBA8888 && target == oxImage::IT_RGB888;
    if (!source || (!toRGBA && !toRGB))
        return;
    // Sized from the pixels the image holds, with the spare bytes every
    // image array has.
    const size_t count = size_t(std::max(image->GetQuantity(), 0));
    const size_t fromStride = toRGBA ? 3 : 4;
    const size_t toStride = toRGBA ? 4 : 3;
    // Four RGB pixels take 12 bytes and become 16 bytes of RGBA, so 20 are allocated with the
    // spare ones.
    auto* converted = new unsigned char[count * toStride + 4]();
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(converted + i * toStride, source + i * fromStride, 3);
        if (toRGBA)
            converted[i * toStride + 3] = 255;
    }
    // Format and array change together: the quantity stays the same, so byteSize describes the new
    // array only once the format matches it.
    image->SetFormat(target);
    image->replaceRawData(reinterpret_cast<char*>(converted));
}

void oxImageProcessor::ConvertColorToGrayMap(const oxPointer<oxImage>& image)
{
    if (!image || !image->GetData())
        return;
    const size_t stride = size_t(image->GetBytesPerPixel());
    if (stride < 3)
        return;
    unsigned char* data = image->GetData();
    const int64_t count = visiblePixels(*image);
    for (int64_t i = 0; i < count; ++i) {
        unsigned char* p = data + size_t(i) * stride;
        // The cast truncates: (100, 200, 50) gives 30 + 118 + 5.5 = 153.5, stored as 153. A fourth
        // byte, such as alpha, is left alone.
        const auto grey = static_cast<unsigned char>(int(0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]));
        p[0] = p[1] = p[2] = grey;
    }
}

bool oxImageProcessor::IsGrayMap(const oxPointer<oxImage>& image)
{
    if (!image)
        return false;
    const size_t stride = size_t(image->GetBytesPerPixel());
    // Decided from the format alone, before the data check, so the answer is true even with no
    // pixels in memory.
    if (stride == 1 || stride == 2)
        return true;
    const unsigned char* data = image->GetData();
    if (!data || stride < 3)
        return false;
    const int64_t count = visiblePixels(*image);
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* p = data + size_t(i) * stride;
        if (p[0] != p[1] || p[1] != p[2])
            return false;
    }
    return true;
}

bool oxImageProcessor::IsBinaryImage(const oxImage* image, float threshold, float ratio)
{
    if (!image || !image->GetData())
        return false;
    const int64_t count = visiblePixels(*image);
    if (count == 0)
        return false;
    const size_t stride = size_t(image->GetBytesPerPixel());
    const unsigned char* data = image->GetData();
    const auto intermediate = [threshold](unsigned char v) {
        // Both ends are exclusive: with a threshold of 10, the values 11 to 244 count as
        // intermediate, while 10 and 245 do not.
        return threshold < float(v) && float(v) < 255.0f - threshold;
    };
    int64_t found = 0;
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* p = data + size_t(i) * stride;
        if (stride == 4)
            found += intermediate(p[3]);
        else
            for (size_t b = 0; b < stride; ++b)
                found += intermediate(p[b]);
    }
    return float(found) / float(count) <= ratio;
}

} // namespace ox

namespace ox {

bool oxImageProcessor::IsBinaryImage(const oxPointer<oxTexture>& texture, float threshold, float ratio)
{
    return texture && IsBinaryImage(texture->GetImage(), threshold, ratio);
}

} // namespace ox
