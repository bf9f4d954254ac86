/*
 * Queues mouse events and replays them once per frame on the gizmo nodes found below a root,
 * passing each to the rotate, translate or scale controller that matches the node's mode. A press
 * picks the current node, moves drag it, and the release ends the drag and returns to hovering.
 * The immediate answers to the mouse calls rest on the node list gathered by the last update, so
 * before the first update no press hits. Each update gathers nodes if needed, handles the queue,
 * places the gizmos and then notifies the listeners, in that order.
 */
#include "manipulation/drag/oxGizmoController.h"

#include "manipulation/drag/detail/oxListenerList.h"
#include "manipulation/drag/oxGizmoControllerRotate.h"
#include "manipulation/drag/oxGizmoControllerScale.h"
#include "manipulation/drag/oxGizmoControllerTranslate.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {

using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;

oxGizmoController::oxGizmoController()
    : mRotate(std::make_unique<oxGizmoControllerRotate>()),
      mTranslate(std::make_unique<oxGizmoControllerTranslate>()),
      mScale(std::make_unique<oxGizmoControllerScale>())
{}

oxGizmoController::~oxGizmoController() = default;

bool oxGizmoController::install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    // The three drag controllers get the listener as well, because they report the start and end
    // of a drag themselves. The result speaks only for this controller's own list, where null and
    // duplicates are refused.
    mTranslate->install3DManipulatorMotionListener(listener);
    mRotate->install3DManipulatorMotionListener(listener);
    mScale->install3DManipulatorMotionListener(listener);
    return detail::addOnce(mListeners, listener);
}

bool oxGizmoController::uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    mTranslate->uninstall3DManipulatorMotionListener(listener);
    mRotate->uninstall3DManipulatorMotionListener(listener);
    mScale->uninstall3DManipulatorMotionListener(listener);
    return detail::removeFrom(mListeners, listener);
}

// Takes the centre of the pixel and turns the rows over, since picking counts from the bottom. In
// a view 600 high, row 0 gives 599.5 / 600 and row 599 gives 0.5 / 600, so pixels inside the view
// stay strictly between 0 and 1. Callers must rule out a zero size first.
Vec2 oxGizmoController::getMousePos(int x, int y, int width, int height) const
{
    return Vec2((float(x) + 0.5f) / float(width), (float(height - y) - 0.5f) / float(height));
}

bool oxGizmoController::setMousePressed(const oxCamera* camera, int x, int y, int width, int height)
{
    // Queued even when no gizmo is hit: the replayed press still has to set mPressed, so that the
    // moves of a camera drag do not hover over handles.
    mEvents.push_back({x, y, PRESS});
    mPressHit = camera && width > 0 && height > 0 && hasGizmo(camera, getMousePos(x, y, width, height), width, height);
    return mPressHit;
}

bool oxGizmoController::setMouseReleased(int x, int y)
{
    mEvents.push_back({x, y, RELEASE});
    // The answer is read before the flag is cleared, so the release belongs to whoever took the
    // press.
    const bool hit = mPressHit;
    mPressHit = false;
    return hit;
}

bool oxGizmoController::setMousePos(int x, int y)
{
    mEvents.push_back({x, y, MOVE});
    return mPressHit;
}

void oxGizmoController::clearController()
{
    clearControllerEvents();
    mGizmoNodes.clear();
    // Forgetting the root forces the next update to gather again, even if its bound has not
    // changed.
    mGatheredRoot = nullptr;
    mCurrentNode = nullptr;
}

void oxGizmoController::clearControllerEvents()
{
    mEvents.clear();
    // With this cleared, the next move hovers afresh instead of continuing the drag.
    mPressed = false;
    mPressHit = false;
}

// Answers without touching highlights or picked axes, so the mouse calls can use it between
// frames. Scale gizmos are tested by the translate controller here, although their hover and drag
// go through the scale controller.
bool oxGizmoController::hasGizmo(const oxCamera* camera, const Vec2& p, int width, int height) const
{
    for (oxGizmoNode* node : mGizmoNodes) {
        if (!node)
            continue;
        switch (node->getMode()) {
        case oxGizmoNode::TRANSLATE:
        case oxGizmoNode::SCALE:
            if (mTranslate->isOver(node, camera, p, mPickTolerance, width, height))
                return true;
            break;
        case oxGizmoNode::ROTATE:
            if (mRotate->isOver(node, camera, p, mPickTolerance, width, height))
                return true;
            break;
        default: break;
        }
    }
    return false;
}

oxGizmoNode* oxGizmoController::updateHover(const oxCamera* camera, const Vec2& p, int width, int height)
{
    // The first node hit in gathering order wins, and the nodes after it are not asked. The hover
    // call also leaves the picked axis in the drag controller, which a following press relies on.
    for (oxGizmoNode* node : mGizmoNodes) {
        if (!node)
            continue;
        bool hit = false;
        switch (node->getMode()) {
        case oxGizmoNode::ROTATE: hit = mRotate->updateRotateHover(node, camera, p, mPickTolerance, width, height); break;
        case oxGizmoNode::TRANSLATE:
            hit = mTranslate->updateTranslateHover(node, camera, p, mPickTolerance, width, height);
            break;
        case oxGizmoNode::SCALE: hit = mScale->updateScaleHover(node, camera, p, mPickTolerance, width, height); break;
        default: break;
        }
        if (hit)
            return node;
    }
    return nullptr;
}

void oxGizmoController::handlePress(const oxCamera* camera, const Vec2& p, int width, int height)
{
    // Hovering again at the press position makes the picked axis match this very point, even if no
    // move came before it.
    mCurrentNode = updateHover(camera, p, width, height);
    if (mCurrentNode) {
        switch (mCurrentNode->getMode()) {
        case oxGizmoNode::TRANSLATE: mTranslate->setMousePressed(mCurrentNode, camera, p); break;
        case oxGizmoNode::ROTATE: mRotate->setMousePressed(mCurrentNode, camera, p, width, height); break;
        case oxGizmoNode::SCALE: mScale->setMouseScalePressed(mCurrentNode, camera, p); break;
        default: break;
        }
        // A press counts as a move for the listeners, even before anything has shifted.
        mMovedNodes.insert(mCurrentNode);
    }
    mPressed = true;
}

void oxGizmoController::handleMove(const oxCamera* camera, const Vec2& p, int width, int height)
{
    if (!mPressed) {
        mCurrentNode = updateHover(camera, p, width, height);
        return;
    }
    // The press missed every gizmo, so its moves are ignored until the release.
    if (!mCurrentNode)
        return;
    switch (mCurrentNode->getMode()) {
    case oxGizmoNode::ROTATE: mRotate->setMousePos(mCurrentNode, camera, p, width, height); break;
    case oxGizmoNode::SCALE: mScale->setMouseScalePos(mCurrentNode, camera, p); break;
    case oxGizmoNode::TRANSLATE: {
        // A custom frame follows the objects it translates.
        const Vec3 before = mCurrentNode->getCenterReferences();
        mTranslate->setMousePos(mCurrentNode, camera, p);
        const Vec3 after = mCurrentNode->getCenterReferences();
        // Adds only what this move changed: a centre going from x = 1 to x = 3 shifts the custom
        // frame by 2, wherever that frame was.
        mCustomTransformation.SetTranslate(mCustomTransformation.GetTranslate() + (after - before));
        break;
    }
    default: break;
    }
    // A set, so several moves within one frame notify the listeners once per node.
    mMovedNodes.insert(mCurrentNode);
}

void oxGizmoController::handleRelease(const oxCamera* camera, const Vec2& p, int width, int height)
{
    if (mCurrentNode) {
        switch (mCurrentNode->getMode()) {
        case oxGizmoNode::TRANSLATE: mTranslate->setMouseReleased(mCurrentNode, camera, p); break;
        case oxGizmoNode::ROTATE: mRotate->setMouseReleased(mCurrentNode, camera, p, width, height); break;
        case oxGizmoNode::SCALE: mScale->setMouseScaleReleased(mCurrentNode, camera, p); break;
        default: break;
        }
        mMovedNodes.insert(mCurrentNode);
    }
    mPressed = false;
    // The handle under the mouse is highlighted again.
    mCurrentNode = updateHover(camera, p, width, height);
}

void oxGizmoController::place(oxGizmoNode* node, const oxCamera* camera, int height)
{
    // mCurrentTransformation is shared by all gizmos and rewritten for each, so after an update it
    // holds the frame of the last one placed.
    mCurrentTransformation.SetTranslate(mUseCustomTranslate ? mCustomTransformation.GetTranslate()
                                                            : node->getCenterReferences());
    switch (mOrientationReference) {
    case LOCAL: {
        Wm4::Matrix3<float> rotation = Wm4::Matrix3<float>::IDENTITY;
        const std::vector<oxSpatial*>& objects = node->getReferenceObjects();
        // Only a single object with a parent gives a local rotation, that of the parent. Several
        // objects have no common one, so they get the world axes, as does an object without a
        // parent.
        if (objects.size() == 1 && objects[0] && objects[0]->getParent())
            oxGizmoNode::ExtractRotation(objects[0]->getParent()->getWorldTransform(), rotation);
        mCurrentTransformation.SetRotate(rotation);
        break;
    }
    case WORLD: mCurrentTransformation.SetRotate(Wm4::Matrix3<float>::IDENTITY); break;
    case VIEW:
        // The camera's right, up and view directions become the columns of the rotation.
        mCurrentTransformation.SetRotate(
            Wm4::Matrix3<float>(camera->GetRVector(), camera->GetUVector(), camera->GetDVector(), true));
        break;
    case CUSTOM:
    // Replaces the translation set above too, so here the gizmo sits at the custom position
    // whatever mUseCustomTranslate says.
    case CUSTOM_FEATURE: mCurrentTransformation = mCustomTransformation; break;
    default: break; // the rotation of the previous frame stays
    }
    node->calculateFrameFromObjectWorldTranform(mCurrentTransformation, camera, node->getExpectedPixelSize(), height);
    node->updateCameraFacing(camera);
}

void oxGizmoController::updateController(oxGenericRenderingContext* context)
{
    oxEngineInterface* engine = context ? context->mEngine : nullptr;
    if (!engine)
        return;
    oxSpatial* root = mRootNode ? static_cast<oxSpatial*>(mRootNode) : static_cast<oxSpatial*>(engine->getScene());
    if (!root)
        return;
    // Gathered again when a bound changed below the root, and also for a
    // root not gathered yet (a new root, or after clearController), whose
    // flags may be clean by then.
    if (root != mGatheredRoot || (root->getDirtinessFlags() & SF_WORLD_BOUND)) {
        mGizmoNodes.clear();
        oxMeshUtils::GetNodeFunctor<oxGizmoNode> collect(mGizmoNodes, false, true);
        oxSceneGraphVisitor(collect).apply(root);
        mGatheredRoot = root;
    }
    int width = 0, height = 0;
    engine->getViewport(width, height);
    const oxCamera* camera = engine->getCameraNode() ? engine->getCameraNode()->getCamera() : nullptr;
    // Without a camera or a viewport nothing can be picked or placed; the
    // queue waits for a frame that has them.
    if (!camera || width <= 0 || height <= 0)
        return;
    if (mEnabled) {
        // The queue is emptied before it is handled: an event that a listener adds during the
        // handling waits for the next frame instead of disturbing this loop. The explicit clear is
        // needed because a moved-from vector has no guaranteed content.
        const std::vector<MouseEvent> events = std::move(mEvents);
        mEvents.clear();
        for (const MouseEvent& event : events) {
            const Vec2 p = getMousePos(event.x, event.y, width, height);
            switch (event.kind) {
            case PRESS: handlePress(camera, p, width, height); break;
            case RELEASE: handleRelease(camera, p, width, height); break;
            case MOVE: handleMove(camera, p, width, height); break;
            }
        }
    }
    // Placed after the events, so that the gizmos follow the objects dragged in this same frame.
    for (oxGizmoNode* node : mGizmoNodes)
        if (node && node->getMode() != oxGizmoNode::NONE)
            place(node, camera, height);
    const std::set<oxGizmoNode*> moved = std::move(mMovedNodes);
    mMovedNodes.clear();
    // Iterating over a copy lets a listener install or uninstall during its call. One that is
    // uninstalled this way is still called for the rest of this round, so it must outlive it.
    const std::vector<ox3DManipulatorMotionListener*> listeners = mListeners;
    for (oxGizmoNode* node : moved)
        for (ox3DManipulatorMotionListener* listener : listeners)
            listener->on3DManipulatorMoved(node);
}

int oxGizmoController::getPickedAxeIndex(const oxGizmoNode* node) const
{
    if (!node)
        return -1;
    switch (node->getMode()) {
    case oxGizmoNode::TRANSLATE: return mTranslate->getPickedAxe();
    case oxGizmoNode::ROTATE: return mRotate->getPickedAxe();
    case oxGizmoNode::SCALE: return mScale->getPickedAxe();
    default: return -1;
    }
}

Wm4::ColorRGB oxGizmoController::getPickedAxeColor(const oxGizmoNode* node) const
{
    const int axis = getPickedAxeIndex(node);
    // The colour tables are indexed by axis, so a picked index outside 0..2 is kept away from them
    // and gives black.
    return axis >= 0 && axis <= 2 ? oxGizmoNode::csColors[axis] : Wm4::ColorRGB(0.0f, 0.0f, 0.0f);
}

Wm4::ColorRGB oxGizmoController::getPickedAxeHighlightColor(const oxGizmoNode* node) const
{
    const int axis = getPickedAxeIndex(node);
    return axis >= 0 && axis <= 2 ? oxGizmoNode::csColorsHighlight[axis] : Wm4::ColorRGB(0.0f, 0.0f, 0.0f);
}

Vec3 oxGizmoController::getPickedWorldAxe(const oxGizmoNode* node) const
{
    if (!node)
        return Vec3::ZERO;
    switch (node->getMode()) {
    case oxGizmoNode::TRANSLATE: return mTranslate->getPickedWorldAxe();
    case oxGizmoNode::ROTATE: return mRotate->getPickedWorldAxe();
    case oxGizmoNode::SCALE: return mScale->getPickedWorldAxe();
    default: return Vec3::ZERO;
    }
}

} // namespace ox
