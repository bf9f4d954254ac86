#include "scenegraph/animation/oxSkinningManager.h"
#include "scenegraph/animation/detail/oxManagerUpdateStats.h"
#include "scenegraph/animation/detail/oxSceneMembership.h"

#include "scenegraph/animation/oxSkinControllerBase.h"
#include "scenegraph/animation/oxSkinControllerVisitor.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {

namespace {

// A change of the tree's structure or of its controllers.
constexpr uint32_t kRebuildFlags = SF_WORLD_BOUND | SF_CONTROLLER;
// The bits a bone carries when it has moved: a geometry bone gets both, a
// plain node only the world data bit, and a skin on plain nodes must follow.
constexpr uint32_t kBoneMovedFlags = SF_WORLD_DATA | SF_GEOMETRY;

} // namespace

oxSkinningManager::oxSkinningManager(oxEngineInterface* engine) : mEngine(engine)
{}

oxSkinningManager::~oxSkinningManager() = default;

oxSkinControllerBase* oxSkinningManager::getSkin(int index) const
{
    return index >= 0 && index < int(mSkins.size()) ? mSkins[size_t(index)].controller.get() : nullptr;
}

void oxSkinningManager::clearController()
{
    mSkins.clear();
}

void oxSkinningManager::addSkin(oxSkinControllerBase* controller)
{
    if (!controller)
        return;
    Entry entry;
    entry.controller = controller;
    for (int b = 0; b < controller->GetBoneQuantity(); ++b)
        entry.bones.emplace_back(controller->GetBone(b));
    mSkins.push_back(std::move(entry));
}

void oxSkinningManager::updateSkinningObjects()
{
    clearController();
    if (!mEngine || !mEngine->getScene())
        return;
    oxSkinControllerVisitor functor(this);
    oxSceneGraphVisitor visitor(functor);
    visitor.preApply(mEngine->getScene());
}

bool oxSkinningManager::inScene(const oxSkinControllerBase& controller) const
{
    return detail::isInScene(mEngine ? mEngine->getScene() : nullptr, controller.GetObject());
}

void oxSkinningManager::updateController(oxGenericRenderingContext*)
{
    oxScene* scene = mEngine ? mEngine->getScene() : nullptr;
    if (!scene)
        return;
    // As for billboards: the root's own flags stay set until the frame is
    // drawn and the engine clears the bound bit of the accumulated ones before
    // the controllers run; both are read so that neither path misses a change.
    if ((scene->getDirtinessFlags() | scene->getUpdateFlags()) & kRebuildFlags)
        updateSkinningObjects();
    detail::oxManagerUpdateStats stats(mEngine->getStatCollector());
    for (size_t i = 0; i < mSkins.size();) {
        Entry& entry = mSkins[i];
        oxSkinControllerBase* controller = entry.controller.get();
        // Bones given since the list was built are not held here: such a skin
        // waits for the next rebuild.
        bool bonesHeld = int(entry.bones.size()) == controller->GetBoneQuantity();
        for (size_t b = 0; bonesHeld && b < entry.bones.size(); ++b)
            bonesHeld = entry.bones[b].get() == controller->GetBone(int(b));
        if (!bonesHeld) {
            ++i;
            continue;
        }
        for (const oxPointer<oxNode>& bone : entry.bones)
            if (bone && (bone->getDirtinessFlags() & kBoneMovedFlags))
                entry.needsUpdate = true;
        if (!entry.needsUpdate) {
            ++i;
            continue;
        }
        if (!inScene(*controller)) {
            mSkins.erase(mSkins.begin() + long(i));
            continue;
        }
        ++i;
        if (oxSpatial* skinned = oxStaticCast<oxSpatial>(controller->GetObject()))
            skinned->setDirtyUp(skinned->setDirtyDown(false));
        controller->Update(oxController::kForceUpdate);
        entry.needsUpdate = false;
        stats.add(controller->GetObject(), "Skin");
    }
    if (stats.enabled())
        mStats = stats.finish();
}

} // namespace ox
