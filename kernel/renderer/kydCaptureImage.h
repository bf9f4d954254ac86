#pragma once

#include "kernel/kydKernelApi.h"

#include <QtGui/QImage>

namespace kyd {

// Cropping and fitting of a captured picture: the capture draws at most
// 512 x 512 pixels, the requester wants its own size, with the content kept
// in proportion and centred on transparency.
struct KYD_KERNEL_API kydCaptureImage {
    // Inclusive corners.
    struct Box {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        bool operator==(const Box& other) const
        {
            return x0 == other.x0 && y0 == other.y0 && x1 == other.x1 && y1 == other.y1;
        }
    };

    // The pixels whose alpha is not 0, with one pixel of margin; the outer
    // rows and columns are never looked at, so the margin always fits.
    // (0, 0, 0, 0) for a picture of at most two rows or without content.
    [[nodiscard]] static Box findContentBox(const QImage& picture);
    // A width x height transparent picture of the picture's format, the box
    // resized into it in proportion and centred. Null for a null picture or
    // an empty size.
    [[nodiscard]] static QImage fit(const QImage& picture, const Box& box, int width, int height);
    // The GL read-back (RGBA bytes, rows bottom up) as an upright ARGB32 picture.
    [[nodiscard]] static QImage fromReadBack(const uint8_t* rgba, int width, int height);
    // The same from the lit float picture and its depth (rows bottom up):
    // where something was drawn (depth under 1) the colour goes through the
    // display tone as on screen, with the exposure of the lights it was lit
    // by (a positive number); the background is kept as chosen.
    [[nodiscard]] static QImage fromLitReadBack(const float* rgba, const float* depth, int width, int height,
                                                float exposure);
};

} // namespace kyd
