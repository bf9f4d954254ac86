/*
 * Steers one camera node per frame, either from the current couple or along a timed path. Without
 * a timed move, updateController first lets the mode move by itself, and feeds it the device's
 * deltas only when it does not. moveTo with a positive duration merely records a start and a
 * target frame; the following updates interpolate between them and write the result through
 * placeCamera, discarding input meanwhile. Each update ends by telling the movement listeners
 * either that the camera moved or that it stood still.
 */
#include "glview/camera/oxGenericCameraController.h"

#include "glview/camera/detail/oxShorterArcSlerp.h"
#include "glview/camera/oxCameraMovementListener.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "system/oxAssert.h"

#include <algorithm>
#include <sstream>

namespace ox {

namespace {

// Null and items already listed are ignored, so the loops that notify listeners need no null check
// and call each one once.
template <class T>
void appendOnce(std::vector<T*>& list, T* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// Keeps the order of the remaining items; an item that is not listed changes nothing.
template <class T>
void removeItem(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The parent's world transformation inverted; null without a parent.
bool parentInverse(const oxCameraNode* node, oxGenericTransformation<float>& inverse)
{
    const oxSpatial* parent = node->getParent();
    // On false the inverse stays unwritten, so a caller must test the result before using it.
    if (!parent)
        return false;
    parent->getWorldTransform().Inverse(inverse);
    return true;
}

} // namespace

bool oxGenericCameraController::MoveDelta::operator==(const MoveDelta& other) const
{
    for (size_t i = 0; i < mValues.size(); ++i) {
        if (!(mValues[i] == other.mValues[i]))
            return false;
    }
    return true;
}

std::string oxGenericCameraController::MoveDelta::toString() const
{
    std::ostringstream text;
    text << "[ ";
    for (float value : mValues)
        text << value << " ";
    text << "]";
    return text.str();
}

// Starts as the identity: output i takes input i with factor 1.
oxGenericCameraController::Translator::Translator()
{
    for (int i = 0; i < 6; ++i) {
        mSource[i] = i;
        mFactor[i] = 1;
    }
}

oxGenericCameraController::MoveDelta oxGenericCameraController::Translator::translate(MoveDelta delta) const
{
    // Outputs 6 to 11 stay zero, since the result starts cleared and only six are mapped. With
    // mSource[0] = 2 and mFactor[0] = -1, an input 2 of 0.5 gives an output 0 of -0.5. Each source
    // must lie in [0, 12), as the index is not checked.
    MoveDelta result;
    for (int i = 0; i < 6; ++i)
        result[i] = float(mFactor[i]) * delta[mSource[i]];
    return result;
}

oxGenericCameraController::oxGenericCameraController() = default;

oxGenericCameraController::~oxGenericCameraController() = default;

bool oxGenericCameraController::registerCouple(const std::string& name, CameraDevice* device, CameraMode* mode,
                                               const Translator& translator)
{
    OX_ASSERT(device);
    // Tested before the assignment below, which would otherwise overwrite the couple already held
    // under that name.
    if (mCouples.count(name))
        return false;
    mCouples[name] = Couple{device, mode, translator};
    // A registered device stays silent until setCurrentCouple selects its couple.
    device->setEnabled(false);
    return true;
}

bool oxGenericCameraController::unregisterCouple(const std::string& name)
{
    auto found = mCouples.find(name);
    if (found == mCouples.end())
        return false;
    // The current couple points into the map entry, so the pointer has to be dropped before the
    // entry is erased.
    if (name == mCurrentCoupleName) {
        mCurrentCouple = nullptr;
        mCurrentCoupleName.clear();
    }
    mCouples.erase(found);
    return true;
}

bool oxGenericCameraController::setCurrentCouple(const std::string& name)
{
    // The old couple goes off before the new one goes on; naming the current couple again
    // therefore switches it off and on.
    if (mCurrentCouple) {
        if (mCurrentCouple->device)
            mCurrentCouple->device->setEnabled(false);
        if (mCurrentCouple->mode)
            mCurrentCouple->mode->setEnabled(false);
    }
    auto found = mCouples.find(name);
    if (found == mCouples.end()) {
        mCurrentCouple = nullptr;
        return false;
    }
    // The address stays valid while other couples come and go, because a std::map does not move
    // its elements.
    mCurrentCouple = &found->second;
    if (mCurrentCouple->device)
        mCurrentCouple->device->setEnabled(true);
    if (mCurrentCouple->mode) {
        mCurrentCouple->mode->setEnabled(true);
        // A mode that was not current has missed earlier setCameraNode calls, so it gets the node
        // on selection.
        mCurrentCouple->mode->setCameraNode(mCameraNode);
    }
    mCurrentCoupleName = name;
    return true;
}

oxGenericCameraController::CameraDevice* oxGenericCameraController::getCurrentDevice() const
{
    return mCurrentCouple ? mCurrentCouple->device : nullptr;
}

oxGenericCameraController::CameraMode* oxGenericCameraController::getCurrentMode() const
{
    return mCurrentCouple ? mCurrentCouple->mode : nullptr;
}

void oxGenericCameraController::setCameraNode(oxCameraNode* node)
{
    mCameraNode = node;
    if (mCurrentCouple && mCurrentCouple->mode)
        mCurrentCouple->mode->setCameraNode(node);
}

void oxGenericCameraController::installListener(Listener* listener)
{
    appendOnce(mListeners, listener);
}

void oxGenericCameraController::removeListener(Listener* listener)
{
    removeItem(mListeners, listener);
}

void oxGenericCameraController::installMovementListener(oxCameraMovementListener* listener)
{
    appendOnce(mMovementListeners, listener);
}

void oxGenericCameraController::removeMovementListener(oxCameraMovementListener* listener)
{
    removeItem(mMovementListeners, listener);
}

void oxGenericCameraController::sendMoveInfo()
{
    for (oxCameraMovementListener* listener : mMovementListeners)
        listener->moved();
}

// Runs in every frame without movement; passing false leaves it to the listener to wait for its
// quiet interval.
void oxGenericCameraController::sendStopInfo()
{
    for (oxCameraMovementListener* listener : mMovementListeners)
        listener->stopped(false);
}

// Clears the devices of all couples, not just the current one, so that no old input is left for a
// later switch.
void oxGenericCameraController::clearController()
{
    for (auto& [name, couple] : mCouples) {
        if (couple.device)
            couple.device->clearDeltas();
    }
}

void oxGenericCameraController::placeCamera(const oxCoreCameraFrame& frame)
{
    if (!mCameraNode)
        return;
    // The position is written without an update; the axes that follow request it, so one update
    // covers the whole pose.
    setCameraLocation(mCameraNode, frame.mPosition, false, false);
    Wm4::Vector3<float> direction, up, right;
    frame.getCamVectors(direction, up, right);
    setCameraAxes(mCameraNode, direction, up, right, false, true);
}

void oxGenericCameraController::updateController(oxGenericRenderingContext* context)
{
    // Without a context no time passes: a timed move stays where it is, yet is still placed and
    // reported as movement.
    const int elapsed = context ? int(context->mElapsedTime) : 0;
    if (mMovingToFrame) {
        // Input is dropped while a timed move plays.
        if (mCurrentCouple && mCurrentCouple->device)
            mCurrentCouple->device->clearDeltas();
        mElapsedMs += elapsed;
        oxCoreCameraFrame step;
        // With a duration of 400 ms, 100 ms elapsed give t = 0.25. From 400 ms on the target frame
        // itself is used, so t stays below 1 and the camera ends exactly on the target however
        // late the last frame comes.
        if (mElapsedMs < mDurationMs) {
            const float t = float(mElapsedMs) / float(mDurationMs);
            step = mLinearInterpolation ? computeInterpolation(mStartFrame, mTargetFrame, t)
                                        : computeNonLinearInterpolation(mStartFrame, mTargetFrame, t);
        } else {
            step = mTargetFrame;
            // Cleared before the listeners run, so that a move started by one of them through
            // moveTo stays armed.
            mMovingToFrame = false;
            // A copy: a listener may install or remove listeners.
            const std::vector<Listener*> listeners = mListeners;
            for (Listener* listener : listeners)
                listener->onMoveToFinished();
        }
        placeCamera(step);
        sendMoveInfo();
        return;
    }

    if (!mCurrentCouple || !mCurrentCouple->mode) {
        sendStopInfo();
        return;
    }
    CameraMode* mode = mCurrentCouple->mode;
    bool moving = mode->updateMovements(elapsed);
    if (CameraDevice* device = mCurrentCouple->device) {
        if (moving) {
            // While the mode moves by itself the input is thrown away; otherwise it would pile up
            // and be applied in one jump afterwards.
            device->clearDeltas();
        } else {
            // The vector belongs to the device, so the loop must be done with it before
            // endGetDeltas closes the read.
            const std::vector<MoveDelta>& deltas = device->beginGetDeltas(elapsed);
            for (const MoveDelta& delta : deltas) {
                // Every delta reaches the mode, even after one has moved the camera; a single
                // success makes the frame count as moving.
                if (mode->setDeltaInputs(delta))
                    moving = true;
            }
            device->endGetDeltas();
        }
    }
    // Without a camera node the frame counts as still, even if the mode reports motion.
    if (moving && mCameraNode) {
        mCameraNode->setDirty(SF_CAMERA_NODE, true, false);
        sendMoveInfo();
    } else {
        sendStopInfo();
    }
}

void oxGenericCameraController::moveTo(const oxCoreCameraFrame& target, int durationMs)
{
    OX_ASSERT(mCameraNode);
    if (!mCameraNode)
        return;
    if (durationMs > 0) {
        // Read from the camera as it stands, so a call during a running move replaces that move
        // and starts from the pose reached so far.
        mStartFrame = oxCoreCameraFrame(*mCameraNode->getCamera());
        mTargetFrame = target;
        mElapsedMs = 0;
        mDurationMs = durationMs;
        mMovingToFrame = true;
        return;
    }
    // Cancels a timed move that is still playing; its listeners get no onMoveToFinished.
    mMovingToFrame = false;
    setCameraLocation(mCameraNode, target.mPosition, false, true);
}

void oxGenericCameraController::setCameraLocation(oxCameraNode* node, const Wm4::Vector3<float>& position, bool local,
                                                  bool update)
{
    if (!node)
        return;
    oxGenericTransformation<float> inverse;
    if (local || !parentInverse(node, inverse)) {
        node->setLocalTranslate(position, update);
        return;
    }
    // For an unrotated, unscaled parent at (10, 0, 0), the world position (12, 0, 0) becomes the
    // local position (2, 0, 0).
    node->setLocalTranslate(inverse.ApplyForward(position, true), update);
}

void oxGenericCameraController::setCameraAxes(oxCameraNode* node, const Wm4::Vector3<float>& direction,
                                              const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right,
                                              bool local, bool update)
{
    if (!node)
        return;
    if (local) {
        node->setLocalDVector(direction, false);
        node->setLocalUVector(up, false);
        node->setLocalRVector(right, update);
        return;
    }
    oxGenericTransformation<float> inverse;
    if (parentInverse(node, inverse)) {
        // Axes are directions, so they pass false where the position passes true: the parent's
        // rotation matters to them, its place does not.
        node->setLocalDVector(inverse.ApplyForward(direction, false), false);
        node->setLocalUVector(inverse.ApplyForward(up, false), false);
        node->setLocalRVector(inverse.ApplyForward(right, false), false);
    } else {
        node->setLocalDVector(direction, false);
        node->setLocalUVector(up, false);
        node->setLocalRVector(right, false);
    }
    // Marked once, after all three axes are written, so that no update sees a half-changed
    // orientation.
    node->setDirty(SF_CAMERA_NODE, true, false);
}

oxCoreCameraFrame oxGenericCameraController::computeInterpolation(const oxCoreCameraFrame& start,
                                                                  const oxCoreCameraFrame& target, float t)
{
    oxCoreCameraFrame result;
    result.mPosition = start.mPosition + (target.mPosition - start.mPosition) * t;
    result.mOrientation = detail::shorterArcSlerp(start.mOrientation, target.mOrientation, t);
    return result;
}

oxCoreCameraFrame oxGenericCameraController::computeNonLinearInterpolation(const oxCoreCameraFrame& start,
                                                                           const oxCoreCameraFrame& target, float t)
{
    // Starts fast and slows down towards the target.
    const float u = 1.0f - (1.0f - t) * (1.0f - t);
    // Only the position is eased; the orientation follows plain t. At t = 0.5, u is 1 - 0.25 =
    // 0.75: three quarters of the way are covered, but half of the turn. Both meet the target at t
    // = 1.
    oxCoreCameraFrame result;
    result.mPosition = start.mPosition + (target.mPosition - start.mPosition) * u;
    result.mOrientation = detail::shorterArcSlerp(start.mOrientation, target.mOrientation, t);
    return result;
}

} // namespace ox
