/*
 * Copies meshes into large shared GPU buffers, one vertex and index pair for each vertex layout.
 * pack() copies a mesh and writes its place into the note kept with the mesh's state; placeOf()
 * turns that note into buffers and offsets for drawing. A note counts only while its generation is
 * the current one, so reset() drops all meshes without visiting them. Room is only ever appended,
 * and a changed mesh leaves its old bytes abandoned until a reset. beginFrame() must run before a
 * frame's packing, since the choice to reset looks at what the last frame drew.
 */
#include "kernel/passes/kydPackedMeshes.h"

#include "kernel/renderer/RendererMetaData.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxGLResourceIdentifier.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <GL/glew.h>

#include <algorithm>

namespace kyd {

namespace {

// Abandoned room is taken back once it is half the room in use and this
// much at least.
constexpr std::size_t kLeastAbandonedBytes = std::size_t(8) << 20;

// GLEW leaves an entry point null when the driver doesn't offer it, so each one is tested before
// use.
bool canCopyOnTheGPU()
{
    return glCreateBuffers && glNamedBufferData && glCopyNamedBufferSubData && glGetNamedBufferParameteri64v &&
           glDeleteBuffers;
}

} // namespace

kydPackedMeshes::~kydPackedMeshes()
{
    // Made only with a context, and the pipeline goes before the renderer.
    if (!glDeleteBuffers)
        return;
    for (Pool& pool : mPools)
        for (Buffer* buffer : {&pool.vertices, &pool.indices})
            if (buffer->name)
                glDeleteBuffers(1, &buffer->name);
}

// Meshes share a pool only when all nine numbers agree: the stride, then channel count and offset
// of position, normal, first texture coordinates and first colour.
std::array<int32_t, 9> kydPackedMeshes::LayoutKey(const ox::oxAttributes& layout)
{
    return {layout.GetChannelQuantityByte(), layout.GetPositionChannels(), layout.GetPositionOffsetByte(),
            layout.GetNormalChannels(),      layout.GetNormalOffsetByte(),   layout.GetTCoordChannels(0),
            layout.GetTCoordOffsetByte(0),   layout.GetColorChannels(0),     layout.GetColorOffsetByte(0)};
}

std::size_t kydPackedMeshes::usedRoom() const
{
    std::size_t used = 0;
    for (const Pool& pool : mPools)
        used += pool.vertices.used + pool.indices.used;
    return used;
}

std::size_t kydPackedMeshes::getUsedBytes() const
{
    const std::size_t used = usedRoom();
    // The sizes are unsigned: without the test a negative difference would wrap to a huge number.
    return used >= mAbandonedBytes ? used - mAbandonedBytes : 0;
}

void kydPackedMeshes::beginFrame()
{
    // The sum of the running frame is still growing while meshes are packed, so decisions use the
    // finished one.
    mDrawnLastFrame = mDrawnThisFrame;
    mDrawnThisFrame = 0;
}

// Makes room for `bytes` at the aligned end of the buffer but doesn't claim it: pack() advances
// `used` after its copy, so a failure here leaves nothing to undo.
bool kydPackedMeshes::reserve(Buffer& buffer, std::size_t bytes, std::size_t alignment)
{
    // Rounds up to a multiple that need not be a power of two. Three 16-bit indices end at byte 6,
    // and the next mesh starts at (6 + 3) / 4 * 4 = 8, where 32-bit indices may start too.
    buffer.used = (buffer.used + alignment - 1) / alignment * alignment;
    // Past the most room, meshes keep their own buffers.
    if (buffer.used + bytes > mMostCapacity)
        return false;
    if (buffer.name && buffer.used + bytes <= buffer.capacity)
        return true;
    // Doubling keeps regrowth rare. The cap can't cut the request short, as the test above has
    // shown that it fits.
    const std::size_t capacity =
        std::min(mMostCapacity, std::max({buffer.capacity * 2, mFirstCapacity, buffer.used + bytes}));
    GLuint name = 0;
    glCreateBuffers(1, &name);
    if (!name)
        return false;
    glNamedBufferData(name, GLsizeiptr(capacity), nullptr, GL_STATIC_DRAW);
    // The allocation call returns no result, so the size is read back; on a shortfall the old
    // buffer stays in use untouched.
    if (ox::oxGLRenderer::BufferSize(name) < capacity) {
        glDeleteBuffers(1, &name);
        return false;
    }
    if (buffer.name) {
        // Copied to the same offsets, so the places in existing notes stay right and only the
        // buffer's name changes.
        if (buffer.used)
            glCopyNamedBufferSubData(buffer.name, name, 0, 0, GLsizeiptr(buffer.used));
        glDeleteBuffers(1, &buffer.name);
    }
    buffer.name = name;
    buffer.capacity = capacity;
    return true;
}

void kydPackedMeshes::forget(const RendererMetaData& state)
{
    RendererMetaData::PackedMeshNote& note = state.editPackedMeshNote();
    if (note.generation != mGeneration)
        return;
    // The bytes stay inside `used`, since room in the middle is never handed out again. With 12
    // MiB abandoned, 20 MiB in use leads to a reset (24 > 20), but 30 MiB doesn't.
    mAbandonedBytes += note.vertexBytes + note.indexBytes;
    note.generation = 0;
    if (mAbandonedBytes >= kLeastAbandonedBytes && 2 * mAbandonedBytes > usedRoom())
        reset();
}

void kydPackedMeshes::reset()
{
    // Every note falls with the generation; the buffers stay for the next.
    ++mGeneration;
    // Zero is what forget() writes into a note that holds nothing, so a wrapped counter skips it.
    if (mGeneration == 0)
        mGeneration = 1;
    mAbandonedBytes = 0;
    // The pools themselves stay in the list, so the index pack() holds is still good after a reset
    // in its loop.
    for (Pool& pool : mPools) {
        pool.vertices.used = 0;
        pool.indices.used = 0;
    }
}

bool kydPackedMeshes::pack(const ox::oxGeometry& geometry, const RendererMetaData& state, kydFrameBudget& budget)
{
    const ox::oxVertexBuffer* vertices = geometry.getVertexBuffer();
    const ox::oxIndexBuffer* indices = geometry.getIndexBuffer();
    if (!vertices || !indices)
        return false;
    RendererMetaData::PackedMeshNote& note = state.editPackedMeshNote();
    // Comes before the budget test: a mesh already copied stays usable when the budget is spent,
    // and counts as drawn.
    if (note.generation == mGeneration) {
        if (note.mesh.identifies(*vertices, *indices)) {
            mDrawnThisFrame += note.vertexBytes + note.indexBytes;
            return true;
        }
        forget(state);
    }
    if (!budget.left() || geometry.getGeometryType() != ox::oxBaseGeometry::GT_MESH || !canCopyOnTheGPU())
        return false;
    const ox::oxAttributes& layout = vertices->GetAttributes();
    const int stride = layout.GetChannelQuantityByte();
    const int vertexCount = vertices->GetVertexQuantity();
    const int count = indices->GetIndexQuantity();
    const uint32_t vertexName = ox::oxGLResourceIdentifier::NameOf(vertices->getIdentifier());
    const uint32_t indexName = ox::oxGLResourceIdentifier::NameOf(indices->getIdentifier());
    if (stride <= 0 || layout.GetPositionChannels() <= 0 || vertexCount <= 0 || vertexCount > kMostVertices ||
        count <= 0 || !vertexName || !indexName)
        return false;
    const auto start = std::chrono::steady_clock::now();
    const std::size_t entry = indices->GetIndexType() == ox::oxIndexBuffer::IBT_32 ? 4 : 2;
    const std::size_t vertexBytes = std::size_t(vertexCount) * std::size_t(stride);
    const std::size_t indexBytes = std::size_t(count) * entry;
    // The mesh's indices may start inside its buffer: offset 100 with 16-bit entries is byte 200.
    const std::size_t firstSourceIndex = std::size_t(indices->GetOffset()) * entry;
    // Buffers the streaming has not filled as their counts say are left
    // to draw from themselves.
    if (ox::oxGLRenderer::BufferSize(vertexName) < vertexBytes ||
        ox::oxGLRenderer::BufferSize(indexName) < firstSourceIndex + indexBytes) {
        budget.spend(std::chrono::steady_clock::now() - start);
        return false;
    }
    const std::array<int32_t, 9> key = LayoutKey(layout);
    std::size_t p = 0;
    while (p < mPools.size() && mPools[p].layout != key)
        ++p;
    if (p == mPools.size()) {
        mPools.emplace_back();
        mPools.back().layout = key;
    }
    // A second attempt happens only after a reset.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Pool& pool = mPools[p];
        if (reserve(pool.vertices, vertexBytes, std::size_t(stride)) && reserve(pool.indices, indexBytes, 4)) {
            glCopyNamedBufferSubData(vertexName, pool.vertices.name, 0, GLintptr(pool.vertices.used),
                                     GLsizeiptr(vertexBytes));
            glCopyNamedBufferSubData(indexName, pool.indices.name, GLintptr(firstSourceIndex),
                                     GLintptr(pool.indices.used), GLsizeiptr(indexBytes));
            note.mesh = RendererMetaData::MeshIdentity::Of(*vertices, *indices);
            note.generation = mGeneration;
            note.pool = uint32_t(p);
            // The indices are copied unchanged and still count from the mesh's own first vertex,
            // so drawing must add this base: 4800 bytes used at stride 24 gives 200.
            note.baseVertex = int32_t(pool.vertices.used / std::size_t(stride));
            // A byte offset, not a count of indices; placeOf() hands it on as such.
            note.firstIndex = uint32_t(pool.indices.used);
            note.vertexBytes = uint32_t(vertexBytes);
            note.indexBytes = uint32_t(indexBytes);
            pool.vertices.used += vertexBytes;
            pool.indices.used += indexBytes;
            mDrawnThisFrame += vertexBytes + indexBytes;
            budget.spend(std::chrono::steady_clock::now() - start);
            return true;
        }
        // Full: where most of the room is not drawn from (meshes changed or
        // gone since, a model closed), it is taken back once and the meshes
        // still drawn are copied again over the next frames; a model that
        // fills the buffers by itself keeps what is copied and draws the
        // rest from their own buffers, rather than copying its meshes again
        // and again.
        const std::size_t used = usedRoom();
        // Abandoned bytes are mostly idle ones too, so the larger is taken rather than the sum.
        // With 100 MiB used and 40 drawn, 60 are idle and 120 > 100 resets; with 70 drawn and 10
        // abandoned, 60 doesn't.
        const std::size_t idle = used > mDrawnLastFrame ? used - mDrawnLastFrame : 0;
        if (attempt == 0 && 2 * std::max(idle, mAbandonedBytes) > used)
            reset();
        else
            break;
    }
    budget.spend(std::chrono::steady_clock::now() - start);
    return false;
}

bool kydPackedMeshes::placeOf(const ox::oxGeometry& geometry, const RendererMetaData& state, Place& place) const
{
    const ox::oxVertexBuffer* vertices = geometry.getVertexBuffer();
    const ox::oxIndexBuffer* indices = geometry.getIndexBuffer();
    const RendererMetaData::PackedMeshNote& note = state.editPackedMeshNote();
    // A mesh changed since its copy is refused here even before pack() sees it again.
    if (!vertices || !indices || note.generation != mGeneration || note.pool >= mPools.size() ||
        !note.mesh.identifies(*vertices, *indices))
        return false;
    const Pool& pool = mPools[note.pool];
    // Read from the pool each time, because growth replaces the buffer: a place must not be held
    // across a later pack().
    place.vertexBuffer = pool.vertices.name;
    place.indexBuffer = pool.indices.name;
    place.pool = note.pool;
    place.baseVertex = note.baseVertex;
    place.firstIndexByte = note.firstIndex;
    return true;
}

} // namespace kyd
