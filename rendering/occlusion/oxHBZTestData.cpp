/*
 * Keeps three item lists and one vertex buffer for each list in step. The edit methods only raise
 * flags and hand out the list; the writing waits for updateVertexBuffer, which first replaces
 * buffers of the wrong size and then goes through static boxes, lights and dynamic boxes with one
 * running item number. That number selects the results texel, so whoever reads the results must
 * walk the lists in the same order. A replaced buffer leaves a discard request that stands until
 * discardResults takes it.
 */
#include "rendering/occlusion/oxHBZTestData.h"

#include "rendering/occlusion/oxHBZ_AABB.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"

namespace ox {

// The channels add up to 2 + 3 + 3 = 8 floats, which must equal kFloatsPerVertex, the stride used
// for writing.
oxHBZTestData::oxHBZTestData(uint32_t width) : mWidth(width)
{
    mLayout.SetPositionChannels(2);
    mLayout.SetTCoordChannels(0, 3);
    mLayout.SetTCoordChannels(1, 3);
}

oxHBZTestData::~oxHBZTestData() = default;

std::vector<oxHBZ_AABB*>& oxHBZTestData::editStaticBoxes(bool markChanged)
{
    // Passing false never withdraws a mark that is still waiting for an update.
    mStaticChanged = mStaticChanged || markChanged;
    return mStaticBoxes;
}

std::vector<oxHBZ_AABB*>& oxHBZTestData::editDynamicBoxes(bool markChanged)
{
    if (markChanged) {
        mDynamicChanged = true;
        mDynamicRewriteAll = true;
    }
    return mDynamicBoxes;
}

std::vector<oxPointer<oxLightNode>>& oxHBZTestData::editAllLightNodes(bool markChanged)
{
    mLightsChanged = mLightsChanged || markChanged;
    return mLightNodes;
}

uint32_t oxHBZTestData::getMaxTotalItems() const
{
    return uint32_t(mStaticBoxes.size() + mDynamicBoxes.size() + mLightNodes.size());
}

uint32_t oxHBZTestData::getTheoriticalHeight() const
{
    // Gives at least one row, even for no items. With a width of 256, 255 items give 1 row and 256
    // give 2.
    return getMaxTotalItems() / mWidth + 1;
}

bool oxHBZTestData::discardResults()
{
    const bool discard = mDiscard;
    mDiscard = false;
    return discard;
}

void oxHBZTestData::TexelPosition(uint32_t item, uint32_t width, float& x, float& y)
{
    // The half puts the point on the texel's centre. For item 257 at width 256, column 1 gives x =
    // 1.5 * 2 / 256 - 1 = -0.98828125 and row 1 gives y = 1.5, which is still in rows, not in clip
    // space.
    x = (float(item % width) + 0.5f) * (2.0f / float(width)) - 1.0f;
    y = float(item / width) + 0.5f;
}

bool oxHBZTestData::ensureBuffer(oxPointer<oxVertexBuffer>& buffer, std::size_t count)
{
    if (count == 0 || (buffer && std::size_t(buffer->GetVertexQuantity()) == count))
        return false;
    buffer = new oxVertexBuffer(mLayout, int(count));
    mDiscard = true;
    return true;
}

// index counts within this buffer, item across all lists: after 5 static boxes and 2 lights,
// dynamic box 1 is item 8 but starts at float 8 of its own buffer. The buffer's data must not be
// null.
void oxHBZTestData::writeBox(oxVertexBuffer& buffer, int index, uint32_t item, const oxHBZ_AABB& box) const
{
    float* vertex = reinterpret_cast<float*>(buffer.getDataByte()) + std::size_t(index) * kFloatsPerVertex;
    TexelPosition(item, mWidth, vertex[0], vertex[1]);
    for (int c = 0; c < 3; ++c) {
        vertex[2 + c] = box.mMin[c];
        vertex[5 + c] = box.mMax[c];
    }
}

void oxHBZTestData::dropGPUCopy(oxVertexBuffer& buffer)
{
    // The CPU data has just been rewritten, so a GPU copy made earlier no longer matches it.
    // Without a renderer there is nothing to drop.
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer())
        renderer->deleteGPUData(&buffer);
}

void oxHBZTestData::updateVertexBuffer()
{
    // A new buffer has to be filled even if nobody marked the list as changed.
    if (ensureBuffer(mStaticBuffer, mStaticBoxes.size()))
        mStaticChanged = true;
    if (ensureBuffer(mDynamicBuffer, mDynamicBoxes.size())) {
        mDynamicChanged = true;
        mDynamicRewriteAll = true;
    }
    ensureBuffer(mLightBuffer, mLightNodes.size());

    uint32_t item = 0;
    if (mStaticChanged && mStaticBuffer && mStaticBuffer->getDataByte()) {
        for (std::size_t i = 0; i < mStaticBoxes.size(); ++i)
            writeBox(*mStaticBuffer, int(i), item++, *mStaticBoxes[i]);
        dropGPUCopy(*mStaticBuffer);
        mStaticChanged = false;
    } else {
        // Skipped items still count, or the lists that follow would be given texels belonging to
        // the static boxes.
        item += uint32_t(mStaticBoxes.size());
    }

    if (mLightsChanged && mLightBuffer && mLightBuffer->getDataByte()) {
        for (std::size_t i = 0; i < mLightNodes.size(); ++i) {
            float* vertex = reinterpret_cast<float*>(mLightBuffer->getDataByte()) + i * kFloatsPerVertex;
            TexelPosition(item++, mWidth, vertex[0], vertex[1]);
            // An entry without a light keeps its slot as a sphere of range 0 at the origin, so the
            // numbers after it do not shift.
            const oxLight* light = mLightNodes[i] ? mLightNodes[i]->GetLight() : nullptr;
            const Wm4::Vector3<float> position = light ? light->getPosition() : Wm4::Vector3<float>(0, 0, 0);
            const float range = light ? light->getFarAttenuationEnd() : 0.0f;
            for (int c = 0; c < 3; ++c) {
                vertex[2 + c] = position[c];
                vertex[5 + c] = range;
            }
        }
        dropGPUCopy(*mLightBuffer);
        mLightsChanged = false;
    } else {
        item += uint32_t(mLightNodes.size());
    }

    // mDynamicChanged stays set once raised, so later updates keep asking the boxes whether they
    // moved.
    if (mDynamicChanged && mDynamicBuffer && mDynamicBuffer->getDataByte() && !mDynamicBoxes.empty()) {
        bool written = false;
        // hasMoved must stay the first operand below: with the flag first, a full rewrite would
        // skip the call and write corners that were not refreshed.
        for (std::size_t i = 0; i < mDynamicBoxes.size(); ++i, ++item) {
            // hasMoved refreshes the corners; a rebuilt list is written
            // whole, so that an unmoved box leaves the zeros of a new buffer
            // (texel 0, a point box at the origin) behind.
            if (mDynamicBoxes[i]->hasMoved() || mDynamicRewriteAll) {
                writeBox(*mDynamicBuffer, int(i), item, *mDynamicBoxes[i]);
                written = true;
            }
        }
        mDynamicRewriteAll = false;
        // If no box moved, the GPU copy still matches and is kept.
        if (written)
            dropGPUCopy(*mDynamicBuffer);
    }
}

} // namespace ox
