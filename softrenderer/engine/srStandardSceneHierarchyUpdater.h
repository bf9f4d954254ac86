#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/srSceneHierarchyUpdaterInterface.h"

#include <memory>

namespace ox {
class oxCamera;
class oxLODPolicy;
class oxSpatial;
} // namespace ox

namespace sr {

class srGhostGeometrySelector;

// The library's own updater: walks the scene from its root, takes the shown
// triangle geometry with normals (one child of each level-of-detail node),
// keeps a triangle hierarchy per source model for as long as the model is
// drawn, and writes the main and ghost hierarchies with one instance per
// geometry. Instances are kept across updates, found again by the hash of
// their placement, and the hierarchies over them are built again only when
// the set of instances changed. Geometry whose buffers are not in memory is
// only listed in the visible set, for the resource controller to load.
class OX_SOFTWARERENDERER_API srStandardSceneHierarchyUpdater : public srSceneHierarchyUpdaterInterface {
public:
    srStandardSceneHierarchyUpdater();
    virtual ~srStandardSceneHierarchyUpdater();
    srStandardSceneHierarchyUpdater(const srStandardSceneHierarchyUpdater&) = delete;
    srStandardSceneHierarchyUpdater& operator=(const srStandardSceneHierarchyUpdater&) = delete;

    // Not owned.
    void setLODPolicy(ox::oxLODPolicy* policy);
    void setCamera(const ox::oxCamera* camera);
    void setGhostGeometrySelector(srGhostGeometrySelector* selector);
    // Holds a reference on the scene.
    void setCurrentScene(ox::oxSpatial* scene);
    ox::oxSpatial* getCurrentScene() const;

    bool shouldUpdate() override { return false; }
    bool updateSceneHierarchy(srSceneHierarchy& main, srSceneHierarchy* ghost,
                              std::vector<ox::oxRenderableSpatial*>* visibleSet) override;
    ox::oxObject* getObjectFromId(unsigned id) const override;
    const std::vector<uint8_t>* getHighlightedIds() const override;
    // The ids to report as highlighted, as getHighlightedIds gives them; the
    // caller marks the scene so that the average is drawn again.
    void setHighlightedIds(std::vector<uint8_t> ids);

    // How many times the hierarchies over the instances were built.
    unsigned getNoInstanceHierarchyBuilds() const;

private:
    struct State;
    std::unique_ptr<State> mState;
    unsigned mInstanceHierarchyBuilds = 0;
};

} // namespace sr
