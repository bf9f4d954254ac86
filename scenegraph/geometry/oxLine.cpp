/*
 * Draws coloured line geometry from a vertex and an index buffer held by the base class. The
 * constructors attach the caller's buffers or create position-only ones, which setVertexPosition
 * and setIndex then fill element by element. A stored position also drops the GPU copy of the
 * vertices, while a stored index changes the CPU array alone. Save appends colour and width after
 * the base data, and Load reads them back in that order; Clone also carries over the strip flag
 * and draw method.
 */
#include "scenegraph/geometry/oxLine.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cstring>

namespace ox {

OX_IMPLEMENT_RTTI(oxLine, "oxCore.oxLine", oxBaseGeometry)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxLine)

namespace {

oxVertexBuffer* newUncontrolledPositions(int count)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    auto* buffer = new oxVertexBuffer(layout, count);
    buffer->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    return buffer;
}

oxIndexBuffer* newUncontrolledIndices(int count)
{
    // setIndex accepts 32-bit indices only, so a narrower type here would make it ignore its
    // calls.
    auto* buffer = new oxIndexBuffer(count, oxIndexBuffer::IBT_32);
    buffer->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    return buffer;
}

} // namespace

oxLine::oxLine() = default;

oxLine::oxLine(oxVertexBuffer* vertices, oxIndexBuffer* indices, bool strip) : mStrip(strip)
{
    setVertexBuffer(vertices);
    setIndexBuffer(indices);
}

// A strip needs one index per vertex: a count of 5 gives five vertices, five indices and four
// segments.
oxLine::oxLine(uint32_t count) : oxLine(int(count), int(count), true)
{}

oxLine::oxLine(int vertexCount, int indexCount, bool strip) : mStrip(strip)
{
    if (vertexCount > 0)
        setVertexBuffer(newUncontrolledPositions(vertexCount));
    if (indexCount > 0)
        setIndexBuffer(newUncontrolledIndices(indexCount));
}

oxLine::~oxLine() = default;

void oxLine::setIndex(uint32_t i, uint32_t value)
{
    // The type test matters because elements are stored as 32-bit integers: index 3 sits at byte
    // 12, which in a 16-bit buffer would be element 6.
    oxIndexBuffer* indices = getIndexBuffer();
    // Callers index from their own counts; a stray index must not write past the array.
    if (!indices || !indices->getData() || i >= uint32_t(indices->GetIndexQuantity()) ||
        indices->GetIndexType() != oxIndexBuffer::IBT_32)
        return;
    indices->getData()[i] = int(value);
}

void oxLine::setVertexPosition(uint32_t i, const Wm4::Vector3<float>& p)
{
    oxVertexBuffer* vertices = getVertexBuffer();
    if (!vertices || !vertices->getDataByte() || i >= uint32_t(vertices->GetVertexQuantity()) ||
        !vertices->GetAttributes().HasPosition())
        return;
    // Attributes are interleaved, so the address is counted in bytes: with a stride of 24 and a
    // position offset of 0, vertex 2 starts at byte 48.
    char* at = vertices->getDataByte() + size_t(i) * size_t(vertices->GetVertexSizeByte()) +
               size_t(vertices->GetAttributes().GetPositionOffsetByte());
    std::memcpy(at, static_cast<const float*>(p), 3 * sizeof(float));
    // There may be no renderer; the new position is then kept in CPU memory only.
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer())
        renderer->deleteGPUData(vertices);
}

uint32_t oxLine::setDirtyDown(bool all)
{
    orFlags(all ? SF_WORLD_BOUND : (SF_WORLD_DATA | SF_GEOMETRY));
    return getDirtinessFlags();
}

void oxLine::Load(oxBaseStream& stream, oxLink* link)
{
    oxBaseGeometry::Load(stream, link);
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    stream.Read(4, color);
    mColor = Wm4::ColorRGBA(color);
    stream.Read(mWidth);
}

void oxLine::Link(oxBaseStream& stream, oxLink* link)
{
    oxBaseGeometry::Link(stream, link);
}

bool oxLine::Register(oxBaseStream& stream) const
{
    return oxBaseGeometry::Register(stream);
}

void oxLine::Save(oxBaseStream& stream) const
{
    oxBaseGeometry::Save(stream);
    const float color[4] = {mColor.R(), mColor.G(), mColor.B(), mColor.A()};
    stream.Write(4, color);
    stream.Write(mWidth);
}

// The 20 bytes are five 4-byte floats, four for the colour and one for the width. Change this
// together with Save and Load.
int64_t oxLine::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxBaseGeometry::GetDiskUsed(stream) + 20;
}

// The type test comes before the cast, which is valid only for a line. Colour and width, the two
// values Save adds, must match exactly.
bool oxLine::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxBaseGeometry::Equals(other))
        return false;
    const auto* line = static_cast<const oxLine*>(other);
    return mColor == line->mColor && mWidth == line->mWidth;
}

bool oxLine::Clone(oxRttiInterface*& target) const
{
    if (!target) {
        const oxVertexBuffer* vertices = getVertexBuffer();
        // Without a vertex buffer the count is 0, and the new line starts with no buffers at all.
        target = new oxLine(uint32_t(vertices ? vertices->GetVertexQuantity() : 0));
    } else if (!target->IsDerived(TYPE)) {
        return false;
    }
    if (!oxBaseGeometry::Clone(target))
        return false;
    auto* line = static_cast<oxLine*>(target);
    line->mColor = mColor;
    line->mWidth = mWidth;
    // The count constructor makes a strip, so a copy of separate segments depends on this
    // assignment to become non-strip again.
    line->mStrip = mStrip;
    line->mDrawMethod = mDrawMethod;
    return true;
}

} // namespace ox
