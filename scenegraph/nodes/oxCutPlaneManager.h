#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox {

class oxCutPlane;
class oxScene;

// Engine controller that hands out the 16 cut-plane ids, renumbers the planes
// of the engine's scene whenever it carries SF_CUT_PLANE, and keeps up to
// eight groups of planes the renderers cut with as one region. Renumbering
// carries each plane's group and the geometries' exclusion bits along to its
// new id. Runs on the thread that edits, updates and draws the scene.
class OX_SCENEGRAPH_API oxCutPlaneManager : public oxGenericControllerInterface {
public:
    static constexpr int kMaxPlanes = 16;
    static constexpr uint32_t kMaxGroups = 8;

    oxCutPlaneManager() = default;
    oxCutPlaneManager(const oxCutPlaneManager&) = default;
    oxCutPlaneManager& operator=(const oxCutPlaneManager&) = default;
    ~oxCutPlaneManager() override;

    // A plane with the lowest free id and no reference yet; null when all 16
    // ids are taken.
    oxCutPlane* createCutplane();
    // False for 0.
    bool canInstanciate(uint32_t count) const;
    // Frees the id and its group entry and clears its bit from the exclusion
    // mask of every geometry of the scene (null: no walk). Anything but a
    // one-bit id is ignored.
    void removeCutPlane(uint16_t id, oxScene* scene);
    // Answers the group number (1 to 8), 0 when all eight are in use (nothing
    // changes then). Planes without an id are left out.
    uint32_t groupCutPlanes(const std::vector<oxPointer<oxCutPlane>>& planes);
    void ungroupCutPlanes(const std::vector<oxPointer<oxCutPlane>>& planes);
    bool isCutPlaneGrouped() const;

    uint16_t getUsedIds() const { return mUsedIds; }
    // The group number of the plane with id 1 << index.
    int32_t getGroupEntry(int index) const { return mGroups[size_t(index)]; }

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override { mUsedIds = 0; }

protected:
    uint16_t getFreeCutPlaneId();

private:
    uint16_t mUsedIds = 0;
    std::array<int32_t, kMaxPlanes> mGroups{};
};

} // namespace ox
