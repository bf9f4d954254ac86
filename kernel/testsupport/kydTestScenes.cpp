/*
 * Builds small scene graph pieces whose colours, flags and ids are fully known, so that a
 * rendering test can tell what it should see. Both builders attach their result to the given
 * parent and return a plain pointer for further changes. What addCube stores as metadata is what
 * rendererMetaData reads back.
 */
#include "kernel/testsupport/kydTestScenes.h"

#include "kernel/renderer/RendererMetaData.h"

#include "rendering/testsupport/oxTestSceneShapes.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <cmath>

namespace kyd::test {

ox::oxGeometry* addCube(ox::oxNode& parent, const Wm4::Vector3<float>& centre, float half, const Wm4::ColorRGB& colour,
                        uint32_t materialId, uint8_t state, uint32_t instanceId)
{
    ox::oxGeometry* cube = ox::test::makeCube(centre, half);
    ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
    material->setDiffuse(colour);
    material->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    material->setShininess(0.0f);
    material->setAlpha(1.0f);
    material->setMaterialId(materialId);
    cube->setMaterialState(material.get(), true);
    auto* metadata = new RendererMetaData;
    // Each flag is tested by its own bit, so they combine: state 5 is ghosted (1) and x-ray (4)
    // but not selected.
    metadata->setGhosted((state & CubeGhosted) != 0);
    metadata->setSelected((state & CubeSelected) != 0);
    metadata->setXRay((state & CubeXRay) != 0);
    metadata->setInstanceId(oxDMInstanceId(instanceId));
    cube->setMetadata(metadata);
    parent.attachChild(cube);
    return cube;
}

RendererMetaData* rendererMetaData(const ox::oxSpatial* node)
{
    // The static cast rests on the lookup by type id, which is what ties the found metadata to
    // this class.
    return node ? ox::oxStaticCast<RendererMetaData>(node->findMetadata(RendererMetaData::MetadataTypeId)) : nullptr;
}

ox::oxCutPlane* addCutPlane(ox::oxCutPlaneManager& manager, ox::oxNode& parent, const Wm4::Vector3<float>& point,
                            const Wm4::Vector3<float>& cutSide)
{
    ox::oxCutPlane* plane = manager.createCutplane();
    if (!plane)
        return nullptr;
    // The plane's normal is its local X axis.
    Wm4::Vector3<float> x = cutSide;
    x.Normalize();
    // y comes from a cross product with a helper axis, which vanishes when the two are parallel. Z
    // is the helper unless x nearly lies along it: a cutSide of (0, 0, 2) gives x = (0, 0, 1), so
    // Y is used and y becomes (1, 0, 0). cutSide must not be zero, as x would then have no
    // direction.
    Wm4::Vector3<float> y =
        std::abs(x.Z()) < 0.9f ? Wm4::Vector3<float>(0, 0, 1).Cross(x) : Wm4::Vector3<float>(0, 1, 0).Cross(x);
    // The helper is rarely at a right angle to x, which leaves the product shorter than 1. Once y
    // has unit length, z needs no normalising.
    y.Normalize();
    const Wm4::Vector3<float> z = x.Cross(y);
    ox::oxGenericTransformation<float>& local = plane->editLocalTransform(true);
    // The last argument makes x, y and z the columns of the matrix, so the local X axis lands on
    // x, the cut side.
    local.SetRotate(Wm4::Matrix3<float>(x, y, z, true));
    local.SetTranslate(point);
    parent.attachChild(plane);
    return plane;
}

} // namespace kyd::test
