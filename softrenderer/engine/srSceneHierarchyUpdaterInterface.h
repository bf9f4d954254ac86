#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxObject;
class oxRenderableSpatial;
} // namespace ox

namespace sr {

class srSceneHierarchy;

// Fills the flattened scenes the rasteriser draws and maps the ids of the
// object-id plane back to scene objects.
class OX_SOFTWARERENDERER_API srSceneHierarchyUpdaterInterface {
public:
    // True when a rebuild is needed although the scene did not report a change.
    virtual bool shouldUpdate() = 0;
    // Fills main (and ghost when given); appends to visibleSet the geometries
    // whose buffers must be resident. False restarts the refinement of the frame.
    virtual bool updateSceneHierarchy(srSceneHierarchy& main, srSceneHierarchy* ghost,
                                      std::vector<ox::oxRenderableSpatial*>* visibleSet) = 0;
    // Null when no instance has the id (always for 0).
    virtual ox::oxObject* getObjectFromId(unsigned id) const = 0;
    // The ids of the last update drawn with the selection highlight, by id:
    // nonzero marks one, an id past the end is not. Null when none is.
    virtual const std::vector<uint8_t>* getHighlightedIds() const { return nullptr; }

protected:
    srSceneHierarchyUpdaterInterface() = default;
    srSceneHierarchyUpdaterInterface(const srSceneHierarchyUpdaterInterface&) = default;
    srSceneHierarchyUpdaterInterface& operator=(const srSceneHierarchyUpdaterInterface&) = default;
    ~srSceneHierarchyUpdaterInterface() = default;
};

} // namespace sr
