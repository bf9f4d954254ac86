/*
 * Holds the lookup tables that turn the engine's image, filter, wrap and dimension values into
 * OpenGL constants. The four image tables are parallel: one oxImage::FormatMode value indexes the
 * internal format, transfer format, transfer type and pixel size of the same image. A new or moved
 * enum value therefore needs the same change at the same position in each of them.
 */
#include "rendering/device/oxGLRenderer.h"

#include <GL/glew.h>

namespace ox {

// The intensity formats travel as luminance: drivers refuse GL_INTENSITY as a
// transfer format and would leave the texture empty. Packed data uses types
// that read exactly the bytes an image holds. A depth image holds one 32-bit
// float a pixel whatever its precision: 16 and 24 bits name only the texture
// GL keeps.
const uint32_t oxGLRenderer::ms_aeImageComponents[oxImage::IT_QUANTITY] = {
    GL_RGB8,
    GL_RGBA8,
    GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
    GL_RGB5_A1,
    GL_DEPTH_COMPONENT16,
    GL_DEPTH_COMPONENT24,
    GL_DEPTH_COMPONENT32,
    GL_RGB8,
    GL_RGBA8,
    GL_RGB32F,
    GL_RGBA32F,
    GL_RGB16F,
    GL_RGBA16F,
    GL_RGB16,
    GL_RGBA16,
    GL_RGBA32I,
    GL_RGBA16UI,
    GL_RGBA32UI,
    GL_INTENSITY8,
    GL_INTENSITY16,
    GL_INTENSITY16F_ARB,
    GL_INTENSITY32F_ARB,
    GL_R8I,
    GL_R16I,
    GL_R32I,
    GL_R8UI,
    GL_R16UI,
    GL_R32UI,
    GL_R8,
    GL_R16,
    GL_RED,
    GL_R32F,
    0,
    0,
};

// Integer textures need the _INTEGER transfer formats, since GL rejects a plain GL_RED or GL_RGBA
// for them.
const uint32_t oxGLRenderer::ms_aeImageFormats[oxImage::IT_QUANTITY] = {
    GL_RGB,
    GL_RGBA,
    GL_RGB,
    GL_RGBA,
    GL_RGBA,
    GL_RGBA,
    GL_DEPTH_COMPONENT,
    GL_DEPTH_COMPONENT,
    GL_DEPTH_COMPONENT,
    GL_RGB,
    GL_RGBA,
    GL_RGB,
    GL_RGBA,
    GL_RGB,
    GL_RGBA,
    GL_RGB,
    GL_RGBA,
    GL_RGBA_INTEGER,
    GL_RGBA_INTEGER,
    GL_RGBA_INTEGER,
    GL_LUMINANCE,
    GL_LUMINANCE,
    GL_LUMINANCE,
    GL_LUMINANCE,
    GL_RED_INTEGER,
    GL_RED_INTEGER,
    GL_RED_INTEGER,
    GL_RED_INTEGER,
    GL_RED_INTEGER,
    GL_RED_INTEGER,
    GL_RED,
    GL_RED,
    GL_RED,
    GL_RED,
    0,
    0,
};

// Together with the transfer format this fixes how many bytes GL reads: GL_RGB with GL_HALF_FLOAT
// takes 3 * 2 = 6 a pixel, the figure in ms_aeNoBytesPerPixel.
const uint32_t oxGLRenderer::ms_aeImageTypes[oxImage::IT_QUANTITY] = {
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_SHORT_5_5_5_1,
    GL_FLOAT,
    GL_FLOAT,
    GL_FLOAT,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_FLOAT,
    GL_FLOAT,
    GL_HALF_FLOAT,
    GL_HALF_FLOAT,
    GL_UNSIGNED_SHORT,
    GL_UNSIGNED_SHORT,
    GL_INT,
    GL_UNSIGNED_SHORT,
    GL_UNSIGNED_INT,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_SHORT,
    GL_HALF_FLOAT,
    GL_FLOAT,
    GL_BYTE,
    GL_SHORT,
    GL_INT,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_SHORT,
    GL_UNSIGNED_INT,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_SHORT,
    GL_UNSIGNED_INT,
    GL_FLOAT,
    0,
    0,
};

// Compressed formats have 0 here because they are stored in blocks; CompressedImageSize gives
// their size.
const uint32_t oxGLRenderer::ms_aeNoBytesPerPixel[oxImage::IT_QUANTITY] = {
    3, 4, 0, 0, 0, 2, 4, 4, 4, 3, 4, 12, 16, 6, 8, 6, 8, 16, 8, 16, 1, 2, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4, 4, 0, 0,
};

// Minification filters by oxTexture::FilterType. The last four read mip levels, so they need a
// complete chain.
const uint32_t oxGLRenderer::ms_aeTextureMipmap[oxTexture::MAX_FILTER_TYPES] = {
    GL_NEAREST,
    GL_LINEAR,
    GL_NEAREST_MIPMAP_NEAREST,
    GL_NEAREST_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_LINEAR,
};

// Indexed by oxTexture::WrapType; setWrapModes falls back to entry 0 for a value out of range.
const uint32_t oxGLRenderer::ms_aeWrapMode[oxTexture::MAX_WRAP_TYPES] = {
    GL_CLAMP, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE,
};

// The loaders index this with the dimension less one, so 2 gives GL_TEXTURE_2D.
const int32_t oxGLRenderer::ms_aeSamplerTypes[6] = {
    GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D, -1,
};

// One parameter per axis, in the order of the wrap array given to setWrapModes.
const uint32_t oxGLRenderer::ms_aeWrapParameters[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};

} // namespace ox
