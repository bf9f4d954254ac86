/*
 * Keeps one node's render flags together with a process-wide revision counter that shows readers
 * when those flags or instance ids have moved on. The header's setters raise the counter through
 * noteStateChange, and a reader compares getStateRevision with the value it kept. The stream
 * overrides do nothing and report success, so a saved model carries none of this state.
 * MeshIdentity ties a cached note to the mesh it was taken for.
 */
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxLink.h"

#include <atomic>

namespace kyd {

namespace {
// The analysis workers write the states in parallel.
std::atomic<uint64_t> gStateRevision{1};
} // namespace

OX_IMPLEMENT_RTTI(RendererMetaData, "oxDMUKernel.RendererMetaData", ox::oxMetadataInterface)
OX_IMPLEMENT_FACTORY(RendererMetaData)

RendererMetaData::RendererMetaData() : ox::oxMetadataInterface(MetadataTypeId)
{}

RendererMetaData::~RendererMetaData() = default;

uint64_t RendererMetaData::getStateRevision()
{
    // Relaxed order is enough for the number itself; it does not make the flag writes of another
    // thread visible.
    return gStateRevision.load(std::memory_order_relaxed);
}

void RendererMetaData::noteStateChange()
{
    gStateRevision.fetch_add(1, std::memory_order_relaxed);
}

// The render state is rebuilt after every load: nothing of it is streamed.
void RendererMetaData::Load(ox::oxBaseStream&, ox::oxLink*)
{}

void RendererMetaData::Link(ox::oxBaseStream&, ox::oxLink*)
{}

bool RendererMetaData::PostLink()
{
    return true;
}

bool RendererMetaData::Register(ox::oxBaseStream&) const
{
    return true;
}

void RendererMetaData::Save(ox::oxBaseStream&) const
{}

int64_t RendererMetaData::GetDiskUsed(const ox::oxBaseStream&) const
{
    return 0;
}

bool RendererMetaData::Equals(const ox::oxRttiInterface* other) const
{
    // The null and type tests must come before the cast below. All three flag bits are compared,
    // x-ray included.
    if (!other || !other->IsDerived(TYPE) || !ox::oxMetadataInterface::Equals(other))
        return false;
    return static_cast<const RendererMetaData*>(other)->mFlags == mFlags;
}

bool RendererMetaData::Clone(ox::oxRttiInterface*& target) const
{
    if (!target)
        target = new RendererMetaData;
    else if (!target->IsDerived(TYPE))
        return false;
    // The flags are assigned directly below, past setFlag, so the change is noted here, even when
    // the values turn out equal.
    noteStateChange();
    static_cast<RendererMetaData*>(target)->mFlags = mFlags;
    return ox::oxMetadataInterface::Clone(target);
}

RendererMetaData::MeshIdentity RendererMetaData::MeshIdentity::Of(const ox::oxVertexBuffer& vertices,
                                                                  const ox::oxIndexBuffer& indices)
{
    return {indices.GetID(), vertices.GetID(), indices.GetIndexQuantity(), vertices.GetVertexQuantity()};
}

bool RendererMetaData::MeshIdentity::identifies(const ox::oxVertexBuffer& vertices,
                                                const ox::oxIndexBuffer& indices) const
{
    // Counts are compared besides ids: a note taken at 300 indices fails once the same buffer
    // holds 600. A default identity has counts of -1, which no real quantity equals.
    return indexId == indices.GetID() && vertexId == vertices.GetID() && indexCount == indices.GetIndexQuantity() &&
           vertexCount == vertices.GetVertexQuantity();
}

} // namespace kyd
