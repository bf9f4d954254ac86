/*
 * Decodes JPEG files into RGB images and encodes RGB rows into JPEG files. In both directions an
 * outer function opens and owns the stdio file and an inner one runs libjpeg, whose fatal errors
 * come back through a longjmp as a false result. Writing takes the top row first and loading
 * stores the bottom row first, so the first row given to writeJpegFile is the last row of the
 * loaded image.
 */
#include "rendering/testsupport/oxTestJpegImageDriver.h"

#include "scenegraph/images/oxImage.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <memory>

namespace ox::test {

namespace {

// libjpeg ends the process on a damaged file unless the error exit jumps out.
struct JpegErrorJump {
    // Must stay the first member: jpegJumpOnError casts the address of this member back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect its error exit to return. The jump lands in the setjmp of the running
// decode or encode, which then sees 1 and takes its clean-up branch.
void jpegJumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}

// Keeps libjpeg's warnings off stderr. A warning alone does not fail a decode; only the error exit
// does.
void jpegIgnoreMessage(j_common_ptr) {}

struct JpegFileCloser {
    // unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Outside the setjmp frames: nothing with a destructor lives between a
// setjmp and its longjmp.
bool jpegDecode(std::FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height)
{
    jpeg_decompress_struct info{};
    JpegErrorJump error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegJumpOnError;
    error.manager.output_message = jpegIgnoreMessage;
    // Returns 0 when first reached and 1 after a jump. It has to come before the first libjpeg
    // call that can fail, or the jump would have no valid target.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Has to stand between reading the header, which picks a default from the file, and starting
    // the decompression, which fixes the output format. A colour space that libjpeg cannot turn
    // into RGB, such as CMYK, ends in the error exit and so in false.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = int32_t(info.output_width);
    height = int32_t(info.output_height);
    pixels.resize(std::size_t(width) * std::size_t(height) * 3u);
    // The file's top row first, the image's bottom row first.
    while (info.output_scanline < info.output_height) {
        // For an image 2 wide and 4 high, scanline 0 goes to byte 3 * 2 * 3 = 18 and scanline 3 to
        // byte 0. Reading a row advances output_scanline, which ends the loop.
        JSAMPROW row =
            pixels.data() + std::size_t(info.output_height - 1 - info.output_scanline) * std::size_t(width) * 3u;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool jpegEncode(std::FILE* file, int32_t width, int32_t height, const uint8_t* rgb, int quality)
{
    jpeg_compress_struct info{};
    JpegErrorJump error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegJumpOnError;
    error.manager.output_message = jpegIgnoreMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and overwrites quality and sampling factors, so
    // both are set after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // No chroma subsampling: flat test colours come back within a unit or two.
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb + std::size_t(info.next_scanline) * std::size_t(width) * 3u);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

oxTestJpegImageDriver::HandleRequestResult
oxTestJpegImageDriver::canLoad(const std::pair<oxIoDevice*, std::string>& request, const oxVariantMapImpl&) const
{
    // The match is exact and in lower case: "jpg" is accepted, "JPG" is not, nor is a request that
    // comes with a device.
    return !request.first && (request.second == "jpg" || request.second == "jpeg") ? PREFERRED : CANNOT_HANDLE;
}

oxTestJpegImageDriver::HandleRequestResult oxTestJpegImageDriver::canSave(const std::string&,
                                                                         const oxVariantMapImpl&) const
{
    return CANNOT_HANDLE;
}

bool oxTestJpegImageDriver::loadImage(oxPointer<oxImage>& out, const std::string& fileName,
                                      const std::string& imageName, oxImageFormatMode) const
{
    std::unique_ptr<std::FILE, JpegFileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file)
        return false;
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    if (!jpegDecode(file.get(), pixels, width, height) || width <= 0 || height <= 0)
        return false;
    // The image owns new[] storage of its byte size plus four spare bytes.
    auto* data = new unsigned char[pixels.size() + 4]();
    // The spare bytes stay zero from the allocation: a 2 x 2 image copies 12 bytes into 16.
    std::copy(pixels.begin(), pixels.end(), data);
    out = new oxImage(oxImage::IT_RGB888, width, height, data, imageName.c_str());
    return true;
}

bool oxTestJpegImageDriver::saveImage(const oxImage&, const std::string&) const
{
    return false;
}

bool writeJpegFile(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                   int quality)
{
    // Checked before the file is opened, because "wb" would already have emptied an existing file.
    // A 2 x 2 image needs at least 12 bytes; extra ones are ignored.
    if (width <= 0 || height <= 0 || rgb.size() < std::size_t(width) * std::size_t(height) * 3u)
        return false;
    std::unique_ptr<std::FILE, JpegFileCloser> file(std::fopen(path.c_str(), "wb"));
    return file && jpegEncode(file.get(), width, height, rgb.data(), quality);
}

} // namespace ox::test
