/*
 * Applies camera moves at once: converts world-space input to the node's parent space, writes it
 * to the node, marks the node dirty and then calls the listeners. Disabling the updater, or
 * passing a null node, drops the move without telling the listeners.
 */
#include "scenegraph/engine/oxBasicCameraUpdater.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxCoreCameraListener.h"

#include <algorithm>

namespace ox {

// Removes the first match, so a listener installed twice needs two calls.
bool oxBasicCameraUpdater::removeCameraListener(oxCoreCameraListener* listener)
{
    auto found = std::find(mListeners.begin(), mListeners.end(), listener);
    if (found == mListeners.end())
        return false;
    mListeners.erase(found);
    return true;
}

// The loop walks the member vector itself, so a listener must not install or remove listeners from
// cameraChanged.
void oxBasicCameraUpdater::notify()
{
    for (oxCoreCameraListener* listener : mListeners)
        listener->cameraChanged();
}

void oxBasicCameraUpdater::setCameraLocation(oxCameraNode* node, const Wm4::Vector3<float>& position, bool local)
{
    if (!mEnabled || !node)
        return;
    const oxSpatial* parent = node->getParent();
    // With a parent shifted to (10,0,0) and not rotated or scaled, world position (12,0,0) is
    // stored as (2,0,0).
    const Wm4::Vector3<float> translate =
        (local || !parent) ? position : parent->getWorldTransform().ApplyInverse(position, true);
    node->editLocalTransform(false).SetTranslate(translate);
    node->setDirty(0, true, false);
    notify();
}

void oxBasicCameraUpdater::setCameraAxes(oxCameraNode* node, const Wm4::Vector3<float>& direction,
                                         const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right, bool local)
{
    if (!mEnabled || !node)
        return;
    if (local) {
        node->setLocalDVector(direction, false);
        node->setLocalUVector(up, false);
        // Only the last of the three writes passes true, so the marking follows once the whole
        // frame is in place.
        node->setLocalRVector(right, true);
    } else {
        Wm4::Vector3<float> d = direction, u = up, r = right;
        if (const oxSpatial* parent = node->getParent()) {
            d = parent->getWorldTransform().ApplyInverse(direction, false);
            u = parent->getWorldTransform().ApplyInverse(up, false);
            r = parent->getWorldTransform().ApplyInverse(right, false);
        }
        node->setLocalDVector(d, false);
        node->setLocalUVector(u, false);
        node->setLocalRVector(r, false);
        node->setDirty(SF_CAMERA_NODE, true, false);
    }
    notify();
}

// The flag's value is ignored: the start and the end of a move notify alike.
void oxBasicCameraUpdater::setCameraMoving(bool)
{
    if (mEnabled && mEngine)
        notify();
}

} // namespace ox
