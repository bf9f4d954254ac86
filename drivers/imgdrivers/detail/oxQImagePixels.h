#pragma once

#include <QtGui/QImage>

namespace ox::impl {

// Pixel rows between Qt images (top row first) and raw scene images (bottom
// row first, byte 0 of a pixel red, then green, blue and alpha).

// The picture in one of the formats the copies below read: Indexed8,
// Grayscale8, RGB32, ARGB32 or RGB888. Qt 5 decodes some 32-bit pictures as
// premultiplied, RGBX/RGBA8888, 30-bit or 16-bit-per-channel formats and some
// grey ones as Grayscale16; those are converted. Any other format (Mono,
// RGB16, ...) comes back unchanged, for the caller to refuse.
QImage readableQImage(const QImage& image);

// Copies a picture of a readable format into width x height pixels of
// bytesPerPixel bytes (3: red, green, blue; 4: with alpha, 255 unless the
// picture is ARGB32), flipping the rows. Indexed pictures take their colour
// table's colour (an index past the table reads black); grey ones repeat the
// grey level.
void copyToRawRows(const QImage& image, unsigned char* target, int bytesPerPixel);

// A new picture of format (ARGB32 or RGB888) from width x height raw pixels of
// bytesPerPixel bytes (1 grey, 3 RGB, 4 RGBA), flipping the rows unless told
// not to. Pixels without alpha are opaque.
QImage rawRowsToQImage(const unsigned char* source, int width, int height, int bytesPerPixel, QImage::Format format,
                       bool flip = true);

} // namespace ox::impl
