#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxLog.h"

#include <numeric>

namespace ox {

namespace {

// The records of a stream are untrusted: every index within the vertex
// count, each vertex removed once and never named again after, the kept
// vertex below the removed one, ratios in [0, 1] never increasing.
bool recordsAreConsistent(const std::vector<tCollapseRecord>& records, uint32_t vertexCount)
{
    std::vector<bool> removed(vertexCount, false);
    float previous = 1.0f;
    for (size_t i = 1; i < records.size(); ++i) {
        const tCollapseRecord& r = records[i];
        if (!(r.keptVertex < r.removedVertex && r.removedVertex < vertexCount))
            return false;
        if (removed[r.removedVertex] || removed[r.keptVertex])
            return false;
        removed[r.removedVertex] = true;
        if (!(r.triangleRatio >= 0.0f && r.triangleRatio <= previous))
            return false;
        previous = r.triangleRatio;
    }
    return true;
}

} // namespace

void oxSimplificationGeometry::Save(oxBaseStream& stream) const
{
    oxGeometry::Save(stream);
    const oxVertexBuffer* vertices = getVertexBuffer();
    stream.Write(uint32_t(vertices ? vertices->GetVertexQuantity() : 0));
    stream.Write(uint32_t(mCollapseRecords.size()));
    for (const tCollapseRecord& r : mCollapseRecords) {
        stream.Write(r.removedPosition);
        stream.Write(r.keptPosition);
        stream.Write(r.mergedPosition);
        stream.Write(r.removedNormal);
        stream.Write(r.keptNormal);
        stream.Write(r.mergedNormal);
        stream.Write(uint32_t(r.removedVertex));
        stream.Write(uint32_t(r.keptVertex));
        stream.Write(r.triangleRatio);
    }
}

int64_t oxSimplificationGeometry::GetDiskUsed(const oxBaseStream& stream) const
{
    // In 64 bits: a record past the stream's 2 GiB limit must show as such,
    // so that the save refuses it instead of writing a wrapped size.
    return oxGeometry::GetDiskUsed(stream) + 8 + kRecordBytes * int64_t(mCollapseRecords.size());
}

void oxSimplificationGeometry::Load(oxBaseStream& stream, oxLink* link)
{
    oxGeometry::Load(stream, link);
    mCurrentLevel = 0;
    mCollapseRecords.clear();
    uint32_t vertexCount = 0;
    uint32_t count = 0;
    stream.Read(vertexCount);
    stream.Read(count);
    if (stream.HasReadFailed() || !stream.CheckRemaining(int64_t(count), uint64_t(kRecordBytes)))
        return;
    mCollapseRecords.resize(count);
    for (tCollapseRecord& r : mCollapseRecords) {
        uint32_t removed = 0;
        uint32_t kept = 0;
        stream.Read(r.removedPosition);
        stream.Read(r.keptPosition);
        stream.Read(r.mergedPosition);
        stream.Read(r.removedNormal);
        stream.Read(r.keptNormal);
        stream.Read(r.mergedNormal);
        stream.Read(removed);
        stream.Read(kept);
        stream.Read(r.triangleRatio);
        r.removedVertex = removed;
        r.keptVertex = kept;
    }
    if (stream.HasReadFailed() || !recordsAreConsistent(mCollapseRecords, vertexCount)) {
        mCollapseRecords.clear();
        stream.reportDamagedRecord("inconsistent collapse records of a simplification geometry");
        return;
    }
    // The tables are sized at PostLink from the buffer the geometry links
    // to: a vertex count from the stream alone (up to 2^32) is a word of
    // the file, and a few hundred bytes could otherwise ask for gigabytes.
    mLoadedVertexCount = vertexCount;
    mParents.clear();
    mRepresentatives.clear();
}

void oxSimplificationGeometry::Link(oxBaseStream& stream, oxLink* link)
{
    oxGeometry::Link(stream, link);
}

bool oxSimplificationGeometry::Register(oxBaseStream& stream) const
{
    return oxGeometry::Register(stream);
}

bool oxSimplificationGeometry::PostLink()
{
    const bool linked = oxGeometry::PostLink();
    const oxVertexBuffer* linkedVertices = getVertexBuffer();
    const size_t linkedCount = linkedVertices ? size_t(linkedVertices->GetVertexQuantity()) : 0;
    mParents.resize(linkedCount);
    std::iota(mParents.begin(), mParents.end(), 0u);
    mRepresentatives.assign(linkedCount, 0u);
    if (mCollapseRecords.empty())
        return linked;
    if (linkedCount != mLoadedVertexCount || !tablesMatchBuffer()) {
        // Records of another vertex buffer would move vertices that do not
        // exist or do not belong to them: the geometry stays a plain one.
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "A simplification geometry's collapse records name " << mLoadedVertexCount
            << " vertices, its buffer holds another count: the records are dropped";
        mCollapseRecords.clear();
        return false;
    }
    if (!bufferHoldsLevels()) {
        // A level change writes a position and a normal per moved vertex:
        // into a layout without them it would write past each vertex.
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "A simplification geometry's vertex buffer has no three-channel positions and normals: "
               "its collapse records are dropped";
        mCollapseRecords.clear();
        return false;
    }
    return linked;
}

} // namespace ox
