/*
 * Allocates cut-plane ids as single bits of mUsedIds and keeps a parallel table, mGroups, indexed
 * by the bit's position. Creating, removing and grouping planes edit these two directly. When the
 * scene is flagged, updateController rebuilds both from the planes found in the tree, then
 * rewrites the geometries' exclusion masks to match. The table, the group number stored in each
 * plane and the masks must change together, since all of them refer to the same ids.
 */
#include "scenegraph/nodes/oxCutPlaneManager.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <bit>
#include <functional>

namespace ox {

namespace {

// Guards the index computation: 0 would map to index 0 and touch another plane's entry, and a bit
// above 15 would index past the 16 entries of mGroups.
bool isOneBitId(uint32_t id)
{
    return id != 0 && id <= 0xffffu && std::has_single_bit(id);
}

// Calls edit on every geometry of the subtree, hidden and ignored ones too.
class GeometryMaskFunctor : public oxSceneGraphVisitor::Functor {
public:
    explicit GeometryMaskFunctor(std::function<uint16_t(uint16_t)> edit) : mEdit(std::move(edit)) {}
    void onObject(oxSpatial* spatial) override
    {
        if (oxGeometry* geometry = oxStaticCast<oxGeometry>(spatial))
            geometry->setExcludedCutPlaneFlags(mEdit(geometry->getExcludedCutPlaneFlags()));
    }

private:
    std::function<uint16_t(uint16_t)> mEdit;
};

// Applies edit once to each geometry's whole mask. A null root is accepted and does nothing.
void editMasks(oxSpatial* root, std::function<uint16_t(uint16_t)> edit)
{
    if (!root)
        return;
    GeometryMaskFunctor functor(std::move(edit));
    oxSceneGraphVisitor visitor(functor);
    visitor.apply(root);
}

} // namespace

oxCutPlaneManager::~oxCutPlaneManager()
{
    mUsedIds = 0;
}

// Reserves the id as well as finding it. With mUsedIds = 0b1011 it returns 0b0100 and leaves
// 0b1111.
uint16_t oxCutPlaneManager::getFreeCutPlaneId()
{
    for (int i = 0; i < kMaxPlanes; ++i) {
        const uint16_t id = uint16_t(1u << i);
        if (!(mUsedIds & id)) {
            mUsedIds |= id;
            return id;
        }
    }
    return oxCutPlane::kNoId;
}

oxCutPlane* oxCutPlaneManager::createCutplane()
{
    const uint16_t id = getFreeCutPlaneId();
    return id == oxCutPlane::kNoId ? nullptr : new oxCutPlane(id);
}

bool oxCutPlaneManager::canInstanciate(uint32_t count) const
{
    // With 14 ids in use, a count of 2 passes and 3 does not.
    return count != 0 && count <= uint32_t(kMaxPlanes - std::popcount(mUsedIds));
}

void oxCutPlaneManager::removeCutPlane(uint16_t id, oxScene* scene)
{
    // Without this check kNoId, which has all 16 bits set, would free every id and clear every
    // exclusion mask.
    if (!isOneBitId(id))
        return;
    mUsedIds = uint16_t(mUsedIds & ~id);
    // The next plane to take this id must not join the removed one's group.
    mGroups[size_t(oxCutPlane::ComputeBitIndexFromCutPlaneId(id))] = 0;
    editMasks(scene, [id](uint16_t mask) { return uint16_t(mask & ~id); });
}

// Takes the lowest number that no entry of mGroups holds: with entries 1, 1 and 3 in the table,
// the new group is 2. A plane already in another group moves to the new one. If no plane in the
// list has a usable id, the number is still returned but stays free, because a group exists only
// through its entries.
uint32_t oxCutPlaneManager::groupCutPlanes(const std::vector<oxPointer<oxCutPlane>>& planes)
{
    uint32_t group = 0;
    for (uint32_t g = 1; g <= kMaxGroups && group == 0; ++g) {
        bool taken = false;
        for (int32_t entry : mGroups)
            taken = taken || entry == int32_t(g);
        if (!taken)
            group = g;
    }
    // A ninth group would need a number the renderers have no region for.
    if (group == 0)
        return 0;
    for (const oxPointer<oxCutPlane>& plane : planes) {
        if (!plane || !isOneBitId(plane->getCutPlaneId()))
            continue;
        mGroups[size_t(oxCutPlane::ComputeBitIndexFromCutPlaneId(plane->getCutPlaneId()))] = int32_t(group);
        plane->setCutPlaneGroupId(uint16_t(group));
    }
    return group;
}

void oxCutPlaneManager::ungroupCutPlanes(const std::vector<oxPointer<oxCutPlane>>& planes)
{
    for (const oxPointer<oxCutPlane>& plane : planes) {
        if (!plane)
            continue;
        // A plane without a one-bit id has no table entry, but its own group number is still reset
        // below.
        if (isOneBitId(plane->getCutPlaneId()))
            mGroups[size_t(oxCutPlane::ComputeBitIndexFromCutPlaneId(plane->getCutPlaneId()))] = 0;
        plane->setCutPlaneGroupId(0);
    }
}

bool oxCutPlaneManager::isCutPlaneGrouped() const
{
    for (int32_t entry : mGroups)
        if (entry != 0)
            return true;
    return false;
}

// Does nothing unless the scene carries SF_CUT_PLANE. Planes are renumbered from bit 0 in the
// order the walk finds them, so planes with ids 2 and 4 become 1 and 2, and an exclusion mask of
// 0b110 becomes 0b011.
void oxCutPlaneManager::updateController(oxGenericRenderingContext* context)
{
    oxEngineInterface* engine = context ? context->mEngine : nullptr;
    oxScene* scene = engine ? engine->getScene() : nullptr;
    if (!scene || !(scene->getDirtinessFlags() & SF_CUT_PLANE))
        return;
    std::vector<oxCutPlane*> planes;
    oxMeshUtils::GetNodeFunctor<oxCutPlane> collect(planes, false, true);
    oxSceneGraphVisitor visitor(collect);
    visitor.apply(scene);

    // Old bit index -> new id, so that groups and exclusion masks keep
    // naming the same planes after the ids move.
    std::array<uint16_t, kMaxPlanes> moved{};
    // The new table is built apart because mGroups is still read by old index during the loop.
    std::array<int32_t, kMaxPlanes> groups{};
    // All ids are released first, so that getFreeCutPlaneId hands them out again from the lowest.
    mUsedIds = 0;
    for (oxCutPlane* plane : planes) {
        const uint16_t oldId = plane->getCutPlaneId();
        const uint16_t newId = getFreeCutPlaneId();
        plane->setCutPlaneId(newId);
        int32_t group = 0;
        if (isOneBitId(oldId)) {
            const size_t oldIndex = size_t(oxCutPlane::ComputeBitIndexFromCutPlaneId(oldId));
            // Two planes claiming one id: the first in the walk keeps its group.
            if (moved[oldIndex] == 0 && newId != oxCutPlane::kNoId) {
                moved[oldIndex] = newId;
                group = mGroups[oldIndex];
            }
        }
        // From the 17th plane on there is no id left: such a plane gets kNoId and group 0.
        if (newId != oxCutPlane::kNoId)
            groups[size_t(oxCutPlane::ComputeBitIndexFromCutPlaneId(newId))] = group;
        plane->setCutPlaneGroupId(uint16_t(group));
    }
    mGroups = groups;
    // Each mask is rebuilt from its old value in one pass, so an id that is both an old and a new
    // one is not translated twice. Bits whose old id no plane took over map to 0 and drop out.
    editMasks(scene, [&moved](uint16_t mask) {
        uint16_t out = 0;
        for (int i = 0; i < kMaxPlanes; ++i)
            if ((mask >> i) & 1u)
                out = uint16_t(out | moved[size_t(i)]);
        return out;
    });
}

} // namespace ox
