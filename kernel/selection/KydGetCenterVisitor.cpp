/*
 * Adds up the centres of visible geometries. The count stays 0 when none is met, so the caller
 * must test it before dividing.
 */
#include "kernel/selection/KydGetCenterVisitor.h"

#include "scenegraph/geometry/oxGeometry.h"

namespace kyd {

bool KydGetCenterVisitor::acceptObject(ox::oxSpatial* spatial)
{
    return !spatial || spatial->getCullingMode() != ox::oxSpatial::CULLING_HIDDEN;
}

void KydGetCenterVisitor::onObject(ox::oxSpatial* spatial)
{
    if (!spatial || !spatial->IsDerived(ox::oxGeometry::TYPE) ||
        spatial->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN)
        return;
    mSum += spatial->getWorldBound().getCenter();
    ++mCount;
}

} // namespace kyd
