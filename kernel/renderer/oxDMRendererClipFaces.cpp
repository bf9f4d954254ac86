/*
 * Keeps a map from each clip face to its source geometry and an index count, with the faces hung
 * under one node. A face enters through addClipFace, takes its source's culling mode, material and
 * metadata at each update, and is resolved back to that source when it is picked.
 */
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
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

void oxDMRenderer::addClipFace(ox::oxGeometry* face, ox::oxGeometry* source)
{
    // A face already in the map is left alone, so its first source stays and it is not attached
    // twice.
    if (!face || !source || mClipFaceMap.count(face))
        return;
    const ox::oxIndexBuffer* indices = face->getIndexBuffer();
    mClipFaceMap.emplace(face, std::make_pair(source, indices ? uint32_t(indices->GetIndexQuantity()) : 0u));
    mClipFaces->attachChild(face);
}

void oxDMRenderer::updateClipFacesMaterialsAndVisibility()
{
    if (mClipFaceMap.empty())
        return;
    for (const auto& [face, entry] : mClipFaceMap) {
        ox::oxGeometry* source = entry.first;
        face->setCullingMode(source->getCullingMode());
        // When the source yields no material, the face keeps the one it has.
        if (ox::oxMaterialState* material = source->editMaterialState(false))
            face->setMaterialState(material, false);
        // Picks, selection and display rules read the face as its source.
        source->copyMdPtrToSpatial(face, true);
    }
    mClipFaces->setDirty(9, true, false);
}

ox::oxGeometry* oxDMRenderer::findSrcGeometryFromClipFaces(ox::oxGeometry* face) const
{
    // Null means the geometry is no clip face; pickedInstance then keeps the node it was given.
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
