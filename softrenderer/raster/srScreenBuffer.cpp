/*
 * Owns the pixel planes and rebuilds them all, zeroed, whenever the size or the contents mask
 * really changes; a call with the current values leaves the pixels as they are.
 */
#include "softrenderer/raster/srScreenBuffer.h"

namespace sr {

void srScreenBuffer::allocatePlanes()
{
    for (auto& plane : mPlanes)
        plane.release();
    // Widened before the multiplication, so where size_t has 64 bits a large area does not wrap.
    const std::size_t area = std::size_t(mWidth) * mHeight;
    if (area == 0)
        return;
    for (int k = 0; k < kPlaneCount; ++k) {
        if (mContents & (1 << k)) {
            mPlanes[k].allocate(area);
            mPlanes[k].zero();
        }
    }
}

void srScreenBuffer::resize(unsigned width, unsigned height)
{
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    allocatePlanes();
}

void srScreenBuffer::setContents(int contents)
{
    if (contents == mContents)
        return;
    mContents = contents;
    allocatePlanes();
}

void srScreenBuffer::clearBuffers(int mask)
{
    for (int k = 0; k < kPlaneCount; ++k)
        if (mask & (1 << k))
            mPlanes[k].zero();
}

} // namespace sr
