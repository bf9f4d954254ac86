/*
 * Empties, exchanges and grows the hierarchy's arrays; growing leaves mNodeCount to the caller.
 */
#include "addons/bvh/oxGenericBVH.h"

#include <utility>

namespace ox {

void oxGenericBVH::clearBVH()
{
    mPrimitiveCount = 0;
    mNodeCount = 0;
    // Swapping with a temporary frees the storage, which clear() would keep.
    std::vector<std::uint32_t>().swap(mPrimitives);
    std::vector<oxGNode>().swap(mNodes);
}

void oxGenericBVH::swapBVH(oxGenericBVH& other)
{
    std::swap(mPrimitiveCount, other.mPrimitiveCount);
    std::swap(mNodeCount, other.mNodeCount);
    mPrimitives.swap(other.mPrimitives);
    mNodes.swap(other.mNodes);
}

void oxGenericBVH::setNode(std::uint32_t i, const oxGNode& node)
{
    getOrCreateNode(i) = node;
}

oxGNode& oxGenericBVH::getOrCreateNode(std::uint32_t i)
{
    // Index 1023 gives 1024 records, index 1024 gives 2048.
    if (i >= mNodes.size())
        mNodes.resize((std::size_t(i) + 1024) & ~std::size_t(1023));
    return mNodes[i];
}

} // namespace ox
