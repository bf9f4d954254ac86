#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/raster/srAlignedArray.h"

#include <cstdint>
#include <utility>

namespace sr {

// Up to five planes of one 32-bit value per pixel, in the tiled Morton order
// of the draw buffer that owns them. Plane k (0 ... 4) exists when bit 2^k of
// the contents mask is set.
class OX_SOFTWARERENDERER_API srScreenBuffer {
public:
    enum ePlane : int { eDepth = 0x01, eObjectId = 0x02, eColor = 0x04, eNormal = 0x08, eContour = 0x10 };
    static constexpr int kPlaneCount = 5;

    explicit srScreenBuffer(int contents = 0x0F)
        : mContents(contents)
    {}
    srScreenBuffer(const srScreenBuffer&) = delete;
    srScreenBuffer& operator=(const srScreenBuffer&) = delete;

    // A new size frees the planes and, for a non-zero area, allocates the
    // planes of the mask, zero-filled.
    void resize(unsigned width, unsigned height);
    // A new mask reallocates the planes of the mask for the current size, zero-filled.
    void setContents(int contents);
    int getContents() const { return mContents; }
    // Zero-fills each existing plane whose bit is in the mask.
    void clearBuffers(int mask);
    // Exchanges one plane's pixels; the sizes and masks stay.
    void swapPlane(int index, srScreenBuffer& other) { std::swap(mPlanes[index], other.mPlanes[index]); }

    // Plane by index 0 ... 4 (bit 2^index), null when absent.
    std::uint32_t* editPlane(int index) { return mPlanes[index].data(); }
    const std::uint32_t* getPlane(int index) const { return mPlanes[index].data(); }
    float* editDepth() { return reinterpret_cast<float*>(mPlanes[0].data()); }
    const float* getDepth() const { return reinterpret_cast<const float*>(mPlanes[0].data()); }
    unsigned getWidth() const { return mWidth; }
    unsigned getHeight() const { return mHeight; }

private:
    void allocatePlanes();

    srAlignedArray<std::uint32_t> mPlanes[kPlaneCount];
    unsigned mWidth = 0;
    unsigned mHeight = 0;
    int mContents;
};

} // namespace sr
