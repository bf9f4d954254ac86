/*
 * Fits the box to a vertex buffer by checking that its positions can be read in place, then
 * passing their address, stride and count to computeFromPoints.
 */
#include "scenegraph/bounds/oxBoundingVolume.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox {

const char* oxBoundingVolume::residentPositions(const oxVertexBuffer* buffer, int& stride)
{
    if (!buffer || !buffer->isCPUResident() || !buffer->getDataByte())
        return nullptr;
    const oxAttributes& attributes = buffer->GetAttributes();
    const int offset = attributes.GetPositionOffsetByte();
    stride = attributes.GetChannelQuantityByte();
    if (attributes.GetPositionChannels() < 3 || offset < 0 || stride <= 0)
        return nullptr;
    const int64_t count = buffer->GetVertexQuantity();
    // The last vertex needs its position, not a full stride: 10 vertices at stride 32 and offset 0
    // need 9 * 32 + 12 = 300 bytes. The 64-bit sum cannot wrap for large counts.
    if (count > 0 &&
        (count - 1) * int64_t(stride) + offset + int64_t(3 * sizeof(float)) > int64_t(buffer->GetChannelQuantityByte()))
        return nullptr;
    return buffer->getDataByte() + offset;
}

void oxBoundingVolume::computeFromData(const oxVertexBuffer* buffer)
{
    computeFromDataBox(buffer);
}

void oxBoundingVolume::computeFromDataBox(const oxVertexBuffer* buffer)
{
    // No vertices means an empty box, whereas unreadable positions keep the old one.
    if (buffer && buffer->GetVertexQuantity() <= 0) {
        makeEmptyBox();
        return;
    }
    int stride = 0;
    const char* first = residentPositions(buffer, stride);
    if (!first)
        return;
    computeFromPoints(buffer->GetVertexQuantity(), first, stride);
}

} // namespace ox
