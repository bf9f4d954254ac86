/*
 * Normalises the material of the geometry that a scene-graph traversal hands over. The constructor
 * prepares one private reference material, which onObject both attaches to geometry without a
 * material and reads specular values from. The changes made to one geometry are gathered as bits
 * and reported in a single setDirty call at the end.
 */
#include "kernel/materials/KydCheckMaterialVisitor.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/states/oxMaterialState.h"

namespace kyd {

namespace {
constexpr uint32_t kMaterialChanged = 0x1000;
constexpr uint32_t kMaterialValuesChanged = 0x200;
} // namespace

KydCheckMaterialVisitor::KydCheckMaterialVisitor(const ox::oxMaterialState& reference)
{
    ox::oxRttiInterface* clone = nullptr;
    if (reference.Clone(clone))
        mMaterial = ox::oxStaticCast<ox::oxMaterialState>(clone);
    else
        delete clone;
    // Covers both a failed Clone and a cast that gave null, so onObject can use mMaterial without
    // testing it.
    if (!mMaterial)
        mMaterial = new ox::oxMaterialState;
}

KydCheckMaterialVisitor::~KydCheckMaterialVisitor() = default;

void KydCheckMaterialVisitor::onObject(ox::oxSpatial* spatial)
{
    auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial);
    // Objects the cast rejects are left untouched.
    if (!geometry)
        return;
    uint32_t flags = 0;
    ox::oxMaterialState* material = geometry->editMaterialState(false);
    if (!material) {
        material = mMaterial.get();
        geometry->setMaterialState(material, false);
        geometry->setResourcesUpToDate(false);
        flags = kMaterialChanged;
    }
    if (material->getAlpha() < 1.0f) {
        material->setAlpha(1.0f);
        mTransparencyRemoved = true;
        flags |= kMaterialValuesChanged;
    }
    if (material->getSpecularLevel() > 0.0f && material->getShininess() > 0.0f) {
        material->setSpecularLevel(mMaterial->getSpecularLevel());
        material->setShininess(mMaterial->getShininess());
        material->setSpecular(mMaterial->getSpecular());
        flags |= kMaterialValuesChanged;
    } else if (material->getSpecularLevel() <= 0.0f || material->getShininess() <= 0.0f) {
        // One value at zero or below is enough to switch the highlight off: level 0.5 with
        // shininess 0 ends as level 0, shininess 0 and black.
        material->setSpecularLevel(0.0f);
        material->setShininess(0.0f);
        material->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
        // Kept with the material-change bit of a geometry that just got the
        // reference material: the renderer must learn of both.
        flags |= kMaterialValuesChanged;
    }
    if (flags != 0)
        geometry->setDirty(flags, false, false);
}

} // namespace kyd
