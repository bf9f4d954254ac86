/*
 * Overwrites the material and texture state of each visited geometry with the two pointers given
 * at construction, then marks it dirty; objects the cast rejects are left alone.
 */
#include "kernel/materials/KydMaterialVisitor.h"

#include "scenegraph/geometry/oxGeometry.h"

namespace kyd {

KydMaterialVisitor::KydMaterialVisitor(ox::oxMaterialState* material, ox::oxTextureState* texture)
    : mMaterial(material), mTexture(texture)
{}

void KydMaterialVisitor::onObject(ox::oxSpatial* spatial)
{
    if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial)) {
        geometry->setMaterialState(mMaterial, false);
        geometry->setTextureState(mTexture, false);
        geometry->setDirty(0x1200, false, false);
    }
}

} // namespace kyd
