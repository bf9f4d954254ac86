/*
 * Keeps a set of points with a position and optionally a normal each, plus two colours and a width
 * for the whole set. The count constructor builds both buffers ready for use, and addPoint and
 * addNormal then overwrite single entries. Both find the byte offset of their attribute and pass
 * it to storeChannel, which does the range check, the write and the dropping of the GPU copy. Save
 * and Load handle the colours and width as one block of seven floats after the base data.
 */
#include "scenegraph/geometry/oxPoint.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cstring>

namespace ox {

OX_IMPLEMENT_RTTI(oxPoint, "oxCore.oxPoint", oxBaseGeometry)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxPoint)

oxPoint::oxPoint() = default;

oxPoint::oxPoint(oxVertexBuffer* vertices, oxIndexBuffer* indices)
{
    setVertexBuffer(vertices);
    setIndexBuffer(indices);
}

// A count of 0 or less leaves the object without buffers, and later addPoint and addNormal calls
// then do nothing.
oxPoint::oxPoint(int count)
{
    if (count <= 0)
        return;
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    // New buffers are zero-filled: the normals start at (0, 0, 0).
    auto* vertices = new oxVertexBuffer(layout, count);
    vertices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    auto* indices = new oxIndexBuffer(count, oxIndexBuffer::IBT_32);
    indices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    // Points are drawn in storage order: a count of 3 gives the indices 0, 1, 2.
    for (int i = 0; i < count; ++i)
        indices->getData()[i] = i;
    setVertexBuffer(vertices);
    setIndexBuffer(indices);
}

oxPoint::~oxPoint() = default;

// Writes three floats at a byte offset inside vertex i. The caller must have checked that the
// attribute exists, since only a negative offset is refused here.
void oxPoint::storeChannel(uint32_t i, int offset, const Wm4::Vector3<float>& v)
{
    oxVertexBuffer* vertices = getVertexBuffer();
    if (!vertices || !vertices->getDataByte() || offset < 0 || i >= uint32_t(vertices->GetVertexQuantity()))
        return;
    // With a stride of 24 and a normal offset of 12, the normal of point 2 starts at byte 2 * 24 +
    // 12 = 60.
    char* at = vertices->getDataByte() + size_t(i) * size_t(vertices->GetVertexSizeByte()) + size_t(offset);
    std::memcpy(at, static_cast<const float*>(v), 3 * sizeof(float));
    // This runs on each stored value, so setting both position and normal of a point asks for the
    // drop twice.
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer())
        renderer->deleteGPUData(vertices);
}

void oxPoint::addPoint(uint32_t i, const Wm4::Vector3<float>& p)
{
    const oxVertexBuffer* vertices = getVertexBuffer();
    if (vertices && vertices->GetAttributes().HasPosition())
        storeChannel(i, vertices->GetAttributes().GetPositionOffsetByte(), p);
}

// A caller's buffer may lack normals; the call then leaves it and its GPU copy untouched.
void oxPoint::addNormal(uint32_t i, const Wm4::Vector3<float>& n)
{
    const oxVertexBuffer* vertices = getVertexBuffer();
    if (vertices && vertices->GetAttributes().HasNormal())
        storeChannel(i, vertices->GetAttributes().GetNormalOffsetByte(), n);
}

uint32_t oxPoint::setDirtyDown(bool all)
{
    orFlags(all ? SF_WORLD_BOUND : (SF_WORLD_DATA | SF_GEOMETRY));
    return getDirtinessFlags();
}

void oxPoint::Load(oxBaseStream& stream, oxLink* link)
{
    oxBaseGeometry::Load(stream, link);
    // These starting values equal the member defaults: white for both colours and a width of 4.
    // The order is visible colour, hidden colour, width, and must stay the same as in Save.
    float values[7] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 4.0f};
    stream.Read(7, values);
    mVisibleColor = Wm4::ColorRGB(values[0], values[1], values[2]);
    mHiddenColor = Wm4::ColorRGB(values[3], values[4], values[5]);
    mWidth = values[6];
}

void oxPoint::Link(oxBaseStream& stream, oxLink* link)
{
    oxBaseGeometry::Link(stream, link);
}

bool oxPoint::Register(oxBaseStream& stream) const
{
    return oxBaseGeometry::Register(stream);
}

void oxPoint::Save(oxBaseStream& stream) const
{
    oxBaseGeometry::Save(stream);
    const float values[7] = {mVisibleColor.R(),
                             mVisibleColor.G(),
                             mVisibleColor.B(),
                             mHiddenColor.R(),
                             mHiddenColor.G(),
                             mHiddenColor.B(),
                             mWidth};
    stream.Write(7, values);
}

// Seven 4-byte floats make 28 bytes, the block that Save writes after the base data.
int64_t oxPoint::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxBaseGeometry::GetDiskUsed(stream) + 28;
}

bool oxPoint::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxBaseGeometry::Equals(other))
        return false;
    const auto* point = static_cast<const oxPoint*>(other);
    return mVisibleColor == point->mVisibleColor && mHiddenColor == point->mHiddenColor && mWidth == point->mWidth;
}

// A null target fails here, unlike in oxLine::Clone, so the caller must pass an existing oxPoint
// to copy into.
bool oxPoint::Clone(oxRttiInterface*& target) const
{
    if (!target || !target->IsDerived(TYPE))
        return false;
    if (!oxBaseGeometry::Clone(target))
        return false;
    auto* point = static_cast<oxPoint*>(target);
    point->mVisibleColor = mVisibleColor;
    point->mHiddenColor = mHiddenColor;
    point->mWidth = mWidth;
    return true;
}

} // namespace ox
