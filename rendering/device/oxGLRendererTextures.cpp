/*
 * Creates OpenGL textures from image data and binds them for drawing. Each loader follows one
 * order: setTexParameters generates the name and binds it, an upload helper fills the bound
 * texture, and setWrapModes finishes it. The later steps act on whatever is bound to the target,
 * so nothing may bind another texture there in between. Formats, types and pixel sizes come from
 * the static tables indexed by the image format. Pixel rows are taken as tightly packed, and the
 * helpers work around the context's unpack alignment. The loaders leave their texture bound.
 */
#include "rendering/device/oxGLRenderer.h"

#include "rendering/device/oxGLMemoryObserver.h"
#include "rendering/device/oxGLResourceIdentifier.h"

#include <GL/glew.h>

#include <GL/glu.h>

#include <algorithm>
#include <iostream>

namespace ox {

namespace {

// Unpacks tightly packed rows whatever the context's alignment, for the
// uploads that cannot go row by row.
class PackedRows {
public:
    // Remembers the alignment in force before setting 1, so that the destructor can put it back at
    // the end of the scope. It needs a current GL context at both ends.
    PackedRows()
    {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &mAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~PackedRows() { glPixelStorei(GL_UNPACK_ALIGNMENT, mAlignment); }
    // Not copyable: each copy would set the alignment again when it is destroyed, perhaps in the
    // middle of another upload.
    PackedRows(const PackedRows&) = delete;
    PackedRows& operator=(const PackedRows&) = delete;

private:
    GLint mAlignment = 4;
};

} // namespace

// Counts 4 by 4 blocks, rounding each side up, since a partly covered block is stored whole. A 5
// by 5 image takes 2 * 2 = 4 blocks, which makes 64 bytes in DXT5 and 32 in the DXT1 formats.
// Negative sides count as 0. GL rejects the upload if this size does not match its own.
uint32_t oxGLRenderer::CompressedImageSize(oxImage::FormatMode format, int width, int height)
{
    const uint32_t blocks = uint32_t((std::max(width, 0) + 3) / 4) * uint32_t((std::max(height, 0) + 3) / 4);
    return blocks * (format == oxImage::IT_DXT5 ? 16u : 8u);
}

// Generates the name, writes it to the caller's variable and leaves the texture bound, which the
// uploads that follow rely on. A name already in that variable is overwritten, not deleted.
void oxGLRenderer::setTexParameters(uint32_t& name, uint32_t target, uint32_t internalFormat, int maxMipLevel,
                                    const Wm4::ColorRGBA& border, oxTexture::FilterType filter, float anisotropy)
{
    glGenTextures(1, &name);
    glBindTexture(target, name);
    // The parameter exists only with the extension, and GL rejects values below 1, hence the lower
    // bound.
    if (GLEW_EXT_texture_filter_anisotropic)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::max(anisotropy, 1.0f));
    // Magnification has no mip levels to choose from, so the six filters reduce to nearest or
    // linear here.
    const bool nearest = filter == oxTexture::NEAREST || filter == oxTexture::NEAREST_NEAREST;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    // The 32-bit float colour formats read a single nearest texel when minified, whatever filter
    // was asked for, and so need no mip levels.
    if (internalFormat == GL_RGBA32F || internalFormat == GL_RGB32F) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    } else {
        // A maxMipLevel of 0 or less leaves GL's default limit in place. Loaders that know their
        // exact number of levels set the limit again after the upload.
        if (maxMipLevel > 0)
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, maxMipLevel);
        // An unknown filter value falls back to LINEAR, which keeps the table index in range and
        // needs no mip levels.
        const int index = filter >= 0 && filter < oxTexture::MAX_FILTER_TYPES ? filter : oxTexture::LINEAR;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(ms_aeTextureMipmap[index]));
    }
    const float colour[4] = {border[0], border[1], border[2], border[3]};
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, colour);
}

// Sets up to three axes on the texture bound to the target. The array must hold at least as many
// entries as axes are asked for; a null array leaves GL's default wrapping.
void oxGLRenderer::setWrapModes(uint32_t target, int axes, const oxTexture::WrapType* wraps)
{
    if (!wraps)
        return;
    for (int axis = 0; axis < std::min(axes, 3); ++axis) {
        const int wrap = wraps[axis] >= 0 && wraps[axis] < oxTexture::MAX_WRAP_TYPES ? wraps[axis] : 0;
        glTexParameteri(target, ms_aeWrapParameters[axis], GLint(ms_aeWrapMode[wrap]));
    }
}

// Tells the memory observer about the image, then uploads it as given. The caller answers for the
// unpack alignment; the overload with bytesPerPixel deals with it itself.
void oxGLRenderer::TexImage2D(uint32_t name, uint32_t target, int level, int internalFormat, int width, int height,
                              int border, uint32_t format, uint32_t type, const void* pixels)
{
    mMemoryObserver->onTextureCreated(name, target, uint32_t(internalFormat), format, type, width, height);
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

// Uploads tightly packed rows without changing the context's unpack alignment. GL assumes that
// each row starts at a multiple of that alignment: an RGB8 image 5 pixels wide has rows of 15
// bytes, but with an alignment of 4 GL would step 16, skewing the picture and reading past the end
// of the data.
void oxGLRenderer::TexImage2D(uint32_t name, uint32_t target, int level, int internalFormat, int width, int height,
                              int border, uint32_t format, uint32_t type, const void* pixels, uint32_t bytesPerPixel)
{
    mMemoryObserver->onTextureCreated(name, target, uint32_t(internalFormat), format, type, width, height);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const std::size_t rowLength = std::size_t(std::max(width, 0)) * bytesPerPixel;
    // One call is enough when there is no data to read or when a packed row already ends on the
    // alignment, as 4 RGB8 pixels do with 12 bytes.
    if (!pixels || alignment <= 0 || rowLength % std::size_t(alignment) == 0) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    // Null reserves the storage, which glTexSubImage2D needs to exist. Each row then goes up
    // alone, so GL never steps from one row to the next and the padding does not matter.
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, nullptr);
    const unsigned char* row = static_cast<const unsigned char*>(pixels);
    for (int y = 0; y < height; ++y, row += rowLength)
        glTexSubImage2D(target, level, 0, y, width, 1, format, type, row);
}

// Fills level 0 only. The format must be a real entry of the tables, as it is used as an index
// unchecked.
void oxGLRenderer::uploadImageWithoutMipMap(oxImage::FormatMode format, const unsigned char* pixels,
                                            const int32_t* sizes, uint32_t target, uint32_t name)
{
    const GLenum internal = ms_aeImageComponents[format];
    if (IsCompressed(format)) {
        glCompressedTexImage2D(target, 0, internal, sizes[0], sizes[1], 0,
                               GLsizei(CompressedImageSize(format, sizes[0], sizes[1])), pixels);
        return;
    }
    TexImage2D(name, target, 0, GLint(internal), sizes[0], sizes[1], 0, ms_aeImageFormats[format],
               ms_aeImageTypes[format], pixels, ms_aeNoBytesPerPixel[format]);
}

void oxGLRenderer::uploadImageWithAutomaticMipMap(oxImage::FormatMode format, const unsigned char* pixels,
                                                  const int32_t* sizes, uint32_t target, uint32_t name)
{
    if (IsCompressed(format)) {
        // GL cannot derive levels from compressed data: the one level given
        // is the whole texture, so that it is complete.
        uploadImageWithoutMipMap(format, pixels, sizes, target, name);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        return;
    }
    const GLenum internal = ms_aeImageComponents[format];
    // From GL 3.0 on the driver derives the levels from level 0, so the base image must be
    // uploaded first. Before that GLU builds and uploads the whole chain itself.
    if (GLEW_VERSION_3_0) {
        TexImage2D(name, target, 0, GLint(internal), sizes[0], sizes[1], 0, ms_aeImageFormats[format],
                   ms_aeImageTypes[format], pixels, ms_aeNoBytesPerPixel[format]);
        glGenerateMipmap(target);
    } else {
        // GLU reads the pixels with the context's alignment and offers no way to go row by row, so
        // the alignment is changed for this block.
        const PackedRows packed;
        gluBuild2DMipmaps(target, GLint(internal), sizes[0], sizes[1], ms_aeImageFormats[format],
                          ms_aeImageTypes[format], pixels);
    }
}

// Uploads levels 0 to lastLevel, both included, from one pointer per level. It leaves
// GL_TEXTURE_MAX_LEVEL to the caller, because the target may be a single cube face, which takes no
// texture parameters.
void oxGLRenderer::uploadImageWithManualMipMap(oxImage::FormatMode format, const unsigned char* const* levels,
                                               int lastLevel, const int32_t* sizes, uint32_t target, uint32_t name)
{
    if (!levels)
        return;
    const GLenum internal = ms_aeImageComponents[format];
    for (int level = 0; level <= lastLevel; ++level) {
        // Each level has three sizes in a row, so level 2 starts at sizes[6]; the third is not
        // used for these 2D images.
        const int32_t* size = sizes + 3 * level;
        if (IsCompressed(format)) {
            glCompressedTexImage2D(target, level, internal, size[0], size[1], 0,
                                   GLsizei(CompressedImageSize(format, size[0], size[1])), levels[level]);
            continue;
        }
        TexImage2D(name, target, level, GLint(internal), size[0], size[1], 0, ms_aeImageFormats[format],
                   ms_aeImageTypes[format], levels[level], ms_aeNoBytesPerPixel[format]);
    }
}

void oxGLRenderer::onLoad2DTextureWithoutMipMaping(uint32_t& name, oxImage::FormatMode format,
                                                   const unsigned char* pixels, const int32_t* sizes, int dimension,
                                                   int maxMipLevel, float anisotropy, const Wm4::ColorRGBA& border,
                                                   const oxTexture::WrapType* wraps, oxTexture::FilterType filter)
{
    // The dimension is clamped before it becomes an index, so 0 reads the first entry and 5 the
    // third.
    const GLenum target = GLenum(ms_aeSamplerTypes[std::clamp(dimension, 1, 3) - 1]);
    setTexParameters(name, target, ms_aeImageComponents[format], maxMipLevel, border, filter, anisotropy);
    uploadImageWithoutMipMap(format, pixels, sizes, target, name);
    // One level is all there is: a mip-map filter must not leave it incomplete.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    setWrapModes(target, dimension, wraps);
}

void oxGLRenderer::onLoad2DTextureWithAutomaticMipMaping(uint32_t& name, oxImage::FormatMode format,
                                                         const unsigned char* pixels, const int32_t* sizes,
                                                         int dimension, int maxMipLevel, float anisotropy,
                                                         const Wm4::ColorRGBA& border, const oxTexture::WrapType* wraps,
                                                         oxTexture::FilterType filter)
{
    const GLenum target = GLenum(ms_aeSamplerTypes[std::clamp(dimension, 1, 3) - 1]);
    // This has to come before the upload: a positive maxMipLevel also limits how many levels
    // glGenerateMipmap derives.
    setTexParameters(name, target, ms_aeImageComponents[format], maxMipLevel, border, filter, anisotropy);
    uploadImageWithAutomaticMipMap(format, pixels, sizes, target, name);
    setWrapModes(target, dimension, wraps);
}

// Here the caller supplies the levels, so levels and sizes must both cover lastLevel + 1 entries.
void oxGLRenderer::onLoad2DTextureWithManualMipMaping(uint32_t& name, oxImage::FormatMode format,
                                                      const unsigned char* const* levels, int lastLevel,
                                                      const int32_t* sizes, int dimension, int maxMipLevel,
                                                      float anisotropy, const Wm4::ColorRGBA& border,
                                                      const oxTexture::WrapType* wraps, oxTexture::FilterType filter)
{
    const GLenum target = GLenum(ms_aeSamplerTypes[std::clamp(dimension, 1, 3) - 1]);
    setTexParameters(name, target, ms_aeImageComponents[format], maxMipLevel, border, filter, anisotropy);
    uploadImageWithManualMipMap(format, levels, lastLevel, sizes, target, name);
    // The chain ends at the last level given, or the texture is incomplete.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, std::max(lastLevel, 0));
    setWrapModes(target, dimension, wraps);
}

// For any dimension but 1, 2 or 3 it reports the problem and returns before touching name, so the
// caller's variable keeps its old value.
void oxGLRenderer::onLoad1D3DTexture(uint32_t& name, oxImage::FormatMode format, const unsigned char* pixels,
                                     const int32_t* sizes, int dimension, int maxMipLevel, float anisotropy,
                                     const Wm4::ColorRGBA& border, const oxTexture::WrapType* wraps,
                                     oxTexture::FilterType filter)
{
    const GLenum internal = ms_aeImageComponents[format];
    GLenum target = GL_TEXTURE_2D;
    switch (dimension) {
    case 1: {
        target = GL_TEXTURE_1D;
        setTexParameters(name, target, internal, maxMipLevel, border, filter, anisotropy);
        // These calls read the image directly instead of through TexImage2D, so they need the
        // alignment of 1 while they run.
        const PackedRows packed;
        // GLU would scale a line that is not a power of two to one that is:
        // the texels would no longer be those of the image.
        if (GLEW_VERSION_3_0) {
            glTexImage1D(target, 0, GLint(internal), sizes[0], 0, ms_aeImageFormats[format], ms_aeImageTypes[format],
                         pixels);
            glGenerateMipmap(target);
        } else {
            gluBuild1DMipmaps(target, GLint(internal), sizes[0], ms_aeImageFormats[format], ms_aeImageTypes[format],
                              pixels);
        }
        break;
    }
    case 3: {
        target = GL_TEXTURE_3D;
        setTexParameters(name, target, internal, maxMipLevel, border, filter, anisotropy);
        const PackedRows packed;
        glTexImage3D(target, 0, GLint(internal), sizes[0], sizes[1], sizes[2], 0, ms_aeImageFormats[format],
                     ms_aeImageTypes[format], pixels);
        // Only level 0 is uploaded, so the chain must end there, or a mip-map filter would make
        // the texture incomplete.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        break;
    }
    case 2: setTexParameters(name, target, internal, maxMipLevel, border, filter, anisotropy); break;
    default: std::cerr << "oxTexture type not taken into account" << std::endl; return;
    }
    setWrapModes(target, dimension, wraps);
}

// The six faces share one list of sizes and one lastLevel, as a cube map is complete only if its
// faces match. A null faces array, or a null entry in it, skips the upload for those faces.
void oxGLRenderer::onLoadCubeTexture(uint32_t& name, oxImage::FormatMode format,
                                     const unsigned char* const* const* faces, int lastLevel, const int32_t* sizes,
                                     int wrapCount, int maxMipLevel, float anisotropy, const Wm4::ColorRGBA& border,
                                     const oxTexture::WrapType* wraps, oxTexture::FilterType filter)
{
    setTexParameters(name, GL_TEXTURE_CUBE_MAP, ms_aeImageComponents[format], maxMipLevel, border, filter, anisotropy);
    // The face targets are consecutive constants starting at positive X, so faces must come in
    // GL's order: +X, -X, +Y, -Y, +Z, -Z. Uploads to them land in the texture bound to
    // GL_TEXTURE_CUBE_MAP.
    for (int face = 0; face < 6; ++face)
        uploadImageWithManualMipMap(format, faces ? faces[face] : nullptr, lastLevel, sizes,
                                    GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(face), name);
    // Parameters belong to the whole cube, so this is set once on the cube target after the faces
    // are filled.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, std::max(lastLevel, 0));
    setWrapModes(GL_TEXTURE_CUBE_MAP, wrapCount, wraps);
}

// Does nothing for a texture without an identifier, so the unit keeps its earlier binding.
// Otherwise the chosen unit stays active afterwards.
void oxGLRenderer::enableTexture(const oxTexture* texture, const unsigned int& unit)
{
    if (!texture || !texture->getIdentifier())
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(texture->getCompoundType() == oxTexture::CT_VOLUME ? GL_TEXTURE_3D : GL_TEXTURE_2D,
                  oxGLResourceIdentifier::NameOf(texture->getIdentifier()));
}

// Acts on the active unit, which is the one the last enableTexture chose unless something has
// changed it since.
void oxGLRenderer::disableTexture()
{
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace ox
