/*
 * Sets one flag in the renderer metadata of a visited node; acceptObject and onObject share a
 * lookup that yields null for a null node or one without metadata.
 */
#include "kernel/selection/SetRendererMetadataVisitor.h"

#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/nodes/oxSpatial.h"

namespace kyd {

namespace {

RendererMetaData* rendererMetadata(ox::oxSpatial* spatial)
{
    return spatial ? ox::oxStaticCast<RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId))
                   : nullptr;
}

} // namespace

bool SetRendererMetadataVisitor::acceptObject(ox::oxSpatial* spatial)
{
    return rendererMetadata(spatial) != nullptr;
}

void SetRendererMetadataVisitor::onObject(ox::oxSpatial* spatial)
{
    RendererMetaData* metadata = rendererMetadata(spatial);
    if (!metadata)
        return;
    // mMask holds a single enumerator and not a combination of bits: Ghosted is 0, so a bit test
    // could not detect it.
    switch (mMask) {
    case Ghosted:
        metadata->setGhosted(mValue);
        break;
    case Selected:
        metadata->setSelected(mValue);
        break;
    case XRay:
        metadata->setXRay(mValue);
        break;
    }
}

} // namespace kyd
