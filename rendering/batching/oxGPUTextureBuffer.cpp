/*
 * Lays a linear array of elements out as a 2D texture, keeps its contents in CPU memory and pushes
 * them to the GPU on request. The constructor only picks the formats; resizeBuffer creates the
 * memory, the texture and, in pixel-unpack mode, the unpack buffer. Callers then write through
 * editData and call uploadBufferToGPU, which sends the whole texture each time. clearBuffer
 * returns the object to its unsized state; resizeBuffer begins with it and the destructor ends
 * with it.
 */
#include "rendering/batching/oxGPUTextureBuffer.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ox {

namespace {

constexpr uint32_t kMinWidth = 16;
constexpr uint32_t kMaxWidth = 4096;

// Rows: channel count - 1; columns: GPU type.
const GLenum kInternalFormats[4][4] = {
    {GL_R8, GL_R32UI, GL_R16F, GL_R32F},
    {GL_RG8, GL_RG32UI, GL_RG16F, GL_RG32F},
    {GL_RGB8, GL_RGB32UI, GL_RGB16F, GL_RGB32F},
    {GL_RGBA8, GL_RGBA32UI, GL_RGBA16F, GL_RGBA32F},
};
const GLenum kPixelFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
// Integer textures take their data only in the integer pixel formats.
const GLenum kIntegerPixelFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
// Indexed by GPUType. Half-float textures take GL_FLOAT data, so GL converts during the transfer
// and the CPU side stays at 4 bytes a channel.
const GLenum kPixelTypes[4] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_INT, GL_FLOAT, GL_FLOAT};
const uint32_t kBytesPerChannel[4] = {1, 4, 4, 4};

} // namespace

// The memory comes from std::aligned_alloc, which has to be paired with std::free rather than
// delete[].
void oxGPUTextureBuffer::FreeDeleter::operator()(char* data) const
{
    std::free(data);
}

oxGPUTextureBuffer::oxGPUTextureBuffer(ChannelCount channels, GPUType type, BufferAlignment alignment,
                                       GPUBehavio behaviour)
    : mChannels(channels), mAlignment(alignment), mBehaviour(behaviour), mTarget(GL_TEXTURE_2D), mType(type)
{
    const int c = int(channels) - 1;
    const int t = int(type);
    mInternalFormat = kInternalFormats[c][t];
    mPixelFormat = type == GT_UINT32 ? kIntegerPixelFormats[c] : kPixelFormats[c];
    mPixelType = kPixelTypes[t];
}

oxGPUTextureBuffer::~oxGPUTextureBuffer()
{
    clearBuffer();
}

void oxGPUTextureBuffer::resizeBuffer(uint32_t count)
{
    // The old GL objects and memory go first, so a resize never keeps contents.
    clearBuffer();
    if (count == 0)
        return;
    mElementCount = count;
    // The width is the square root of the count rounded up to a power of two, and the height is
    // the number of rows then needed. 130000 elements: root 360.6, width 512, height 254. 100
    // elements: root 10, width 16, height 7, which leaves 12 spare texels in the last row.
    const double exponent = std::ceil(std::log2(std::sqrt(double(count))));
    const double width = std::pow(2.0, exponent);
    mWidth = width >= double(kMaxWidth) ? kMaxWidth : width <= double(kMinWidth) ? kMinWidth : uint32_t(width);
    mHeight = (count + mWidth - 1) / mWidth;
    mSize = uint64_t(kBytesPerChannel[mType]) * mHeight * mWidth * uint64_t(mChannels);
    const uint64_t alignment = uint64_t(mAlignment);
    mRoundedSize = (mSize + alignment - 1) / alignment * alignment;
    mData.reset(static_cast<char*>(std::aligned_alloc(std::size_t(alignment), std::size_t(mRoundedSize))));
    // Entries nobody has written yet read as zeros, never as leftover bytes
    // (a float texture would otherwise show whatever the heap held, NaNs
    // included).
    if (mData)
        std::memset(mData.get(), 0, std::size_t(mRoundedSize));
    if (mBehaviour == GB_CPU_ONLY)
        return;
    glGenTextures(1, &mTexture);
    glBindTexture(mTarget, mTexture);
    glTexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows lie in memory without padding. The width is a multiple of 16, so a row is a multiple of
    // 4 bytes even with three one-byte channels (16 * 3 = 48), and alignment 4 matches the layout.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(mTarget, 0, GLint(mInternalFormat), GLsizei(mWidth), GLsizei(mHeight), 0, mPixelFormat, mPixelType,
                 mData.get());
    glBindTexture(mTarget, 0);
    if (mBehaviour == GB_PIXEL_UNPACK) {
        glGenBuffers(1, &mUnpackBuffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, mUnpackBuffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(mSize), nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
}

void oxGPUTextureBuffer::uploadBufferToGPU()
{
    if (mBehaviour == GB_CPU_ONLY || !mTexture || !mData)
        return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    bool done = false;
    glBindTexture(mTarget, mTexture);
    if (mBehaviour == GB_PIXEL_UNPACK && mUnpackBuffer) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, mUnpackBuffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(mSize), nullptr, GL_STREAM_DRAW);
        if (void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY)) {
            std::memcpy(mapped, mData.get(), std::size_t(mSize));
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
            // While an unpack buffer is bound the last argument is a byte offset into it, so
            // nullptr means its start.
            glTexSubImage2D(mTarget, 0, 0, 0, GLsizei(mWidth), GLsizei(mHeight), mPixelFormat, mPixelType, nullptr);
            done = true;
        }
        // The unbinding has to come before the fallback below, or GL would read the mData pointer
        // as an offset into this buffer.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    // Reached in direct mode, and in pixel-unpack mode when the buffer could not be mapped.
    if (!done)
        glTexSubImage2D(mTarget, 0, 0, 0, GLsizei(mWidth), GLsizei(mHeight), mPixelFormat, mPixelType, mData.get());
    glBindTexture(mTarget, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void oxGPUTextureBuffer::clearBuffer()
{
    if (mTexture)
        glDeleteTextures(1, &mTexture);
    if (mUnpackBuffer)
        glDeleteBuffers(1, &mUnpackBuffer);
    // With the names at 0 a second call skips the deletes, as when an owner clears the buffer
    // before its destructor runs.
    mTexture = 0;
    mUnpackBuffer = 0;
    mData.reset();
    mElementCount = 0;
    mSize = 0;
    mRoundedSize = 0;
    mWidth = 0;
    mHeight = 0;
}

std::string oxGPUTextureBuffer::ShortByteCount(uint64_t bytes)
{
    static const char* const kLetters[] = {"", "k", "M", "G", "T", "P"};
    int letter = 0;
    double value = double(bytes);
    // The exact integer is compared with powers of 1024: 1023 gets no letter, 1024 gets k. The
    // bound of 5 stops at P and keeps the shift at 50 bits or fewer.
    while (letter < 5 && bytes >= (uint64_t(1) << (10 * (letter + 1)))) {
        ++letter;
    }
    value /= double(uint64_t(1) << (10 * letter));
    std::ostringstream out;
    // The classic locale writes '.' as the decimal point, which the trimming below looks for, and
    // does not group digits.
    out.imbue(std::locale::classic());
    if (value >= 100.0) {
        out << std::fixed << std::setprecision(0) << std::floor(value + 0.5);
    } else {
        out << std::fixed << std::setprecision(1) << std::floor(value * 10.0 + 0.5) / 10.0;
    }
    std::string text = out.str();
    // Only text with a point is trimmed: "1.0" becomes "1", while "100" keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && (text.back() == '.' || text.back() == ','))
            text.pop_back();
    }
    return text + kLetters[letter];
}

} // namespace ox
