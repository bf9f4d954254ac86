#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/images/oxImage.h"

namespace ox {

class oxTexture;

// Pixel operations on images in place. Every loop stays within the pixels
// the image really holds (its quantity), whatever its bounds claim.
class OX_SCENEGRAPH_API oxImageProcessor {
public:
    // RGB to RGBA (alpha 255) and back; other pairs change nothing. The
    // pixels are loaded first when they are out of core.
    static void convertTo(const oxPointer<oxImage>& image, oxImage::FormatMode target);
    // int(0.3 r + 0.59 g + 0.11 b) into the first three bytes of each pixel.
    static void ConvertColorToGrayMap(const oxPointer<oxImage>& image);
    // One- and two-byte pixels always are; others when r = g = b everywhere.
    static bool IsGrayMap(const oxPointer<oxImage>& image);
    // At most ratio of the tested values (alpha of 4-byte pixels, else every
    // byte) strictly between threshold and 255 - threshold.
    static bool IsBinaryImage(const oxPointer<oxTexture>& texture, float threshold, float ratio);
    static bool IsBinaryImage(const oxImage* image, float threshold, float ratio);
};

} // namespace ox
