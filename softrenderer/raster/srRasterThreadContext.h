#pragma once

#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/raster/srAlignedArray.h"

#include <cstdint>
#include <vector>

namespace sr {

class srTileHierarchy;

// One entry of a tile walk's node heap (a max-heap on the key).
struct srNodeHeapEntry {
    std::uint32_t instance;   // 0xFFFFFFFF for a node of the scene hierarchy
    std::uint32_t nodeRef;    // bits 0-29 node, bit 30 partly clipped, bit 31 small
    std::uint32_t rectangle;  // bytes: first column, last column, first row, last row
    float key;                // nearest depth key
};
static_assert(sizeof(srNodeHeapEntry) == 16);

// A node of the triangle's quadtree descent: per edge slot the reference
// values of the node's four children (lanes in Morton order).
struct alignas(16) srTraversalEntry {
    float values[16][4];
    std::uint32_t cell;
    // The node lies at hierarchy level level - 1, its children at level; L
    // means the children are pixels.
    std::uint32_t level;
    std::int32_t parent;
    std::uint8_t expanded;
    std::uint8_t dirty;
};

// The state one worker thread owns while it draws tiles: nothing in it is
// shared, so the walk and the kernels take no lock.
struct alignas(16) srRasterThreadContext {
    static constexpr unsigned kStackSize = 32;
    static constexpr unsigned kEdgeSlots = 16;
    static constexpr unsigned kVertexArrays = 13;
    enum eVertexArray { eX, eY, eZ, eD, eQ, eSX, eSY, eNX, eNY, eNZ, eTNX, eTNY, eTNZ };

    // Per-triangle descent offsets [slot][level][child][lane].
    float steps[kEdgeSlots][8][4][4];
    srTraversalEntry stack[kStackSize];

    // The current tile.
    alignas(16) float tileOriginX[4];
    alignas(16) float tileOriginY[4];
    unsigned tileOriginXi = 0;
    unsigned tileOriginYi = 0;
    unsigned tileMask = 0; // T - 1
    unsigned levels = 0;   // L of the tile hierarchy
    std::uint32_t* planes[5] = {};
    srTileHierarchy* tileHierarchy = nullptr;
    float* hierarchyData = nullptr;
    const srSceneHierarchy::tMaterialData* material = nullptr;
    unsigned edgeSlotCount = kEdgeSlots;

    // Vertex cache: thirteen arrays of one capacity (a multiple of 4) in one block.
    srAlignedArray<float> vertexBlock;
    float* vertices[kVertexArrays] = {};
    unsigned vertexCapacity = 0;

    // Node heap of the tile walk.
    std::vector<srNodeHeapEntry> heap;
    unsigned heapCount = 0;

    // Clip planes of the instance being drawn, in model space: four floats
    // per kept plane, the sizes of the groups that kept a plane, and room for
    // three four-lane terms per plane (64 floats).
    srAlignedArray<float> clipTerms;
    srAlignedArray<float> modelPlanes;
    srAlignedArray<unsigned> keptGroupSizes;
    unsigned keptPlaneCount = 0;
    unsigned keptGroupCount = 0;

    // Sized for planeCount planes (none for 0).
    void allocateClipArrays(unsigned planeCount)
    {
        clipTerms.allocate(std::size_t(planeCount) * 64);
        modelPlanes.allocate(std::size_t(planeCount) * 4);
        keptGroupSizes.allocate(planeCount);
        keptPlaneCount = 0;
        keptGroupCount = 0;
    }
};

} // namespace sr
