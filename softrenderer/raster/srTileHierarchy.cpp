/*
 * Sizes the depth levels of a tile, all in one allocation.
 */
#include "softrenderer/raster/srTileHierarchy.h"

#include <bit>

namespace sr {

void srTileHierarchy::setTilePixelSize(unsigned tileSize)
{
    unsigned size = tileSize > 256 ? 256u : std::bit_ceil(tileSize);
    if (size < 4)
        size = 4;
    if (size == mTileSize && !mData.empty())
        return;
    mTileSize = size;
    // T = 64 gives 5 levels and 1364 cells.
    mLevels = unsigned(std::countr_zero(size)) - 1;
    mData.allocate(GetLevelOffset(mLevels));
}

} // namespace sr
