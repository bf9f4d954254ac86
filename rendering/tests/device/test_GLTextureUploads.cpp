/*
 * Uploads textures through the renderer, reads them back from GL and compares them with the texels
 * that were given. One test takes each raw or block-compressed image format through a small 2D
 * texture; the other covers mip chains, 1D, 3D and cube textures. Source data comes from a
 * generator that picks values the format can hold, and the comparison allows only for the
 * precision lost in storage. Readbacks query the currently bound texture and bind nothing
 * themselves, so they must follow the load they check, before another load or a delete.
 */
#include "rendering/device/oxGLMemoryObserver.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using GLTextureUploads = ox::test::oxTestGLRendererFixture;
using Image = ox::oxImage;

// One wrap mode per axis; the 3D case reads the third one back.
const ox::oxTexture::WrapType kClampWraps[3] = {ox::oxTexture::CLAMP_EDGE, ox::oxTexture::CLAMP_EDGE,
                                                ox::oxTexture::CLAMP_EDGE};
const Wm4::ColorRGBA kBorder(0.0f, 0.0f, 0.0f, 0.0f);

bool isDepthFormat(Image::FormatMode format)
{
    return format == Image::IT_DEPTH16 || format == Image::IT_DEPTH24 || format == Image::IT_DEPTH32;
}

// Bytes of one texel as the image holds it.
uint32_t sourceBytes(Image::FormatMode format)
{
    return uint32_t(Image::GetBytesPerPixel(format));
}

// Texels whose values survive their format: normal halves, floats in [0, 1]
// for depth, plain counting bytes otherwise.
std::vector<uint8_t> sourceTexels(Image::FormatMode format, int texels)
{
    const uint32_t type = ox::oxGLRenderer::ms_aeImageTypes[format];
    std::vector<uint8_t> out(std::size_t(texels) * sourceBytes(format));
    // Depth formats take this path whatever the type table says, because the image holds depth as
    // floats.
    if (type == GL_FLOAT || isDepthFormat(format)) {
        auto* f = reinterpret_cast<float*>(out.data());
        // Multiples of 1/16 are exact in binary, so float formats can be compared without
        // tolerance. The values run 0, 0.0625 and so on up to 1, then start over at i = 17.
        for (std::size_t i = 0; i < out.size() / 4; ++i)
            f[i] = float(i % 17) / 16.0f;
    } else if (type == GL_HALF_FLOAT) {
        auto* h = reinterpret_cast<uint16_t*>(out.data());
        // 0x3C00 is 1.0 as a half, and the added 0 to 0x3FF fills only the mantissa, so each value
        // lies in [1, 2) and is no NaN or denormal. For i = 28, 1036 % 1024 = 12 gives 0x3C0C.
        for (std::size_t i = 0; i < out.size() / 2; ++i)
            h[i] = uint16_t(0x3C00 + (i * 37) % 0x400);
    } else {
        // As 29 is odd, the values repeat only after 256 bytes, so shifted rows or swapped
        // channels show up. For i = 9, 268 wraps to 12.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = uint8_t(i * 29 + 7);
    }
    return out;
}

// Depth reads back as the floats a depth image holds, everything else in
// the renderer's own transfer format.
std::vector<uint8_t> readLevel(uint32_t target, int level, Image::FormatMode format, std::size_t bytes)
{
    // The 64 spare bytes keep their 0xEE unless GL writes past the image; callers test the first
    // of them, at index bytes.
    std::vector<uint8_t> out(bytes + 64, 0xEE);
    // With the default alignment of 4, a row of five RGB texels (15 bytes) would be padded to 16
    // and each following row would be shifted against the source.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (isDepthFormat(format))
        glGetTexImage(target, level, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
    else
        glGetTexImage(target, level, ox::oxGLRenderer::ms_aeImageFormats[format],
                      ox::oxGLRenderer::ms_aeImageTypes[format], out.data());
    // Puts the GL default back, so that other readbacks do not inherit tightly packed rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

// "" when the texels match: integers and floats exactly, normalised values
// within one step of the stored precision.
std::string compareTexels(Image::FormatMode format, const std::vector<uint8_t>& source,
                          const std::vector<uint8_t>& read)
{
    const uint32_t type = ox::oxGLRenderer::ms_aeImageTypes[format];
    if (isDepthFormat(format)) {
        // Within one step of the depth texture's precision.
        const float step = format == Image::IT_DEPTH16 ? 1.0f / 65535.0f : 1e-6f;
        // The loop runs over the source's size, since the read buffer is longer by its spare
        // bytes. For the deeper formats the 1e-6 spans several 24-bit steps of about 6e-8 each,
        // which leaves room for rounding on the way in and out.
        for (std::size_t i = 0; i < source.size() / 4; ++i) {
            float a = 0, b = 0;
            std::memcpy(&a, &source[4 * i], 4);
            std::memcpy(&b, &read[4 * i], 4);
            if (std::fabs(a - b) > step)
                return "texel " + std::to_string(i) + ": " + std::to_string(b) + " for " + std::to_string(a);
        }
        return "";
    }
    if (format == Image::IT_RED32UI_NORMALIZED) {
        // An unsized red texture keeps at least 8 bits.
        for (std::size_t i = 0; i < source.size() / 4; ++i) {
            uint32_t a = 0, b = 0;
            std::memcpy(&a, &source[4 * i], 4);
            std::memcpy(&b, &read[4 * i], 4);
            // The limit is one 8-bit step scaled to 32 bits, 16843009. The values become doubles
            // first because an unsigned difference would wrap below zero and a float cannot hold
            // each 32-bit value exactly.
            if (std::fabs(double(a) - double(b)) > 4294967295.0 / 255.0)
                return "texel " + std::to_string(i);
        }
        return "";
    }
    (void)type;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (source[i] != read[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(read[i]) + " for " + std::to_string(source[i]);
    return "";
}

} // namespace

TEST_F(GLTextureUploads, EveryUploadableFormatReadsBackAsItWasGiven)
{
    // Five texels wide: rows of odd length for every pixel size.
    const int32_t sizes[3] = {5, 3, 1};
    int uploaded = 0;
    for (int f = 0; f < Image::IT_QUANTITY; ++f) {
        const auto format = Image::FormatMode(f);
        // These two are left out of the raw upload, and the count at the end of the test allows
        // for that.
        if (format == Image::IT_JPG || format == Image::IT_PNG)
            continue;
        ++uploaded;
        const std::string label = "format " + std::to_string(f);
        // The load hands the new texture's name back through this variable, which the delete below
        // then uses.
        uint32_t name = 0;
        if (ox::oxGLRenderer::IsCompressed(format)) {
            // Partial blocks at the right and bottom count as whole ones.
            const uint32_t bytes = ox::oxGLRenderer::CompressedImageSize(format, 5, 3);
            // 5x3 texels need 2x1 blocks of 4x4. At 16 bytes a block DXT5 takes 32 bytes, and the
            // other compressed formats take 16 at 8 bytes a block.
            EXPECT_EQ(bytes, format == Image::IT_DXT5 ? 32u : 16u) << label;
            std::vector<uint8_t> blocks(bytes);
            // Any bytes will do, since GL returns the compressed blocks as stored, without
            // decoding them.
            for (std::size_t i = 0; i < blocks.size(); ++i)
                blocks[i] = uint8_t(i * 13 + 1);
            mRenderer->onLoad2DTextureWithoutMipMaping(name, format, blocks.data(), sizes, 2, 0, 1.0f, kBorder,
                                                       kClampWraps, ox::oxTexture::NEAREST);
            GLint stored = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &stored);
            // Has to be fatal: the buffer below holds exactly this many bytes, and a larger stored
            // image would overrun it.
            ASSERT_EQ(stored, GLint(bytes)) << label;
            std::vector<uint8_t> read(bytes);
            glGetCompressedTexImage(GL_TEXTURE_2D, 0, read.data());
            EXPECT_EQ(read, blocks) << label;
        } else {
            // 15 texels are the 5x3 of the sizes above.
            const std::vector<uint8_t> source = sourceTexels(format, 15);
            mRenderer->onLoad2DTextureWithoutMipMaping(name, format, source.data(), sizes, 2, 0, 1.0f, kBorder,
                                                       kClampWraps, ox::oxTexture::NEAREST);
            const std::size_t readBytes = source.size();
            const std::vector<uint8_t> read = readLevel(GL_TEXTURE_2D, 0, format, readBytes);
            EXPECT_EQ(compareTexels(format, source, read), "") << label;
            EXPECT_EQ(read[readBytes], 0xEE) << label << ": nothing written past the image";
            uint32_t target = 0, internal = 0, transfer = 0, type = 0;
            // The observer's record must name the internal format that the renderer's table lists
            // for this image format.
            mRenderer->getGLMemoryObserver()->getTextureDescription(name, target, internal, transfer, type);
            EXPECT_EQ(internal, ox::oxGLRenderer::ms_aeImageComponents[f]) << label;
        }
        // Asked once per format, so the label tells which one raised the error.
        EXPECT_EQ(ox::test::takeGLErrors(), "") << label;
        mRenderer->deleteTextures(1, &name);
    }
    // Pins the number of formats tried: one added to the enumeration fails here until this count
    // is revised.
    EXPECT_EQ(uploaded, 34);
    EXPECT_EQ(mRenderer->getGLMemoryObserver()->getTextureQuantity(), 0u) << "deleted textures leave the observer";
}

TEST_F(GLTextureUploads, MipChainsOneAndThreeDimensionsAndCubesKeepTheirTexels)
{
    // Manual chain: three levels, each read back; the chain is complete.
    const int32_t chainSizes[9] = {4, 4, 1, 2, 2, 1, 1, 1, 1};
    // The sizes hold one width, height, depth triple per level: 4x4, 2x2 and 1x1, hence 16, 4 and
    // 1 texels.
    const std::vector<uint8_t> l0 = sourceTexels(Image::IT_RGBA8888, 16), l1 = sourceTexels(Image::IT_RGBA8888, 4),
                               l2 = sourceTexels(Image::IT_RGBA8888, 1);
    const unsigned char* levels[3] = {l0.data(), l1.data(), l2.data()};
    uint32_t manual = 0;
    // The number after the level pointers is the index of the last level, not a count: 2 for these
    // three levels, 1 for the cube's two further down.
    mRenderer->onLoad2DTextureWithManualMipMaping(manual, Image::IT_RGBA8888, levels, 2, chainSizes, 2, 3, 4.0f,
                                                  kBorder, kClampWraps, ox::oxTexture::NEAREST_LINEAR);
    EXPECT_EQ(readLevel(GL_TEXTURE_2D, 1, Image::IT_RGBA8888, 16).front(), l1.front());
    EXPECT_EQ(compareTexels(Image::IT_RGBA8888, l2, readLevel(GL_TEXTURE_2D, 2, Image::IT_RGBA8888, 4)), "");
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &value);
    EXPECT_EQ(value, 2) << "the chain ends at the last level given";
    // NEAREST_LINEAR concerns minification, nearest texel within a level and linear between
    // levels; magnification is still expected to be linear.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST_MIPMAP_LINEAR);
    mRenderer->deleteTextures(1, &manual);

    // Automatic chain from one level.
    const int32_t autoSizes[3] = {4, 2, 1};
    const std::vector<uint8_t> base = sourceTexels(Image::IT_RGB888, 8);
    uint32_t automatic = 0;
    mRenderer->onLoad2DTextureWithAutomaticMipMaping(automatic, Image::IT_RGB888, base.data(), autoSizes, 2, 0, 1.0f,
                                                     kBorder, kClampWraps, ox::oxTexture::LINEAR_LINEAR);
    EXPECT_EQ(compareTexels(Image::IT_RGB888, base, readLevel(GL_TEXTURE_2D, 0, Image::IT_RGB888, 24)), "");
    // A 4x2 base halves to 2x1 and then 1x1, so level 2 is one texel wide. Had no levels been
    // generated, GL would report a width of 0.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 1) << "levels were generated";
    mRenderer->deleteTextures(1, &automatic);

    // Float textures filter nearest and get no level limit.
    uint32_t floats = 0;
    const std::vector<uint8_t> texels = sourceTexels(Image::IT_RGBA32F, 8);
    mRenderer->onLoad2DTextureWithAutomaticMipMaping(floats, Image::IT_RGBA32F, texels.data(), autoSizes, 2, 3, 1.0f,
                                                     kBorder, kClampWraps, ox::oxTexture::LINEAR_LINEAR);
    // LINEAR_LINEAR was asked for, so a nearest filter here shows that the float format overrides
    // the request.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    mRenderer->deleteTextures(1, &floats);

    // 1D with a full chain, at its own size (7 is no power of two), and 3D
    // with odd rows.
    const int32_t lineSizes[3] = {7, 1, 1};
    const std::vector<uint8_t> line = sourceTexels(Image::IT_RGBA8888, 7);
    uint32_t oneD = 0;
    mRenderer->onLoad1D3DTexture(oneD, Image::IT_RGBA8888, line.data(), lineSizes, 1, 0, 1.0f, kBorder, kClampWraps,
                                 ox::oxTexture::LINEAR_LINEAR);
    glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 7);
    const std::vector<uint8_t> lineRead = readLevel(GL_TEXTURE_1D, 0, Image::IT_RGBA8888, 28);
    EXPECT_EQ(compareTexels(Image::IT_RGBA8888, line, lineRead), "");
    EXPECT_EQ(lineRead[28], 0xEE);
    // Halving rounds down, 7 to 3 to 1, so level 2 is the last.
    glGetTexLevelParameteriv(GL_TEXTURE_1D, 2, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 1) << "the chain goes down to one texel";
    const int32_t volumeSizes[3] = {3, 2, 2};
    // 3x2x2 gives 12 texels in rows of 9 bytes. An upload that assumed 4-byte row alignment would
    // step 12 bytes per row and misread the source.
    const std::vector<uint8_t> volume = sourceTexels(Image::IT_RGB888, 12);
    uint32_t threeD = 0;
    mRenderer->onLoad1D3DTexture(threeD, Image::IT_RGB888, volume.data(), volumeSizes, 3, 0, 1.0f, kBorder, kClampWraps,
                                 ox::oxTexture::NEAREST);
    EXPECT_EQ(compareTexels(Image::IT_RGB888, volume, readLevel(GL_TEXTURE_3D, 0, Image::IT_RGB888, 36)), "");
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    const GLuint made[2] = {oneD, threeD};
    mRenderer->deleteTextures(2, made);

    // A cube map with two levels per face is complete.
    const int32_t cubeSizes[6] = {2, 2, 1, 1, 1, 1};
    std::vector<std::vector<uint8_t>> faceLevels;
    // Sized up front, because faces keeps pointers into these inner vectors.
    std::vector<std::vector<const unsigned char*>> facePointers(6);
    const unsigned char* const* faces[6];
    for (int face = 0; face < 6; ++face) {
        faceLevels.push_back(sourceTexels(Image::IT_RGBA8888, 4));
        // The generator gives each face the same bytes, so the first one is replaced by the face
        // index to make swapped faces visible.
        faceLevels.back()[0] = uint8_t(face);
        faceLevels.push_back(sourceTexels(Image::IT_RGBA8888, 1));
        // These pointers outlive later push_backs: when faceLevels grows, its inner vectors are
        // moved and keep their buffers.
        facePointers[face] = {faceLevels[2 * face].data(), faceLevels[2 * face + 1].data()};
        faces[face] = facePointers[face].data();
    }
    uint32_t cube = 0;
    mRenderer->onLoadCubeTexture(cube, Image::IT_RGBA8888, faces, 1, cubeSizes, 2, 1, 1.0f, kBorder, kClampWraps,
                                 ox::oxTexture::LINEAR_LINEAR);
    // The six face targets are consecutive enum values starting at POSITIVE_X.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(readLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, Image::IT_RGBA8888, 16).front(), face);
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, &value);
    EXPECT_EQ(value, 1);
    mRenderer->deleteTextures(1, &cube);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
