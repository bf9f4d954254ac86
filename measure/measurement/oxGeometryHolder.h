#pragma once

#include "measure/oxMeasureApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class oxAutoRotationSystem;
class oxIndexBuffer;
class oxMeasureCache;
class oxNode;
class oxTriMesh;
class oxVertexBuffer;

// One geometry of a holder: its buffers (three indices a triangle), the
// transformation from its own space to the space in which the worker merges
// the geometries, and a private copy of its automatic-rotation system.
struct OX_MEASURE_API oxMeasureGeometryContent {
    explicit oxMeasureGeometryContent(const oxAutoRotationSystem* system = nullptr);

    oxGenericTransformation<float> transformation;
    oxPointer<oxVertexBuffer> vertexBuffer;
    oxPointer<oxIndexBuffer> indexBuffer;
    std::shared_ptr<oxAutoRotationSystem> rotationSystem;
};

// A snapshot of the triangles of a node or a mesh that a measure worker reads
// on its own thread. Buffers whose data is not in memory are cloned with
// their stream source (copy mode), so that the worker can load the clones
// itself; a buffer that can be neither read nor reloaded empties the holder.
// Made by oxMeasureCache::CreateGeometryHolder and shared through
// std::shared_ptr; the buffers' counts are plain, so a holder is copied and
// destroyed on the GUI thread only.
class OX_MEASURE_API oxGeometryHolder {
public:
    oxGeometryHolder(const oxGeometryHolder&);
    oxGeometryHolder& operator=(const oxGeometryHolder&);
    ~oxGeometryHolder();

    const std::vector<oxMeasureGeometryContent>& getContents() const { return mContents; }
    const oxGenericTransformation<float>& getTransformation() const { return mTransformation; }
    std::uint32_t getIndexCount() const { return mIndexCount; }
    std::uint32_t getVertexCount() const { return mVertexCount; }
    bool isEmpty() const { return mContents.empty(); }
    std::size_t getGeometryCount() const { return mContents.size(); }

private:
    friend class oxMeasureCache;

    oxGeometryHolder(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                     const oxGenericTransformation<float>& T, bool copy, const oxAutoRotationSystem* system);
    oxGeometryHolder(const oxVertexBuffer* vertices, const oxIndexBuffer* indices, const Wm4::Matrix4<float>& M,
                     bool rowVectorLayout, bool copy, const oxAutoRotationSystem* system);
    oxGeometryHolder(const oxTriMesh* mesh, bool copy, const oxAutoRotationSystem* system);
    oxGeometryHolder(const oxNode* node, bool copy);

    bool addGeometry(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                     const oxGenericTransformation<float>& T, const oxAutoRotationSystem* system, bool& copy);
    bool recomputeGeometries();
    void clear();

    std::vector<oxMeasureGeometryContent> mContents;
    oxGenericTransformation<float> mTransformation;
    std::uint32_t mIndexCount = 0;
    std::uint32_t mVertexCount = 0;
};

} // namespace ox
