#include "drivers/imgdrivers/oxImageIODriver.h"

#include "drivers/imgdrivers/detail/oxPictureContent.h"
#include "drivers/imgdrivers/detail/oxQImagePixels.h"

#include "platform/jpegscans/oxJpegScans.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxImageIOManager.h"
#include "scenegraph/io/oxTextureBudget.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include <jpeglib.h>

namespace ox {

namespace {

bool claimed(const std::string& extension)
{
    return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "tiff";
}

// Pixels of a width x height image of 1, 3 or 4 bytes, as the image's own
// byte count must hold them; false when it holds fewer (a damaged record, or
// bounds whose product does not fit its 32-bit count).
bool holdsPixels(const oxImage& image, int bytesPerPixel)
{
    const int64_t width = image.GetBound(0);
    const int64_t height = image.GetBound(1);
    return image.GetData() && width > 0 && height > 0 && int64_t(image.byteSize()) >= width * height * bytesPerPixel;
}

// The most pixels a picture may declare: four bytes each stay within the
// image's 32-bit byte count.
constexpr int64_t kMaxPixels = int64_t(1) << 28;
// The longest side a texture may have: what the GLs this runs on take, at
// most 256 MB of pixels. Larger JPEGs decode reduced; other pictures would
// be decoded whole before they could be reduced, and are refused.
constexpr int kMaxTextureSide = 8192;
// A picture is decoded into 32 bits a pixel before it becomes an image.
constexpr uint64_t kDecodedBytesPerPixel = 4;

void refuse(const std::string& fileName, const std::string& reason)
{
    oxImageIOManager::setLastRefusal(reason);
    std::cerr << "Error oxImageIODriver::loadImage : " << reason << " : " << fileName << std::endl;
}

std::string sizeText(QSize size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

std::string bytesText(uint64_t bytes)
{
    return bytes >= (uint64_t(1) << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

QSize reducedBy(QSize size, int denominator)
{
    return {(size.width() + denominator - 1) / denominator, (size.height() + denominator - 1) / denominator};
}

// Refuses, from the header alone, pictures whose decoding could only exhaust
// the memory or the time of the load.
bool declaresPlausibleSize(QSize size, impl::PictureFormat format, int64_t fileSize, const std::string& fileName)
{
    if (!size.isValid())
        return true;
    const int64_t pixels = int64_t(size.width()) * int64_t(size.height());
    const char* refusal = nullptr;
    if (pixels > kMaxPixels)
        refusal = "picture too large";
    else if (format == impl::PictureFormat::Jpeg && pixels > fileSize * impl::kMaxJpegPixelsPerByte)
        refusal = "the file is too small for the picture it declares";
    if (!refusal)
        return true;
    refuse(fileName, std::string(refusal) + " (" + sizeText(size) + ")");
    return false;
}

// The reduction (1, 2, 4 or 8, as libjpeg decodes JPEGs) that brings the
// picture within a texture's side and within what the model's budget has
// left; 0, with the reason given, when none does.
int textureReduction(QSize size, impl::PictureFormat format, const oxTextureBudget* budget, const std::string& fileName)
{
    if (!size.isValid())
        return 1;
    const uint64_t left = budget ? budget->remaining() : UINT64_MAX;
    const int largest = format == impl::PictureFormat::Jpeg ? 8 : 1;
    for (int denominator = 1; denominator <= largest; denominator *= 2) {
        const QSize reduced = reducedBy(size, denominator);
        const uint64_t bytes = uint64_t(reduced.width()) * uint64_t(reduced.height()) * kDecodedBytesPerPixel;
        if (reduced.width() > kMaxTextureSide || reduced.height() > kMaxTextureSide || bytes > left)
            continue;
        if (denominator > 1)
            std::cerr << "Warning oxImageIODriver::loadImage : picture reduced to " << sizeText(reduced) << " ("
                      << sizeText(size)
                      << (size.width() > kMaxTextureSide || size.height() > kMaxTextureSide
                              ? " is larger than a texture may be"
                              : " passes what the model's textures have left")
                      << ") : " << fileName << std::endl;
        return denominator;
    }
    if (size.width() > kMaxTextureSide || size.height() > kMaxTextureSide)
        refuse(fileName, "picture larger than a texture may be (" + sizeText(size) + ", at most " +
                             std::to_string(kMaxTextureSide) + " a side)");
    else
        refuse(fileName, "the model's textures have taken their budget (" + sizeText(size) + " needs " +
                             bytesText(uint64_t(size.width()) * uint64_t(size.height()) * kDecodedBytesPerPixel) +
                             ", " + bytesText(left) + " left)");
    return 0;
}

// A progressive or multi-scan JPEG is held whole as DCT coefficients, two
// bytes a sample of every component, before its first row comes out: up to
// six bytes a pixel beside the image's own. Past this the file is refused
// (Qt's reader would hold the same); it allows an 8192 x 8192 texture at
// full colour resolution.
constexpr uint64_t kMaxJpegCoefficientBytes = uint64_t(512) << 20;
// What libjpeg may take in all for one file: those coefficients and its
// working rows. Without a backing store, going past it is a decoding error.
constexpr long kMaxJpegDecoderMemory = long(kMaxJpegCoefficientBytes + (uint64_t(64) << 20));

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void leaveJpegCodec(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}

uint64_t wholeFrameCoefficientBytes(j_decompress_ptr info)
{
    if (!info->progressive_mode && !jpeg_has_multiple_scans(info))
        return 0;
    uint64_t bytes = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        const uint64_t h = uint64_t(component.h_samp_factor), v = uint64_t(component.v_samp_factor);
        const uint64_t across = (uint64_t(component.width_in_blocks) + h - 1) / h * h;
        const uint64_t down = (uint64_t(component.height_in_blocks) + v - 1) / v * v;
        bytes += across * down * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

enum class JpegOutcome { Decoded, LeftToQt, Refused };

// One decoding, kept in the caller's frame: after a longjmp the decoding
// function's own locals changed since setjmp are indeterminate, so whatever
// the error path releases (the decompressor, the image made for it) lives
// here and is reached through a reference that never changes.
struct JpegDecoding {
    jpeg_decompress_struct info{};
    JpegError error{};
    // Repeated scans cost a walk of the whole frame each.
    oxJpegScanGuard scans;
    std::FILE* file = nullptr;
    oxImage::FormatMode format = oxImage::IT_RGB888;
    // The picture decodes at 1 / denominator of its size.
    int denominator = 1;
    const char* name = "";
    // Only the header is judged; the pixels are left to Qt's reader.
    bool headerOnly = false;
    oxPointer<oxImage> image;
    JpegOutcome outcome = JpegOutcome::LeftToQt;
};

// Holds no object with a destructor, so the jump back skips nothing.
void runJpegDecoding(JpegDecoding& job)
{
    job.info.err = jpeg_std_error(&job.error.manager);
    job.error.manager.error_exit = leaveJpegCodec;
    // Quiet: warnings of a damaged file are Qt's reader's to give, as before.
    job.error.manager.emit_message = [](j_common_ptr, int) {};
    if (setjmp(job.error.back)) {
        jpeg_destroy_decompress(&job.info);
        job.image = nullptr;
        if (job.scans.refusal() != oxJpegScanRefusal::None)
            job.outcome = JpegOutcome::Refused;
        if (job.outcome != JpegOutcome::Refused)
            job.outcome = JpegOutcome::LeftToQt;
        return;
    }
    jpeg_create_decompress(&job.info);
    job.scans.attach(job.info);
    job.info.mem->max_memory_to_use = kMaxJpegDecoderMemory;
    jpeg_stdio_src(&job.info, job.file);
    jpeg_read_header(&job.info, TRUE);
    if (wholeFrameCoefficientBytes(&job.info) > kMaxJpegCoefficientBytes) {
        job.outcome = JpegOutcome::Refused;
        jpeg_destroy_decompress(&job.info);
        return;
    }
    if (job.headerOnly || (job.info.jpeg_color_space != JCS_YCbCr && job.info.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&job.info);
        return;
    }
    const int bytesPerPixel = job.format == oxImage::IT_RGBA8888 ? 4 : 3;
    job.info.out_color_space = bytesPerPixel == 4 ? JCS_EXT_RGBA : JCS_RGB;
    job.info.scale_num = 1;
    job.info.scale_denom = unsigned(job.denominator);
    jpeg_start_decompress(&job.info);
    job.image = new oxImage(job.format, int(job.info.output_width), int(job.info.output_height), nullptr, job.name);
    job.image->AllocateData();
    if (!holdsPixels(*job.image, bytesPerPixel) || job.info.output_components != bytesPerPixel) {
        jpeg_destroy_decompress(&job.info);
        job.image = nullptr;
        return;
    }
    const size_t rowBytes = size_t(job.info.output_width) * size_t(bytesPerPixel);
    unsigned char* bottom = job.image->GetData() + size_t(job.info.output_height - 1) * rowBytes;
    while (job.info.output_scanline < job.info.output_height) {
        JSAMPROW rows[4];
        const JDIMENSION first = job.info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(4, job.info.output_height - first);
        for (JDIMENSION r = 0; r < count; ++r)
            rows[r] = bottom - size_t(first + r) * rowBytes;
        if (jpeg_read_scanlines(&job.info, rows, count) == 0)
            break;
    }
    const bool whole = job.info.output_scanline == job.info.output_height;
    if (whole)
        jpeg_finish_decompress(&job.info);
    jpeg_destroy_decompress(&job.info);
    if (whole)
        job.outcome = JpegOutcome::Decoded;
    else
        job.image = nullptr;
}

// A colour JPEG decodes straight into the image's rows, bottom row first as
// the images keep them: Qt's reader goes through a 32-bit picture and a
// conversion, which took 2.5 times libjpeg's own decoding. Anything this
// path does not take (grey or CMYK files, a decoder error) is left to Qt's
// reader, so what loads and how does not change; a file whose decoding
// would hold more coefficients than any texture needs is refused, and so is
// one of more scans than a picture needs (counted from the markers for the
// files Qt's reader takes, whose decoder cannot be hooked).
JpegOutcome decodeColourJpeg(const std::string& fileName, const std::string& name, oxImage::FormatMode format,
                             bool headerOnly, int denominator, oxPointer<oxImage>& out)
{
    JpegDecoding job;
    job.headerOnly = headerOnly;
    job.denominator = denominator;
    job.file = std::fopen(fileName.c_str(), "rb");
    if (!job.file)
        return JpegOutcome::LeftToQt;
    job.format = format;
    job.name = name.c_str();
    runJpegDecoding(job);
    bool tooManyScans = false;
    if (job.outcome == JpegOutcome::LeftToQt) {
        std::rewind(job.file);
        tooManyScans = oxCountJpegScans(job.file) > kMaxJpegScans;
        if (tooManyScans)
            job.outcome = JpegOutcome::Refused;
    }
    std::fclose(job.file);
    if (job.scans.refusal() != oxJpegScanRefusal::None)
        refuse(fileName, job.scans.reason());
    else if (tooManyScans)
        refuse(fileName, "more scans than a picture needs");
    else if (job.outcome == JpegOutcome::Refused)
        refuse(fileName, "progressive picture too large to decode (" + std::to_string(job.info.image_width) + " x " +
                             std::to_string(job.info.image_height) + ")");
    if (job.outcome == JpegOutcome::Decoded)
        out = job.image;
    return job.outcome;
}

bool isJpegName(const std::string& fileName)
{
    const QString suffix = QFileInfo(QString::fromUtf8(fileName.c_str())).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

// Colour images go to libjpeg-turbo straight from their rows, at the
// quality Qt's writer uses by default (75): through a 32-bit QImage the
// save took six times libjpeg's own time. A failure removes the partial file.
bool encodeColourJpeg(const oxImage& image, int bytesPerPixel, const std::string& fileName)
{
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = leaveJpegCodec;
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        std::remove(fileName.c_str());
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(image.GetBound(0));
    info.image_height = JDIMENSION(image.GetBound(1));
    info.input_components = bytesPerPixel;
    info.in_color_space = bytesPerPixel == 4 ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(info.image_width) * size_t(bytesPerPixel);
    unsigned char* bottom = image.GetData() + size_t(info.image_height - 1) * rowBytes;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = bottom - size_t(info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        std::remove(fileName.c_str());
        return false;
    }
    return true;
}

} // namespace

oxImageIODriver::HandleRequestResult oxImageIODriver::canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                                              const oxVariantMapImpl&) const
{
    return claimed(request.second) ? PREFERRED : CANNOT_HANDLE;
}

oxImageIODriver::HandleRequestResult oxImageIODriver::canSave(const std::string& extension,
                                                              const oxVariantMapImpl&) const
{
    return claimed(extension) ? PREFERRED : CANNOT_HANDLE;
}

bool oxImageIODriver::loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                oxImageFormatMode wantedMode) const
{
    if (wantedMode != IT_RGB888 && wantedMode != IT_RGBA8888 && wantedMode != IT_QUANTITY)
        return false;
    QFile file(QString::fromUtf8(fileName.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Qt would choose its decoder from the content whatever the name, among
    // formats none of the bounds below know (an MNG holding a JPEG, say).
    const impl::PictureFormat kind = impl::pictureFormatOf(file.peek(8));
    if (kind == impl::PictureFormat::Other) {
        refuse(fileName, "not a JPEG, PNG or TIFF picture");
        return false;
    }
    if (const char* refusal = impl::packedDataRefusal(file, kind)) {
        refuse(fileName, refusal);
        return false;
    }
    if (!file.seek(0))
        return false;
    QImageReader reader(&file, impl::qtReaderName(kind));
    reader.setAutoDetectImageFormat(false);
    const QSize declared = reader.size();
    if (!declaresPlausibleSize(declared, kind, file.size(), fileName))
        return false;
    oxTextureBudget* budget = oxTextureBudget::current();
    const int denominator = textureReduction(declared, kind, budget, fileName);
    if (denominator == 0)
        return false;
    if (denominator > 1)
        reader.setScaledSize(reducedBy(declared, denominator));
    if (kind == impl::PictureFormat::Jpeg) {
        // Every JPEG's header is read here, the ones Qt decodes included:
        // Qt's reader would hold the same coefficients.
        const std::string& name = imageName.empty() ? fileName : imageName;
        const oxImage::FormatMode format =
            wantedMode == IT_QUANTITY ? oxImage::IT_RGB888 : oxImage::FormatMode(wantedMode);
        oxPointer<oxImage> image;
        const JpegOutcome outcome =
            decodeColourJpeg(fileName, name, format, wantedMode == IT_QUANTITY, denominator, image);
        if (outcome == JpegOutcome::Refused)
            return false;
        if (outcome == JpegOutcome::Decoded) {
            if (budget)
                budget->spend(image->byteSize());
            out = image;
            return true;
        }
    }
    const QImage loaded = reader.read();
    if (loaded.isNull())
        return false;
    const QImage picture = impl::readableQImage(loaded);
    oxImage::FormatMode format;
    switch (picture.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        format = wantedMode == IT_RGBA8888 ? oxImage::IT_RGBA8888 : oxImage::IT_RGB888;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888: {
        const bool wide = picture.format() != QImage::Format_RGB888;
        if (wantedMode == IT_QUANTITY)
            format = wide ? oxImage::IT_RGBA8888 : oxImage::IT_RGB888;
        else
            format = oxImage::FormatMode(wantedMode);
        break;
    }
    default:
        std::cerr << "Error oxImageIODriver::loadImage : format not supported Img format : " << int(picture.format())
                  << std::endl;
        return false;
    }

    const std::string& name = imageName.empty() ? fileName : imageName;
    oxPointer<oxImage> image = new oxImage(format, picture.width(), picture.height(), nullptr, name.c_str());
    const int bytesPerPixel = format == oxImage::IT_RGBA8888 ? 4 : 3;
    image->AllocateData();
    // A picture too large for the image's 32-bit byte count gets no pixels.
    if (!holdsPixels(*image, bytesPerPixel))
        return false;
    impl::copyToRawRows(picture, image->GetData(), bytesPerPixel);
    if (budget)
        budget->spend(image->byteSize());
    out = image;
    return true;
}

bool oxImageIODriver::saveImage(const oxImage& image, const std::string& fileName) const
{
    int bytesPerPixel;
    switch (image.GetFormat()) {
    case oxImage::IT_RGB888: bytesPerPixel = 3; break;
    case oxImage::IT_RGBA8888: bytesPerPixel = 4; break;
    case oxImage::IT_RED8UI_NORMALIZED: bytesPerPixel = 1; break;
    default: return false;
    }
    if (!holdsPixels(image, bytesPerPixel))
        return false;
    if (bytesPerPixel != 1 && isJpegName(fileName))
        return encodeColourJpeg(image, bytesPerPixel, fileName);
    const QImage picture = impl::rawRowsToQImage(image.GetData(), image.GetBound(0), image.GetBound(1), bytesPerPixel,
                                                 QImage::Format_ARGB32);
    return !picture.isNull() && picture.save(QString::fromUtf8(fileName.c_str()), nullptr, -1);
}

} // namespace ox
