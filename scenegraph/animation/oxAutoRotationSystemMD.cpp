/*
 * Keeps normal sums on the nodes of a tree, so that a group is summed from its children's stored
 * results without touching their triangles again. CheckAndInitMetadata walks down to the
 * geometries, pushes the triangles of those without a record, and on the way back up carries each
 * child's sums through that child's local transform into its parent. The other methods store,
 * compare and copy the sums next to the base class's part; Load, Save and GetDiskUsed have to
 * agree on the layout.
 */
#include "scenegraph/animation/oxAutoRotationSystemMD.h"

#include "scenegraph/bounds/detail/oxCPUDataLease.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxAutoRotationSystemMD, "ox.oxAutoRotationSystemMD", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxAutoRotationSystemMD)

void oxAutoRotationSystemMD::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    // A truncated record leaves the sums zero rather than half read.
    if (!stream.CheckRemaining(42, sizeof(float)))
        return;
    // Filled apart from mSystem and copied only after both reads succeeded, so a failure between
    // them cannot mix old and new sums.
    oxAutoRotationSystem loaded;
    stream.Read(36, loaded.mFourth);
    stream.Read(6, loaded.mSecond);
    if (!stream.HasReadFailed())
        mSystem = loaded;
}

void oxAutoRotationSystemMD::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    stream.Write(36, mSystem.mFourth);
    stream.Write(6, mSystem.mSecond);
}

int64_t oxAutoRotationSystemMD::GetDiskUsed(const oxBaseStream& stream) const
{
    // 36 + 6 = 42 floats of 4 bytes each.
    return oxMetadataInterface::GetDiskUsed(stream) + 168;
}

bool oxAutoRotationSystemMD::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    if (static_cast<const oxAutoRotationSystemMD*>(other)->mSystem != mSystem)
        return false;
    return oxMetadataInterface::Equals(other);
}

bool oxAutoRotationSystemMD::Clone(oxRttiInterface*& target) const
{
    // A target of another type is refused before anything is written to it.
    if (!target)
        target = new oxAutoRotationSystemMD();
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxAutoRotationSystemMD*>(target)->mSystem = mSystem;
    return oxMetadataInterface::Clone(target);
}

void oxAutoRotationSystemMD::CheckAndInitMetadata(oxSpatial* spatial)
{
    if (!spatial)
        return;
    if (auto* geometry = oxStaticCast<oxGeometry>(spatial)) {
        // Existing sums are taken as current: this walk does not notice that a geometry's
        // triangles changed after its record was made.
        if (oxStaticCast<oxAutoRotationSystemMD>(geometry->findMetadata(MetadataTypeId)))
            return;
        oxPointer<oxAutoRotationSystemMD> md = new oxAutoRotationSystemMD();
        detail::oxCPUDataLease vertices(geometry->getVertexBuffer());
        detail::oxCPUDataLease indices(geometry->getIndexBuffer());
        md->mSystem.pushTriangles(geometry->getVertexBuffer(), geometry->getIndexBuffer(), nullptr);
        geometry->setMetadata(md.get());
        return;
    }
    auto* node = oxStaticCast<oxNode>(spatial);
    if (!node)
        return;
    // Children go first, because the loop below reads the metadata this pass leaves on them.
    for (int i = 0; i < node->getNbChildren(); ++i)
        CheckAndInitMetadata(node->getChild(i));
    // Summed from zero on each call, so a moved or removed child leaves nothing of its old
    // contribution; a node without children gets zero sums.
    oxAutoRotationSystem system;
    for (int i = 0; i < node->getNbChildren(); ++i) {
        oxSpatial* child = node->getChild(i);
        if (!child)
            continue;
        if (auto* childMd = oxStaticCast<oxAutoRotationSystemMD>(child->findMetadata(MetadataTypeId)))
            system.addTransformedSystem(childMd->mSystem, child->getLocalTransform());
    }
    // Another kind of object under id 11 (from a damaged stream) is replaced.
    auto* md = oxStaticCast<oxAutoRotationSystemMD>(node->findMetadata(MetadataTypeId));
    if (md && md->mSystem == system)
        return;
    // Copies of a node share its data (one record for thousands of
    // placements) as long as their sums agree: the one whose sums changed
    // gets a record of its own instead of changing the others'.
    if (!md || md->GetReferences() > 1) {
        oxPointer<oxAutoRotationSystemMD> created = new oxAutoRotationSystemMD();
        created->mSystem = system;
        node->setMetadata(created.get());
        return;
    }
    md->mSystem = system;
}

} // namespace ox
