#include "scenegraph/animation/oxBillBoardManager.h"
#include "scenegraph/animation/detail/oxManagerUpdateStats.h"
#include "scenegraph/animation/detail/oxSceneMembership.h"

#include "scenegraph/animation/oxBillBoardController.h"
#include "scenegraph/animation/oxBillBoardControllerVisitor.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {

namespace {

// A change of the tree's structure or of its controllers.
constexpr uint32_t kRebuildFlags = SF_WORLD_BOUND | SF_CONTROLLER;
// The bits a camera node receives when it moves.
constexpr uint32_t kCameraMovedFlags = SF_CAMERA_NODE | SF_CAMERA_NODE_ALL;

} // namespace

oxBillBoardManager::oxBillBoardManager(oxEngineInterface* engine) : mEngine(engine)
{}

oxBillBoardManager::~oxBillBoardManager() = default;

void oxBillBoardManager::clearController()
{
    mBillboards.clear();
    mCameraNodes.clear();
}

void oxBillBoardManager::addBillBoard(oxBillBoardController* controller)
{
    if (!controller)
        return;
    mBillboards.emplace_back(controller);
    mCameraNodes.emplace_back(controller->cameraNode());
}

void oxBillBoardManager::updateBillBoardObjects()
{
    clearController();
    if (!mEngine || !mEngine->getScene())
        return;
    oxBillBoardControllerVisitor functor(this);
    oxSceneGraphVisitor visitor(functor);
    visitor.preApply(mEngine->getScene());
}

bool oxBillBoardManager::inScene(const oxBillBoardController& controller) const
{
    return detail::isInScene(mEngine ? mEngine->getScene() : nullptr, controller.GetObject());
}

void oxBillBoardManager::updateController(oxGenericRenderingContext*)
{
    oxScene* scene = mEngine ? mEngine->getScene() : nullptr;
    if (!scene)
        return;
    // The root's own flags stay set until the frame is drawn; the engine
    // clears the bound bit of the accumulated ones before the controllers
    // run. Both are read, so that neither path misses a change.
    if ((scene->getDirtinessFlags() | scene->getUpdateFlags()) & kRebuildFlags)
        updateBillBoardObjects();

    detail::oxManagerUpdateStats stats(mEngine->getStatCollector());
    for (size_t i = 0; i < mBillboards.size();) {
        oxBillBoardController* controller = mBillboards[i].get();
        // A camera node given since the list was built is not held here:
        // such a billboard waits for the next rebuild.
        oxCameraNode* cameraNode = controller->cameraNode();
        if (!cameraNode || cameraNode != mCameraNodes[i].get() ||
            !(cameraNode->getDirtinessFlags() & kCameraMovedFlags)) {
            ++i;
            continue;
        }
        // Only in frames that turn billboards: a still camera costs one flag
        // test per billboard.
        if (!inScene(*controller)) {
            mBillboards.erase(mBillboards.begin() + long(i));
            mCameraNodes.erase(mCameraNodes.begin() + long(i));
            continue;
        }
        ++i;
        controller->Update(oxController::kForceUpdate);
        stats.add(controller->GetObject(), "BillBoard");
    }
    if (stats.enabled())
        mBillboardStats = stats.finish();
}

} // namespace ox
