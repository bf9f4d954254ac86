/*
 * Keeps an instance count as metadata that is streamed with the scene. Load, Save and GetDiskUsed
 * apply the same version test, so the bytes read, written and reported stay in step. The
 * simplification reads the count through InstanceCount, which takes a spatial without a counter as
 * shown once.
 */
#include "simplification/core/oxInstanceCounterMetadata.h"

#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxInstanceCounterMetadata, "oxCore.oxInstanceCounterMetadata", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxInstanceCounterMetadata)

namespace {

// The first version that streams the count.
constexpr uint32_t kVersionWithCount = 0x6001E;

} // namespace

oxInstanceCounterMetadata::oxInstanceCounterMetadata(uint32_t instances)
    : oxMetadataInterface(MetadataTypeId), mNoInstances(instances)
{}

oxInstanceCounterMetadata::~oxInstanceCounterMetadata() = default;

void oxInstanceCounterMetadata::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    // Set before the version test, so that an older stream also replaces a count the object
    // already held.
    mNoInstances = 1;
    if (stream.IsVersionAtLeast(kVersionWithCount))
        stream.Read(mNoInstances);
}

void oxInstanceCounterMetadata::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    if (stream.IsVersionAtLeast(kVersionWithCount))
        stream.Write(mNoInstances);
}

int64_t oxInstanceCounterMetadata::GetDiskUsed(const oxBaseStream& stream) const
{
    // The 4 is the size of the count that Save writes; the two must change together.
    return oxMetadataInterface::GetDiskUsed(stream) + (stream.IsVersionAtLeast(kVersionWithCount) ? 4 : 0);
}

bool oxInstanceCounterMetadata::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    return static_cast<const oxInstanceCounterMetadata*>(other)->mNoInstances == mNoInstances &&
           oxMetadataInterface::Equals(other);
}

bool oxInstanceCounterMetadata::Clone(oxRttiInterface*& target) const
{
    // A null target is allocated here and handed out through the reference. An existing one must
    // be of this type, or the call returns false and leaves it untouched.
    if (!target)
        target = new oxInstanceCounterMetadata;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxInstanceCounterMetadata*>(target)->mNoInstances = mNoInstances;
    return oxMetadataInterface::Clone(target);
}

uint32_t oxInstanceCounterMetadata::InstanceCount(const oxSpatial* spatial)
{
    if (!spatial)
        return 1;
    // No reference is taken: object reference counts are not atomic, and the
    // scheduler's threads read this while another thread may count too.
    const auto* counter = dynamic_cast<const oxInstanceCounterMetadata*>(spatial->findMetadata(MetadataTypeId));
    // A stored 0 is returned as it is, and such a mesh then adds nothing to the scene-wide totals.
    return counter ? counter->getNoInstances() : 1;
}

} // namespace ox
