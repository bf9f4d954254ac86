#pragma once

#include "drivers/imgdrivers/oxImgDriversApi.h"

class QImage;

namespace ox {

class oxImage;

// Captured images as Qt images, for thumbnails. (The Qt image wrapper that
// views draw, oxQTImage, belongs to the view library.)
class OX_IMGDRIVERS_API oxQTImageConverter {
public:
    // IT_RGB888 becomes an RGB888 picture, IT_RGBA8888 an ARGB32 one, byte 0
    // of a pixel red. The rows are not flipped: image row 0 is picture row 0,
    // so a caller showing a bottom-up capture mirrors it. Any other format, or
    // an image without its pixels, gives false and a null picture.
    static bool ConvertOxImageToQImage(const oxImage& image, QImage& target);
};

} // namespace ox
