#include "contouring/lines/LineSegmentSet.h"

#include "contouring/lines/detail/LineGeometry.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ctr {

namespace impl {

ox::oxVertexBuffer* newPositionBuffer(int count)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    auto* buffer = new ox::oxVertexBuffer(layout, count);
    buffer->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    return buffer;
}

ox::oxIndexBuffer* newIndexBuffer(int count)
{
    auto* buffer = new ox::oxIndexBuffer(count, ox::oxIndexBuffer::IBT_32);
    buffer->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    return buffer;
}

LineSegmentSet* newSetLike(const LineSegmentSet& source, ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices)
{
    auto* set = new LineSegmentSet;
    set->setVertexBuffer(vertices);
    set->setIndexBuffer(indices);
    set->editLocalTransform(true) = source.getLocalTransform();
    set->editWorldTransform(true) = source.getWorldTransform();
    set->setColor(source.getColor());
    set->setWidth(source.getWidth());
    return set;
}

} // namespace impl

LineSegmentSet::LineSegmentSet() : ox::oxLine(0, 0, false) {}

LineSegmentSet::~LineSegmentSet() = default;

uint32_t LineSegmentSet::getSegmentQuantity() const
{
    const ox::oxIndexBuffer* indices = getIndexBuffer();
    return indices ? uint32_t(indices->GetIndexQuantity()) / 2 : 0;
}

bool LineSegmentSet::Clone(ox::oxRttiInterface*& target) const
{
    if (!target)
        target = new LineSegmentSet;
    auto* set = dynamic_cast<LineSegmentSet*>(target);
    if (!set)
        return false;
    if (!ox::oxLine::Clone(target))
        return false;
    set->mStraightLineFlags.reset();
    if (set != this) {
        set->mOcclusionIntervals = mOcclusionIntervals;
        set->mClipData = mClipData;
    }
    return true;
}

} // namespace ctr
