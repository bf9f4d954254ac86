/*
 * Keeps per-instance states packed as four-bit groups, switches single scene nodes to ignored and
 * back, and turns the whole model. The state setters change mInstanceStates first and then mark
 * the model root dirty, so that the words are read again. setRootOrientation replaces the root
 * transform and, on request, carries the active view's camera along with the model.
 */
#include "kernel/application/oxDMIApplication.h"

#include "kernel/illustrate/CameraData.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "glview/camera/oxCameraFrame.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Quaternion.h"

#include <cmath>

namespace kyd {

namespace {

// Instance states changed: the scene-graph analyser reads the words again.
constexpr uint32_t kInstanceStatesDirty = 0x1000000;

// The flags repeated in all sixteen nibbles of a word.
uint64_t repeatedMask(uint32_t flags)
{
    // Bits above the low four are dropped, so the product cannot carry from one nibble into the
    // next: 0x5 gives 0x5555555555555555.
    return uint64_t(flags & 0xF) * 0x1111111111111111ull;
}

} // namespace

void oxDMIApplication::markInstanceStatesDirty()
{
    // Without a renderer or model root nothing is marked, but the words keep their change.
    const oxDMRenderer* renderer = getDMRenderer();
    ox::oxNode* root = renderer ? renderer->getModelRoot() : nullptr;
    if (root)
        root->setDirty(kInstanceStatesDirty, true, false);
}

void oxDMIApplication::setInstanceState(const std::vector<uint64_t>& words)
{
    // Equal words mark nothing dirty, which spares a needless new reading.
    if (words == mInstanceStates)
        return;
    mInstanceStates = words;
    markInstanceStatesDirty();
}

void oxDMIApplication::setAllInstanceState(InstanceState flags)
{
    const uint64_t mask = repeatedMask(flags);
    for (uint64_t& word : mInstanceStates)
        word |= mask;
    markInstanceStatesDirty();
}

void oxDMIApplication::clearAllInstanceState(InstanceState flags)
{
    // The complement keeps the other flags: clearing 0x1 ands each nibble with 0xE.
    const uint64_t keep = ~repeatedMask(flags);
    for (uint64_t& word : mInstanceStates)
        word &= keep;
    markInstanceStatesDirty();
}

void oxDMIApplication::IgnoreSpatial(ox::oxSpatial* spatial, bool ignore)
{
    // Ending the ignore writes mode 0, whatever mode the node had before.
    if (spatial)
        spatial->setCullingMode(ignore ? 1 : 0);
}

bool oxDMIApplication::IsSpatialIgnored(const ox::oxSpatial* spatial)
{
    return spatial && spatial->getCullingMode() == 1;
}

void oxDMIApplication::setRootOrientation(const Wm4::Matrix3<float>& rotation, bool turnCamera)
{
    oxDMRenderer* renderer = getDMRenderer();
    if (!renderer)
        return;
    ox::oxNode* modelRoot = renderer->getModelRoot();
    ox::oxGenericTransformation<float> inverse;
    // Taken before setRootTransform, since delta needs the placement the model is leaving.
    modelRoot->getLocalTransform().Inverse(inverse);

    ox::oxGenericTransformation<float> target;
    target.SetRotate(rotation);
    renderer->setRootTransform(target);

    ox::oxGenericTransformation<float> delta;
    // Undoes the old root transform, then applies the new one, so the camera keeps its place
    // relative to the model.
    delta.Product(target, inverse);

    if (!turnCamera)
        return;
    IllustrateData* view = editIllustrateData(getActiveIllustrateId());
    if (!view)
        return;
    CameraData& camera = view->editCameraData();
    const oxDMManager* manager = getDMManager();
    if (camera.isSet() && manager) {
        const ox::oxCameraFrame& frame = camera.getCameraFrame();
        Wm4::Vector3<float> direction, up, right;
        frame.getCamVectors(direction, up, right);
        const Wm4::Vector3<float> position = delta.ApplyForward(frame.mPosition, true);
        Wm4::Vector3<float> turned = delta.GetRotate() * direction;
        turned.Normalize();

        // For unit vectors the tolerance below takes in directions within about 26 degrees of the
        // axis, either way along it.
        Wm4::Vector3<float> axis = manager->getReferenceAxe();
        // Looking along the reference axis leaves no right vector: the
        // first axis of the frame serves instead.
        if (std::fabs(std::fabs(axis.Dot(turned)) - 1.0f) <= 0.1f) {
            Wm4::Vector3<float> first, second, third;
            manager->getCurrentFrame(first, second, third);
            axis = first;
        }
        Wm4::Vector3<float> newRight = turned.Cross(axis);
        newRight.Normalize();
        // Both factors are perpendicular unit vectors, so newUp needs no Normalize.
        const Wm4::Vector3<float> newUp = newRight.Cross(turned);

        ox::oxCameraFrame turnedFrame;
        turnedFrame.mPosition = position;
        turnedFrame.mOrientation.FromRotationMatrix(Wm4::Matrix3<float>(newRight, turned, newUp, false));
        camera.setCameraFrame(turnedFrame);
    }
    centerCamera();
}

} // namespace kyd
