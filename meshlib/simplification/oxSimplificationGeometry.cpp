/*
 * Moves a mesh between levels of detail by replaying or undoing recorded vertex merges inside its
 * own vertex buffer, and extracts the current level as a separate compact mesh. The parent table
 * links each merged vertex to the one it went into; the representative table is derived from it
 * and names the vertex at the end of that chain. A level change updates parents, positions and
 * normals together, and the extraction then reads that state, so the level has to be set first.
 * Both refuse to run unless the tables fit the buffer, a condition that cloning re-establishes for
 * its target.
 */
#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include <numeric>

namespace ox {

OX_IMPLEMENT_RTTI(oxSimplificationGeometry, "oxCore.oxSimplificationGeometry", oxGeometry)
OX_IMPLEMENT_FACTORY(oxSimplificationGeometry)

oxSimplificationGeometry::oxSimplificationGeometry() = default;

oxSimplificationGeometry::oxSimplificationGeometry(oxVertexBuffer* vertices, oxIndexBuffer* indices,
                                                   bool computeNormals, int tangentChannel)
    : oxGeometry(vertices, indices, computeNormals, tangentChannel)
{
    const int count = vertices ? vertices->GetVertexQuantity() : 0;
    mParents.resize(static_cast<size_t>(count));
    // Each vertex starts as its own parent, which is how an unmerged vertex is marked throughout.
    std::iota(mParents.begin(), mParents.end(), 0u);
    // The zeros are placeholders: a level change and a compaction both recompute these entries
    // before reading them.
    mRepresentatives.assign(static_cast<size_t>(count), 0u);
}

oxSimplificationGeometry::~oxSimplificationGeometry() = default;

bool oxSimplificationGeometry::tablesMatchBuffer() const
{
    const oxVertexBuffer* vertices = getVertexBuffer();
    const size_t count = vertices ? size_t(vertices->GetVertexQuantity()) : 0;
    if (mParents.size() != count || mRepresentatives.size() != count)
        return false;
    // Record 0 is skipped because it is the unsimplified state and is never applied or undone. The
    // kept index is the smaller of the pair, so bounding the removed one covers both.
    for (size_t i = 1; i < mCollapseRecords.size(); ++i)
        if (mCollapseRecords[i].removedVertex >= count)
            return false;
    return true;
}

bool oxSimplificationGeometry::bufferHoldsLevels() const
{
    const oxVertexBuffer* vertices = getVertexBuffer();
    if (!vertices)
        return false;
    const oxAttributes& layout = vertices->GetAttributes();
    return layout.GetPositionChannels() >= 3 && layout.GetNormalChannels() >= 3;
}

void oxSimplificationGeometry::setSimplificationRatio(float ratio)
{
    if (mCollapseRecords.empty() || !tablesMatchBuffer() || !bufferHoldsLevels())
        return;
    oxVertexBuffer& buffer = *getVertexBuffer();
    const int64_t last = int64_t(mCollapseRecords.size()) - 1;
    // A level beyond the last record is clamped, so that ratioAt stays within the records.
    const int64_t current = std::min<int64_t>(int64_t(mCurrentLevel), last);
    auto ratioAt = [&](int64_t i) { return mCollapseRecords[size_t(i)].triangleRatio; };
    int64_t target = current;
    // Both branches rely on ratios that never increase and reach the same level from either side.
    // With ratios 1, 0.8, 0.8, 0.5 and a request of 0.8, starting at level 3 walks down past both
    // 0.8 entries and stops at level 0, giving 1; starting at level 0 walks up and also stops at
    // 1.
    if (ratioAt(current) <= ratio) {
        // Down while records still qualify: the first that does not ends it.
        int64_t i = current;
        while (i >= 0 && ratioAt(i) <= ratio)
            --i;
        target = i + 1;
        if (i < 0)
            target = 0;
    } else {
        int64_t i = current;
        while (i < last && ratio < ratioAt(i))
            ++i;
        target = i;
    }
    // Replayed in recorded order, since a later merge may move or remove a vertex that an earlier
    // one kept.
    for (int64_t i = current + 1; i <= target; ++i) {
        const tCollapseRecord& r = mCollapseRecords[size_t(i)];
        mParents[r.removedVertex] = uint32_t(r.keptVertex);
        buffer.Position3(int(r.keptVertex)) = r.mergedPosition;
        buffer.Position3(int(r.removedVertex)) = r.mergedPosition;
        buffer.Normal3(int(r.keptVertex)) = r.mergedNormal;
        buffer.Normal3(int(r.removedVertex)) = r.mergedNormal;
    }
    // Undone newest first: each record restores the values from just before its own merge, which
    // are right only once all later merges are gone.
    for (int64_t i = current; i > target; --i) {
        const tCollapseRecord& r = mCollapseRecords[size_t(i)];
        mParents[r.removedVertex] = uint32_t(r.removedVertex);
        buffer.Position3(int(r.keptVertex)) = r.keptPosition;
        buffer.Position3(int(r.removedVertex)) = r.removedPosition;
        buffer.Normal3(int(r.keptVertex)) = r.keptNormal;
        buffer.Normal3(int(r.removedVertex)) = r.removedNormal;
    }
    for (size_t j = 0; j < mParents.size(); ++j) {
        // A parent always has a smaller index: its entry is already final.
        mRepresentatives[j] = mParents[j] == j ? uint32_t(j) : mRepresentatives[mParents[j]];
        // Records touch only their own two vertices, so one merged earlier would keep an outdated
        // position. If 5 went into 3 and then 3 into 1, the second record leaves 5 behind; here 5
        // resolves through 3 to 1 and copies its position and normal.
        if (mRepresentatives[j] != j) {
            buffer.Position3(int(j)) = buffer.Position3(int(mRepresentatives[j]));
            buffer.Normal3(int(j)) = buffer.Normal3(int(mRepresentatives[j]));
        }
    }
    mCurrentLevel = uint64_t(target);
    // The buffer was changed in place, so data the renderer holds for it no longer matches.
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer())
        (void)renderer->deleteGPUData(&buffer);
}

oxPointer<oxGeometry> oxSimplificationGeometry::generateSimplifiedGeometry()
{
    const oxVertexBuffer* vertices = getVertexBuffer();
    const oxIndexBuffer* indices = getIndexBuffer();
    if (!vertices || !indices || !tablesMatchBuffer())
        return oxPointer<oxGeometry>();
    const size_t count = mParents.size();
    std::vector<uint32_t> newIndex(count, 0u);
    uint32_t surviving = 0;
    for (size_t i = 0; i < count; ++i) {
        // Survivors are numbered densely in index order. Parents 0, 1, 1, 3 give vertices 0, 1 and
        // 3 the new indices 0, 1 and 2, while vertex 2 is represented by 1.
        if (mParents[i] == i) {
            mRepresentatives[i] = uint32_t(i);
            newIndex[i] = surviving++;
        } else {
            mRepresentatives[i] = mRepresentatives[mParents[i]];
        }
    }
    auto* compact = new oxVertexBuffer(vertices->GetAttributes(), int(surviving));
    for (size_t i = 0; i < count; ++i)
        if (mParents[i] == i)
            (void)oxMeshUtils::CopyVertexData(vertices, compact, int(i), int(newIndex[i]));
    const int triangles = GetTriangleQuantity();
    std::vector<int> kept;
    kept.reserve(size_t(triangles) * 3);
    for (int t = 0; t < triangles; ++t) {
        int v[3];
        if (!GetTriangle(t, v[0], v[1], v[2]))
            continue;
        // An index outside the tables would read past mRepresentatives, so such a triangle is left
        // out.
        bool inside = true;
        for (int k : v)
            inside = inside && k >= 0 && size_t(k) < count;
        if (!inside)
            continue;
        const uint32_t a = mRepresentatives[size_t(v[0])], b = mRepresentatives[size_t(v[1])],
                       c = mRepresentatives[size_t(v[2])];
        // Two corners with one representative mean the triangle has collapsed. In the example
        // above, (1, 2, 3) is dropped and (0, 2, 3) becomes (0, 1, 2).
        if (a == b || b == c || a == c)
            continue;
        kept.insert(kept.end(), {int(newIndex[a]), int(newIndex[b]), int(newIndex[c])});
    }
    auto* compactIndices = new oxIndexBuffer(int(kept.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < kept.size(); ++i)
        (*compactIndices)[int(i)] = kept[i];
    return oxPointer<oxGeometry>(new oxGeometry(compact, compactIndices, false, -2));
}

bool oxSimplificationGeometry::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxGeometry::Equals(other);
}

bool oxSimplificationGeometry::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxSimplificationGeometry;
    else if (!target->IsDerived(TYPE))
        return false;
    // The base class goes first because the table check below looks at the buffers the clone ends
    // up with.
    if (!oxGeometry::Clone(target))
        return false;
    auto* clone = static_cast<oxSimplificationGeometry*>(target);
    clone->mCollapseRecords = mCollapseRecords;
    clone->mParents = mParents;
    clone->mRepresentatives = mRepresentatives;
    clone->mCurrentLevel = mCurrentLevel;
    clone->mLoadedVertexCount = mLoadedVertexCount;
    // Tables that do not describe the clone's buffers (a clone that shares
    // none, or whose buffers another vertex count) are not kept: no level
    // change or compaction may read them.
    if (!clone->tablesMatchBuffer()) {
        clone->mCollapseRecords.clear();
        const oxVertexBuffer* vertices = clone->getVertexBuffer();
        const size_t count = vertices ? size_t(vertices->GetVertexQuantity()) : 0;
        clone->mParents.resize(count);
        std::iota(clone->mParents.begin(), clone->mParents.end(), 0u);
        clone->mRepresentatives.assign(count, 0u);
        clone->mCurrentLevel = 0;
    }
    return true;
}

} // namespace ox
