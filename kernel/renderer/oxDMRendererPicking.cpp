/*
 * Turns a pick request into a list of hits handed to a listener. A region with an extent is
 * answered at once by rectanglePick, and a point pick on the software engine goes to softwarePick.
 * Other point picks are armed by beginPick and answered later by endPick, when the picking pass is
 * no longer enabled. The waiting request lives in mPickListener, mPickUserData and mPickPending,
 * so one is held at a time.
 */
#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/application/tPickedItem.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/passes/oxGLRasterPickingPass.h"
#include "kernel/selection/RectangleSelection.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxScene.h"

#include "platform/wm4/Wm4Vector2.h"

#include <iostream>
#include <utility>

namespace kyd {

void oxDMRenderer::requestPicking(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& extent,
                                  KydPickingListener* listener, KydPickingBasicUserData* userData)
{
    // Ownership of both raw pointers is taken first, so that each way out either hands them on or
    // frees them. The caller must not delete them.
    std::unique_ptr<KydPickingListener> ownedListener(listener);
    std::unique_ptr<KydPickingBasicUserData> ownedUserData(userData);
    // Both axes must be exactly zero: an extent of (0, 2) is already a rectangle.
    const bool pointPick = extent.X() == 0.0f && extent.Y() == 0.0f;
    if (ownedUserData)
        ownedUserData->pointPick = pointPick;
    if (!pointPick) {
        rectanglePick(centre, extent, std::move(ownedListener), std::move(ownedUserData));
        return;
    }
    if (mEngineType == SoftwareEngine) {
        softwarePick(centre, std::move(ownedListener), std::move(ownedUserData));
        return;
    }
    // Only the last point pick of a frame is answered: the one before it
    // goes unanswered rather than late with a stale result.
    mPickListener = std::move(ownedListener);
    mPickUserData = std::move(ownedUserData);
    if (!beginPick(centre, extent)) {
        // Nothing would ever answer: a requester waiting on its listener
        // must hear that nothing was hit.
        mPickPending = false;
        answerPick({}, std::move(mPickListener), std::move(mPickUserData));
    }
}

bool oxDMRenderer::beginPick(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& extent)
{
    // Checked before anything is armed, so a refusal leaves the pass, the scene and mPickPending
    // as they were.
    if (mEngineType != DeferredEngine || !mEngine || !mPickingPass) {
        std::cerr << "ERROR: picking not supported for this engine type." << std::endl;
        return false;
    }
    mPickingPass->setPickRegion(centre, extent);
    if (ox::oxScene* scene = mEngine->getScene())
        scene->setDirty(0x200, false, false);
    mPickPending = true;
    return true;
}

// Returns true only when this call answered a pick. While the pass is still enabled the request
// stays pending, so the call can be repeated.
bool oxDMRenderer::endPick()
{
    if (!mPickPending || !mPickListener)
        return false;
    if (!mPickingPass || mPickingPass->isEnabled())
        return false;
    // The flag is cleared and both owners are moved out before the listener runs. A listener that
    // requests another pick from its callback therefore does not have the new request wiped when
    // this one ends.
    mPickPending = false;
    const bool exact = mPickUserData && mPickUserData->exactInstance;
    std::vector<KydPickingResult> results;
    for (const tPickedItem& hit : mPickingPass->getHits()) {
        KydPickingResult result;
        result.instanceId = pickedInstance(hit.geometry, exact);
        result.position = hit.point;
        result.normal = hit.normal;
        // A zero normal has no direction and is passed on unchanged.
        if (result.normal.Length() > 0.0f)
            result.normal.Normalize();
        results.push_back(result);
    }
    answerPick(results, std::move(mPickListener), std::move(mPickUserData));
    return true;
}

oxDMInstanceId oxDMRenderer::pickedInstance(ox::oxSpatial* node, bool exact) const
{
    oxDMInstanceId id;
    if (!node)
        return id;
    // A hit on a clip face is reported as a hit on its source, since the map ties the face to that
    // geometry.
    if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(node))
        if (ox::oxGeometry* source = findSrcGeometryFromClipFaces(geometry))
            node = source;
    if (oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr) {
        // An unresolved node reports instance 0, as a hit on no instance.
        if (!manager->getInstanceId(node, id, exact))
            id = oxDMInstanceId();
        return id;
    }
    // Without a manager the static lookup answers, and exact has no effect.
    return oxDMManager::getInstanceId(node);
}

void oxDMRenderer::answerPick(const std::vector<KydPickingResult>& results,
                              std::unique_ptr<KydPickingListener> listener,
                              std::unique_ptr<KydPickingBasicUserData> userData)
{
    // The user data is only lent to the listener: it is destroyed before this method returns, so
    // the pointer must not be kept.
    if (listener)
        listener->onPickingResult(results, userData.get());
    // The listener goes first: it may still refer to its data while it dies.
    listener.reset();
    userData.reset();
}

void oxDMRenderer::rectanglePick(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& extent,
                                 std::unique_ptr<KydPickingListener> listener,
                                 std::unique_ptr<KydPickingBasicUserData> userData)
{
    const ox::oxCameraNode* cameraNode = mEngine ? mEngine->getCameraNode() : nullptr;
    const ox::oxCamera* camera = cameraNode ? cameraNode->getCamera() : nullptr;
    std::vector<ox::oxRenderableSpatial*> candidates;
    candidates.reserve(mAnalyzer.getVisibleSet().size());
    // Candidates come from the analyser's visible set, so an item outside that set cannot be
    // selected.
    for (ox::oxSpatial* spatial : mAnalyzer.getVisibleSet())
        if (auto* renderable = ox::oxStaticCast<ox::oxRenderableSpatial>(spatial))
            candidates.push_back(renderable);
    std::vector<ox::oxGeometry*> nodes;
    // The extent is a half size: centre (100, 50) with extent (20, 10) gives the corners (80, 40)
    // and (120, 60).
    RectangleSelection::DoSelect(camera, candidates, centre - extent, centre + extent, nodes, this, mCutPlaneManager);
    const bool exact = userData && userData->exactInstance;
    std::vector<KydPickingResult> results;
    results.reserve(nodes.size());
    for (ox::oxGeometry* node : nodes) {
        // Only the instance is filled in; position and normal keep the defaults of
        // KydPickingResult.
        KydPickingResult result;
        result.instanceId = pickedInstance(node, exact);
        results.push_back(result);
    }
    answerPick(results, std::move(listener), std::move(userData));
}

} // namespace kyd
