#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/passes/kydFrameBudget.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox {
class oxAttributes;
class oxGeometry;
} // namespace ox

namespace kyd {

class RendererMetaData;

// Small meshes of one vertex layout copied, on the GPU, into vertex and
// index buffers they share, for the G-buffer fill to draw one after another
// without switching buffers and attribute arrays: with llvmpipe that switch,
// not the draw call, is the dear part of each of a many-part model's draws.
// A mesh keeps its own buffers, which every other pass draws; the copy is
// noted on its render state for the buffers and counts it was made of, and
// a mesh whose buffers change is copied again. The room of copies no longer
// drawn from is taken back when it is half the shared room, or most of it
// once the buffers are full. GUI thread, the context current; made and
// dropped with the pass that owns it.
class KYD_KERNEL_API kydPackedMeshes {
public:
    // Where a packed mesh is drawn from: the shared buffers, its first
    // vertex there and the byte offset of its first index.
    struct Place {
        uint32_t vertexBuffer = 0;
        uint32_t indexBuffer = 0;
        uint32_t pool = 0;
        int32_t baseVertex = 0;
        std::size_t firstIndexByte = 0;
    };

    // Meshes of more vertices are drawn from their own buffers: their draw
    // costs far more than its switch.
    static constexpr int kMostVertices = 16384;

    kydPackedMeshes() = default;
    ~kydPackedMeshes();
    kydPackedMeshes(const kydPackedMeshes&) = delete;
    kydPackedMeshes& operator=(const kydPackedMeshes&) = delete;

    // Starts a frame: the room its meshes are drawn from is counted anew.
    void beginFrame();
    // Copies the geometry's GPU buffers into the shared ones unless its
    // note stands, while the budget lasts; false when it is not packed now.
    // Before the frame draws: the copy waits for the draws queued with it.
    bool pack(const ox::oxGeometry& geometry, const RendererMetaData& state, kydFrameBudget& budget);
    // Where the geometry is drawn from now; false when its note does not
    // stand.
    bool placeOf(const ox::oxGeometry& geometry, const RendererMetaData& state, Place& place) const;
    // The first room of a shared vertex buffer (4 MB unless set; the index
    // buffer gets half), for the growth to be seen with small models.
    void setFirstCapacity(std::size_t bytes) { mFirstCapacity = bytes; }
    // The most room of a shared buffer (256 MB unless set).
    void setMostCapacity(std::size_t bytes) { mMostCapacity = bytes; }
    std::size_t getPoolCount() const { return mPools.size(); }
    // Bytes copied into the shared buffers and still in use by a mesh.
    std::size_t getUsedBytes() const;

private:
    struct Buffer {
        uint32_t name = 0;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    struct Pool {
        // Stride, then channels and byte offsets of position, normal,
        // texture coordinates and colour.
        std::array<int32_t, 9> layout{};
        Buffer vertices;
        Buffer indices;
    };

    static std::array<int32_t, 9> LayoutKey(const ox::oxAttributes& layout);
    // Room for `bytes` more, the buffer grown (its content kept) if need be.
    bool reserve(Buffer& buffer, std::size_t bytes, std::size_t alignment);
    void forget(const RendererMetaData& state);
    std::size_t usedRoom() const;
    void reset();

    std::vector<Pool> mPools;
    // Stamped on every note; a reset moves it, and every note then falls.
    uint32_t mGeneration = 1;
    std::size_t mAbandonedBytes = 0;
    // The room of the meshes asked for in this frame and in the last.
    std::size_t mDrawnThisFrame = 0;
    std::size_t mDrawnLastFrame = 0;
    std::size_t mFirstCapacity = std::size_t(4) << 20;
    std::size_t mMostCapacity = std::size_t(256) << 20;
};

} // namespace kyd
