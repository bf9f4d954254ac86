/*
 * Tests the runtime type of each visited object, so null and non-geometry pass unchanged.
 */
#include "kernel/model/KydClearMetadataVisitor.h"

#include "scenegraph/geometry/oxBaseGeometry.h"

namespace kyd {

void KydClearMetadataVisitor::onObject(ox::oxSpatial* spatial)
{
    if (spatial && spatial->IsDerived(ox::oxBaseGeometry::TYPE))
        spatial->clearAllMetadatas();
}

} // namespace kyd
