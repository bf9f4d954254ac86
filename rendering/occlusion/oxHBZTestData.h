#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxHBZ_AABB;
class oxLightNode;
class oxVertexBuffer;

// The items one client hands to the occlusion test: static boxes, light
// spheres and boxes that may move, numbered in that order, each carried to
// the GPU as one point of its list's vertex buffer (2 position floats: the
// texel's clip x and row centre; set 0 and set 1 of 3 floats: the box corners,
// or a light's position and its range three times). Item k owns the results
// texel (k mod width, k div width). Boxes are the client's; light nodes are
// held by reference.
class OX_RENDERING_API oxHBZTestData {
public:
    static constexpr int kFloatsPerVertex = 8;

    explicit oxHBZTestData(uint32_t width);
    ~oxHBZTestData();
    oxHBZTestData(const oxHBZTestData&) = delete;
    oxHBZTestData& operator=(const oxHBZTestData&) = delete;

    const std::vector<oxHBZ_AABB*>& getStaticBoxes() const { return mStaticBoxes; }
    const std::vector<oxHBZ_AABB*>& getDynamicBoxes() const { return mDynamicBoxes; }
    const std::vector<oxPointer<oxLightNode>>& getAllLightNodes() const { return mLightNodes; }
    // With markChanged the list's vertices are all written at the next update.
    std::vector<oxHBZ_AABB*>& editStaticBoxes(bool markChanged);
    std::vector<oxHBZ_AABB*>& editDynamicBoxes(bool markChanged);
    std::vector<oxPointer<oxLightNode>>& editAllLightNodes(bool markChanged);

    const oxPointer<oxVertexBuffer>& getStaticItemListVBO() const { return mStaticBuffer; }
    const oxPointer<oxVertexBuffer>& getDynamicItemListVBO() const { return mDynamicBuffer; }
    const oxPointer<oxVertexBuffer>& getStaticLightListVBO() const { return mLightBuffer; }
    const oxAttributes& getLayout() const { return mLayout; }

    uint32_t getMaxTotalItems() const;
    // The result rows the items need.
    uint32_t getTheoriticalHeight() const;
    uint32_t getResultWidth() const { return mWidth; }
    // Answers the discard request and clears it.
    bool discardResults();

    // Brings the buffers in line with the lists: a list whose count changed
    // gets a new buffer (and raises the discard request); a changed or new
    // list has every vertex written; between rebuilds only the dynamic boxes
    // that moved are rewritten. A rewritten buffer's GPU copy is dropped.
    void updateVertexBuffer();

    // The texel position of item k: (clip x of the column centre, row + 0.5).
    static void TexelPosition(uint32_t item, uint32_t width, float& x, float& y);

private:
    void writeBox(oxVertexBuffer& buffer, int index, uint32_t item, const oxHBZ_AABB& box) const;
    static void dropGPUCopy(oxVertexBuffer& buffer);
    bool ensureBuffer(oxPointer<oxVertexBuffer>& buffer, std::size_t count);

    oxAttributes mLayout;
    oxPointer<oxVertexBuffer> mStaticBuffer;
    oxPointer<oxVertexBuffer> mDynamicBuffer;
    oxPointer<oxVertexBuffer> mLightBuffer;
    std::vector<oxHBZ_AABB*> mStaticBoxes;
    std::vector<oxHBZ_AABB*> mDynamicBoxes;
    std::vector<oxPointer<oxLightNode>> mLightNodes;
    uint32_t mWidth;
    bool mStaticChanged = false;
    bool mDynamicChanged = false;
    bool mLightsChanged = false;
    bool mDiscard = false;
    // Set by a rebuilt dynamic list or a new dynamic buffer: every vertex is
    // written once, moved or not, so that no box is tested at a stale place.
    bool mDynamicRewriteAll = false;
};

} // namespace ox
