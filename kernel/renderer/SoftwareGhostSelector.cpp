/*
 * Answers from the geometry's RendererMetaData alone; a null geometry, or one without that
 * metadata, is not a ghost.
 */
#include "kernel/renderer/SoftwareGhostSelector.h"

#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/geometry/oxGeometry.h"

bool SoftwareGhostSelector::isGhost(const ox::oxGeometry* geometry) const
{
    if (!geometry)
        return false;
    const auto* md =
        ox::oxStaticCast<const kyd::RendererMetaData>(geometry->findMetadata(kyd::RendererMetaData::MetadataTypeId));
    return md && md->isGhosted();
}
