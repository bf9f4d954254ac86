#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {

// An array of fixed-size elements in CPU memory mirrored into a 2D texture,
// through which shaders read per-item data. Element i is texel
// (i mod width, i div width); rows run from the texture's first row. The
// width is a power of two from 16 to 4096. GL calls need the context current.
class OX_RENDERING_API oxGPUTextureBuffer {
public:
    enum ChannelCount : int32_t { CC_ONE = 1, CC_TWO = 2, CC_THREE = 3, CC_FOUR = 4 };
    // 0 normalised bytes, 1 unsigned 32-bit integers, 2 half floats in the
    // texture from floats in memory, 3 floats.
    enum GPUType : int32_t { GT_UNORM8 = 0, GT_UINT32 = 1, GT_HALF_FROM_FLOAT = 2, GT_FLOAT = 3 };
    enum BufferAlignment : int32_t { BA_FOUR = 4 };
    // 0 no texture; 1 texture updated from the array; 2 through a pixel-unpack
    // buffer, orphaned at each upload so that the driver need not wait.
    enum GPUBehavio : int32_t { GB_CPU_ONLY = 0, GB_DIRECT = 1, GB_PIXEL_UNPACK = 2 };

    oxGPUTextureBuffer(ChannelCount channels, GPUType type, BufferAlignment alignment, GPUBehavio behaviour);
    ~oxGPUTextureBuffer();
    oxGPUTextureBuffer(const oxGPUTextureBuffer&) = delete;
    oxGPUTextureBuffer& operator=(const oxGPUTextureBuffer&) = delete;

    // Room for `count` elements, all bytes zero, and the texture defined from
    // them; 0 only clears.
    void resizeBuffer(uint32_t count);
    void uploadBufferToGPU();
    void clearBuffer();

    const char* getData() const { return mData.get(); }
    char* editData() { return mData.get(); }
    bool empty() const { return !mData; }
    uint32_t getElementCount() const { return mElementCount; }
    uint64_t getRealCPUBufferSizeByte() const { return mRoundedSize; }
    uint64_t getCPUBufferSizeByte() const { return mSize; }
    uint32_t getGPUTexWidth() const { return mWidth; }
    uint32_t getGPUTexHeight() const { return mHeight; }
    uint32_t getGPUTexId() const { return mTexture; }
    uint32_t getInternalFormat() const { return mInternalFormat; }
    uint32_t getPixelFormat() const { return mPixelFormat; }
    uint32_t getPixelType() const { return mPixelType; }

    // A byte count for people: scaled by 1024 to the largest letter of
    // k, M, G, T, P that fits, whole above 100, else one decimal with its
    // trailing zeros dropped ("1k", "1.5k", "32"); the letter appended.
    static std::string ShortByteCount(uint64_t bytes);

private:
    struct FreeDeleter {
        void operator()(char* data) const;
    };

    ChannelCount mChannels;
    BufferAlignment mAlignment;
    GPUBehavio mBehaviour;
    uint32_t mElementCount = 0;
    uint64_t mRoundedSize = 0;
    uint64_t mSize = 0;
    std::unique_ptr<char[], FreeDeleter> mData;
    uint32_t mTarget;
    uint32_t mPixelFormat = 0;
    uint32_t mPixelType = 0;
    uint32_t mInternalFormat = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mTexture = 0;
    uint32_t mUnpackBuffer = 0;
    GPUType mType;
};

} // namespace ox
