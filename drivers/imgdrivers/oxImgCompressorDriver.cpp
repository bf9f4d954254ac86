/*
 * Turns an image's pixel data into JPEG or PNG bytes in memory and back, replacing the data inside
 * the same oxImage. Both directions check the format and sizes first, build the whole result in a
 * new buffer, and only then swap it in and set format and quantity, so each early return leaves
 * the image untouched. Compressing leaves the bounds alone, and decompressing relies on them to
 * judge the encoded picture.
 */
#include "drivers/imgdrivers/oxImgCompressorDriver.h"

#include "drivers/imgdrivers/detail/oxPictureContent.h"
#include "drivers/imgdrivers/detail/oxQImagePixels.h"

#include "platform/jpegscans/oxJpegScans.h"

#include "scenegraph/images/oxImage.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <cstring>
#include <cstdint>
#include <iostream>

namespace ox {

oxImgCompressorDriver::HandleRequestResult oxImgCompressorDriver::canLoad(const oxImageFormatMode& format,
                                                                          const oxVariantMapImpl&) const
{
    return format == IT_JPG || format == IT_PNG ? PREFERRED : CANNOT_HANDLE;
}

oxImgCompressorDriver::HandleRequestResult oxImgCompressorDriver::canSave(const oxImageFormatMode& format,
                                                                          const oxVariantMapImpl&) const
{
    return format == IT_JPG || format == IT_PNG ? PREFERRED : CANNOT_HANDLE;
}

bool oxImgCompressorDriver::compressImage(oxImage& image, oxImageFormatMode target) const
{
    // Only raw pixels are accepted, so an image that is already IT_JPG or IT_PNG is refused rather
    // than encoded twice.
    const oxImage::FormatMode source = image.GetFormat();
    if (source != oxImage::IT_RGB888 && source != oxImage::IT_RGBA8888) {
        std::cout << "oxImgCompressorDriver::compressImage image format is not valid" << std::flush;
        return false;
    }
    if (target != IT_JPG && target != IT_PNG)
        return false;
    const int width = image.GetBound(0);
    const int height = image.GetBound(1);
    const int bytesPerPixel = source == oxImage::IT_RGBA8888 ? 4 : 3;
    // The product is taken in 64 bits so that large bounds cannot overflow int. A 640 x 480 RGB
    // image needs 640 * 480 * 3 = 921600 bytes; with fewer, the row copy would read past the data.
    if (!image.GetData() || width <= 0 || height <= 0 ||
        int64_t(image.byteSize()) < int64_t(width) * height * bytesPerPixel)
        return false;
    const QImage picture = impl::rawRowsToQImage(image.GetData(), width, height, bytesPerPixel,
                                                 bytesPerPixel == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) ||
        !picture.save(&buffer, target == IT_JPG ? "JPG" : "PNG", -1))
        return false;
    // The trailing () zeroes the array, so the four bytes after the encoded data are 0. The array
    // is not freed here, as the image takes it over.
    auto* data = new unsigned char[size_t(encoded.size()) + 4]();
    std::memcpy(data, encoded.constData(), size_t(encoded.size()));
    image.replaceRawData(reinterpret_cast<char*>(data));
    image.SetFormat(oxImage::FormatMode(target));
    // Quantity now counts bytes, not pixels: a 640 x 480 picture encoded in 50000 bytes gets
    // 50000.
    image.SetQuantity(encoded.size());
    return true;
}

bool oxImgCompressorDriver::decompressImage(oxImage& image) const
{
    const oxImage::FormatMode source = image.GetFormat();
    if ((source != oxImage::IT_JPG && source != oxImage::IT_PNG) || !image.GetData())
        return false;
    // Qt's decoder walks the whole frame for every scan, however often a
    // hostile record repeats one.
    if (source == oxImage::IT_JPG && oxCountJpegScans(image.GetData(), image.byteSize()) > kMaxJpegScans) {
        std::cerr << "Error oxImgCompressorDriver::decompressImage : more scans than a picture needs : "
                  << image.GetName() << std::endl;
        return false;
    }
    // The data are a stream's: only the format the image claims is decoded,
    // and only at the image's own size, judged from the header first.
    const impl::PictureFormat claimed =
        source == oxImage::IT_JPG ? impl::PictureFormat::Jpeg : impl::PictureFormat::Png;
    // fromRawData makes no copy: bytes and the buffer on it read the image's own memory, so the
    // image's data must not be replaced before decoding has finished.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(image.GetData()), int(image.byteSize()));
    QBuffer device;
    device.setData(bytes);
    // The first bytes must show the claimed format. seek(0) rewinds the device after the
    // packed-data check, since the reader must start at the header.
    if (impl::pictureFormatOf(bytes.left(8)) != claimed || !device.open(QIODevice::ReadOnly) ||
        impl::packedDataRefusal(device, claimed) || !device.seek(0))
        return false;
    QImageReader reader(&device, impl::qtReaderName(claimed));
    // Without this Qt could pick another decoder from the content instead of the named one.
    reader.setAutoDetectImageFormat(false);
    const QSize declared = reader.size();
    // size() needs only the header, so a mismatch is refused before pixels are decoded. A 1000 x
    // 1000 JPEG of 500 bytes holds 2000 pixels per byte and passes only if the limit is at least
    // 2000.
    if (declared != QSize(image.GetBound(0), image.GetBound(1)) ||
        (claimed == impl::PictureFormat::Jpeg &&
         int64_t(declared.width()) * declared.height() > int64_t(bytes.size()) * impl::kMaxJpegPixelsPerByte))
        return false;
    QImage decoded = reader.read();
    if (decoded.isNull())
        return false;
    decoded = impl::readableQImage(decoded);
    const QImage::Format format = decoded.format();
    if (format != QImage::Format_RGB888 && format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
        return false;
    // The rows are written at the image's own size: a picture of another size
    // would be read past its end or leave pixels unset.
    const int width = image.GetBound(0);
    const int height = image.GetBound(1);
    if (decoded.width() != width || decoded.height() != height)
        return false;
    // The claimed format decides the layout, not the decoded one: a PNG without alpha still
    // becomes four bytes per pixel.
    const bool rgba = source == oxImage::IT_PNG;
    const int bytesPerPixel = rgba ? 4 : 3;
    // A 2 x 2 PNG takes 2 * 2 * 4 + 4 = 20 bytes, and its quantity becomes 4 pixels.
    auto* pixels = new unsigned char[size_t(width) * size_t(height) * size_t(bytesPerPixel) + 4];
    impl::copyToRawRows(decoded, pixels, bytesPerPixel);
    image.replaceRawData(reinterpret_cast<char*>(pixels));
    image.SetFormat(rgba ? oxImage::IT_RGBA8888 : oxImage::IT_RGB888);
    image.SetQuantity(width * height);
    return true;
}

} // namespace ox
