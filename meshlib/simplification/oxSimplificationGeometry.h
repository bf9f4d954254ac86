#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxProgressNotifierInterface;

// One collapse of a vertex pair: both vertices before and after, the kept
// (smaller) and removed index, and the share of the input triangles left.
struct tCollapseRecord {
    Wm4::Vector3<float> removedPosition = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    Wm4::Vector3<float> keptPosition = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    Wm4::Vector3<float> mergedPosition = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    Wm4::Vector3<float> removedNormal = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    Wm4::Vector3<float> keptNormal = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    Wm4::Vector3<float> mergedNormal = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    uint64_t removedVertex = 0;
    uint64_t keptVertex = 0;
    float triangleRatio = 1.0f;
};

// A geometry that carries a reversible sequence of vertex-pair collapses and
// shows any triangle ratio at once, in both directions, by moving vertices
// inside its own vertex buffer (merged vertices share position and normal,
// their triangles become degenerate; the index buffer never changes). The
// sequence travels with it in scene streams under the type name
// "oxCore.oxSimplificationGeometry", which the library's start registers.
class OX_MESHLIB_API oxSimplificationGeometry : public oxGeometry {
    OX_DECLARE_RTTI
public:
    // The buffers hold positions and three-channel normals, and triangles.
    oxSimplificationGeometry(oxVertexBuffer* vertices, oxIndexBuffer* indices, bool computeNormals,
                             int tangentChannel);
    ~oxSimplificationGeometry() override;

    // Builds the collapse sequence from the buffer's current positions
    // (meant for level 0); progress may be null. Close vertex pairs within
    // pairTolerance of the mesh's size are collapse candidates too.
    void initializeSimplification(float pairTolerance, oxProgressNotifierInterface* progress);
    // Moves to the first level whose ratio is at most `ratio` (1 or more:
    // level 0; below the last record's ratio: the last record).
    void setSimplificationRatio(float ratio);
    // A new compact geometry of the current level: no merged vertex, no
    // degenerate triangle. Null without vertex tables that match the buffers.
    oxPointer<oxGeometry> generateSimplifiedGeometry();

    const std::vector<tCollapseRecord>& getCollapseRecords() const { return mCollapseRecords; }
    uint32_t getCurrentLevel() const { return uint32_t(mCurrentLevel); }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // The collapse records are not compared.
    bool Equals(const oxRttiInterface* other) const override;
    // The clone carries the collapse sequence and the vertex tables too, so
    // that it can change level and be compacted like its source.
    bool Clone(oxRttiInterface*& target) const override;

    // Bytes of one record in a stream.
    static constexpr int64_t kRecordBytes = 84;

protected:
    oxSimplificationGeometry();

private:
    // The vertex tables and records describe this geometry's vertex buffer.
    bool tablesMatchBuffer() const;
    // The vertex buffer has the channels a level change writes: three
    // position and three normal channels.
    bool bufferHoldsLevels() const;

    std::vector<tCollapseRecord> mCollapseRecords;
    std::vector<uint32_t> mParents;
    std::vector<uint32_t> mRepresentatives;
    uint64_t mCurrentLevel = 0;
    // The vertex count a load read, checked against the linked buffer.
    uint32_t mLoadedVertexCount = 0;
};

} // namespace ox
