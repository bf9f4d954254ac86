#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

namespace kyd {

void oxDMRenderer::clearClipFaces()
{
    mClipFaceMap.clear();
    mClipFaces->removeAllChildren();
    mClipFaces->setDirty(9, true, false);
}

ox::oxGeometry* oxDMRenderer::findSrcGeometryFromClipFaces(ox::oxGeometry* face) const
{
    const auto found = mClipFaceMap.find(face);
    return found == mClipFaceMap.end() ? nullptr : found->second.first;
}

void oxDMRenderer::SetMaterialForSpatial(ox::oxGeometry* geometry, ox::oxMaterialState* material,
                                         ox::oxTextureState* texture)
{
    if (!geometry)
        return;
    geometry->setMaterialState(material, false);
    geometry->setTextureState(texture, false);
    geometry->setDirty(0x1200, false, false);
}

} // namespace kyd
