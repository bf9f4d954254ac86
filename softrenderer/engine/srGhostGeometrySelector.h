#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

namespace ox {
class oxGeometry;
} // namespace ox

namespace sr {

// Tells a scene-hierarchy updater which geometry is drawn as ghost.
class OX_SOFTWARERENDERER_API srGhostGeometrySelector {
public:
    virtual ~srGhostGeometrySelector() = default;
    virtual bool isGhost(const ox::oxGeometry* geometry) const = 0;

protected:
    srGhostGeometrySelector() = default;
    srGhostGeometrySelector(const srGhostGeometrySelector&) = default;
    srGhostGeometrySelector& operator=(const srGhostGeometrySelector&) = default;
};

} // namespace sr
