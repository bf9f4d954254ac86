/*
 * Moves pixels between QImage and tightly packed raw rows. Loading passes a decoded picture
 * through readableQImage, rejects the formats that came back unreadable, and hands the rest to
 * copyToRawRows; saving builds a picture with rawRowsToQImage. The raw buffers belong to the
 * caller, who must size them as width x height x bytesPerPixel, because nothing here can check
 * that. Qt pads its scan lines to 4 bytes and the raw rows have no padding, so rows are addressed
 * one by one on both sides.
 */
#include "drivers/imgdrivers/detail/oxQImagePixels.h"

#include <cstring>

namespace ox::impl {

// Readable pictures are returned as they are, sharing their pixels with the argument through Qt's
// implicit sharing; only the others pay for a conversion.
QImage readableQImage(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888: return image;
    case QImage::Format_BGR888: return image.convertToFormat(QImage::Format_RGB888);
    case QImage::Format_Grayscale16: return image.convertToFormat(QImage::Format_Grayscale8);
    // Formats with alpha go to ARGB32, which also undoes premultiplication, so the copy below sees
    // plain colour values.
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: return image.convertToFormat(QImage::Format_ARGB32);
    // Formats without alpha go to RGB32 rather than ARGB32, so that copyToRawRows writes 255
    // instead of reading a fourth byte.
    case QImage::Format_RGBX8888:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
    case QImage::Format_RGBX64: return image.convertToFormat(QImage::Format_RGB32);
    default: return image;
    }
}

void copyToRawRows(const QImage& image, unsigned char* target, int bytesPerPixel)
{
    const int width = image.width();
    const int height = image.height();
    // Bytes of a raw row. A 5 pixel RGB888 row is 15 bytes here but 16 in Qt, so one copy of the
    // whole picture would shear it.
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    const bool alpha = bytesPerPixel == 4;
    const QImage::Format format = image.format();
    // Fetched once, before the rows, and left empty for formats that do not use it.
    const QVector<QRgb> table = format == QImage::Format_Indexed8 ? image.colorTable() : QVector<QRgb>();
    for (int y = 0; y < height; ++y) {
        const uchar* in = image.constScanLine(y);
        // The top Qt row lands in the last raw row: with a height of 3, rows 0, 1, 2 go to 2, 1,
        // 0.
        unsigned char* out = target + size_t(height - 1 - y) * rowBytes;
        switch (format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32: {
            // Memory order of a 32-bit Qt pixel: blue, green, red, alpha.
            const bool ownAlpha = format == QImage::Format_ARGB32;
            for (int x = 0; x < width; ++x, in += 4, out += bytesPerPixel) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                if (alpha)
                    out[3] = ownAlpha ? in[3] : 255;
            }
            break;
        }
        case QImage::Format_RGB888:
            // Same byte order on both sides, so the row is copied whole, without Qt's padding.
            if (!alpha) {
                std::memcpy(out, in, rowBytes);
                break;
            }
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
            break;
        case QImage::Format_Indexed8:
            for (int x = 0; x < width; ++x, ++in, out += bytesPerPixel) {
                // A damaged file may index past its table.
                const QRgb colour = *in < table.size() ? table[*in] : qRgb(0, 0, 0);
                out[0] = uchar(qRed(colour));
                out[1] = uchar(qGreen(colour));
                out[2] = uchar(qBlue(colour));
                if (alpha)
                    out[3] = 255;
            }
            break;
        case QImage::Format_Grayscale8:
            for (int x = 0; x < width; ++x, ++in, out += bytesPerPixel) {
                out[0] = out[1] = out[2] = *in;
                if (alpha)
                    out[3] = 255;
            }
            break;
        // A format outside the readable set gives zeroed rows rather than leaving the target
        // uninitialised.
        default: std::memset(out, 0, rowBytes); break;
        }
    }
}

// The source must hold height rows of width x bytesPerPixel bytes. A format other than RGB888 is
// written as 32-bit pixels, so it has to be a 32-bit one.
QImage rawRowsToQImage(const unsigned char* source, int width, int height, int bytesPerPixel, QImage::Format format,
                       bool flip)
{
    QImage image(width, height, format);
    // Qt gives a null image for bad sizes or a failed allocation; callers have to test for it
    // before using the result.
    if (image.isNull())
        return image;
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = source + size_t(flip ? height - 1 - y : y) * rowBytes;
        uchar* out = image.scanLine(y);
        if (format == QImage::Format_RGB888 && bytesPerPixel == 3) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        if (format == QImage::Format_RGB888) {
            // The input steps by its own pixel size, so a fourth byte is skipped and alpha is
            // dropped. A grey pixel has a single byte, and reading in[1] would take its neighbour.
            for (int x = 0; x < width; ++x, in += bytesPerPixel, out += 3) {
                const bool grey = bytesPerPixel == 1;
                out[0] = in[0];
                out[1] = grey ? in[0] : in[1];
                out[2] = grey ? in[0] : in[2];
            }
            continue;
        }
        auto* pixels = reinterpret_cast<QRgb*>(out);
        for (int x = 0; x < width; ++x, in += bytesPerPixel) {
            // qRgb and qRgba build the 32-bit value Qt expects, so no byte order is assumed here;
            // qRgb sets alpha to 255.
            if (bytesPerPixel == 1)
                pixels[x] = qRgb(in[0], in[0], in[0]);
            else
                pixels[x] = qRgba(in[0], in[1], in[2], bytesPerPixel == 4 ? in[3] : 255);
        }
    }
    return image;
}

} // namespace ox::impl
