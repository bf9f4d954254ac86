/*
 * Switches, colours and places the three handle sets of a manipulator, and moves the objects it is
 * attached to. Mode and mask changes go through showOnly, which leaves at most one set visible,
 * while highlight and applyDefaultColors act on the set of the recorded mMode. A drag has an
 * order: storeOriginalTransform takes the start state, then
 * applyWorldTransformForReferencedObjects can run once per step against it. Placement goes from
 * calculateFrameFromObjectWorldTranform, which works out the scale, to applyWorldTransformation,
 * which converts the world frame to the parent's space.
 */
#include "manipulation/gizmo/oxGizmoNode.h"

#include "manipulation/gizmo/detail/oxGizmoNodeParts.h"

#include "scenegraph/camera/oxCamera.h"
#include "system/oxLog.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxGizmoNode, "oxCore.oxGizmoNode", oxNode)
// Gizmos live only in the running scene: no stream ever creates one.
OX_IMPLEMENT_ABSTRACT_FACTORY(oxGizmoNode)

const Wm4::ColorRGB oxGizmoNode::csColors[3] = {
    Wm4::ColorRGB(0.977f, 0.325f, 0.409f), Wm4::ColorRGB(0.339f, 0.781f, 0.324f),
    Wm4::ColorRGB(0.355f, 0.511f, 0.955f)};
// Indexed by axis like csColors; each channel is lower than its counterpart there, so these are
// darker shades.
const Wm4::ColorRGB oxGizmoNode::csColorsHighlight[3] = {
    Wm4::ColorRGB(0.732f, 0.0f, 0.227f), Wm4::ColorRGB(0.016f, 0.565f, 0.111f),
    Wm4::ColorRGB(0.030f, 0.321f, 0.731f)};

// mParts is the first member, so the parts receive this node before the later members exist; their
// constructors can rely only on the oxNode base.
oxGizmoNode::oxGizmoNode() : mParts(std::make_unique<detail::oxGizmoParts>(*this))
{
    // setMode does not change the culling mode, so choosing a mode is not enough to make a new
    // gizmo visible.
    setCullingMode(CULLING_HIDDEN);
}

// Defined here because unique_ptr needs the complete oxGizmoParts type to delete it, and the
// header only forward-declares it.
oxGizmoNode::~oxGizmoNode() = default;

void oxGizmoNode::showOnly(int32_t mode)
{
    mParts->translate.show(mode == TRANSLATE);
    mParts->rotate.show(mode == ROTATE);
    mParts->scale.show(mode == SCALE);
}

void oxGizmoNode::setMode(GizmoMode mode)
{
    showOnly(mode);
    mMode = mode;
}

void oxGizmoNode::setEnabledAxis(GizmoMode mode, uint8_t mask)
{
    switch (mode) {
    case TRANSLATE: mParts->translate.setEnabledAxis(mask); break;
    case ROTATE: mParts->rotate.setEnabledAxis(mask); break;
    case SCALE: mParts->scale.setEnabledAxis(mask); break;
    default: break;
    }
    // Shows the set again so that the new mask takes effect. With mMode at ROTATE,
    // setEnabledAxis(TRANSLATE, 3) brings up the X and Y arrows, yet getMode still returns ROTATE
    // and highlight still works on the rings.
    showOnly(mode);
}

uint8_t oxGizmoNode::getEnabledAxis(GizmoMode mode) const
{
    switch (mode) {
    case TRANSLATE: return mParts->translate.getEnabledAxis();
    case ROTATE: return mParts->rotate.getEnabledAxis();
    case SCALE: return mParts->scale.getEnabledAxis();
    default: return 0;
    }
}

void oxGizmoNode::setHighlightColor(GizmoMode mode, const Wm4::ColorRGBA& color)
{
    switch (mode) {
    case TRANSLATE: mParts->translate.setHighlightColor(color); break;
    case ROTATE: mParts->rotate.setHighlightColor(color); break;
    case SCALE: mParts->scale.setHighlightColor(color); break;
    default: break;
    }
}

void oxGizmoNode::setReferenceObject(oxSpatial* object)
{
    // A null object gives a list of one null entry, not an empty list. The stored start state is
    // left as it was.
    mReferenceObjects.assign(1, object);
    applyDefaultColors();
}

void oxGizmoNode::setReferenceObjects(const std::vector<oxSpatial*>& objects)
{
    mReferenceObjects = objects;
    applyDefaultColors();
}

void oxGizmoNode::highlight(uint32_t axis)
{
    if (axis > 2)
        return;
    bool changed = false;
    switch (mMode) {
    case TRANSLATE: changed = mParts->translate.highlight(axis); break;
    case ROTATE: changed = mParts->rotate.highlight(axis); break;
    case SCALE: changed = mParts->scale.highlight(axis); break;
    default: return;
    }
    // Redraw is requested only when a colour really changed, so repeated calls for the same axis
    // stay cheap.
    if (changed)
        setDirty(0, true, false);
}

void oxGizmoNode::applyDefaultColors()
{
    bool changed = false;
    switch (mMode) {
    case TRANSLATE: changed = mParts->translate.applyDefaultColors(); break;
    case ROTATE: changed = mParts->rotate.applyDefaultColors(); break;
    case SCALE: changed = mParts->scale.applyDefaultColors(); break;
    default: return;
    }
    if (changed)
        setDirty(0, true, false);
}

void oxGizmoNode::setActiveState(uint32_t axis, bool active)
{
    // Chosen by the current mode, so the mode must be the same when a drag switches the state on
    // and when it switches it off. The translate arrows have no active state.
    if (mMode == ROTATE)
        mParts->rotate.setActiveState(axis, active);
    else if (mMode == SCALE)
        mParts->scale.setActiveState(axis, active);
}

void oxGizmoNode::updateCameraFacing(const oxCamera* camera)
{
    // Runs in every mode, so the arrowheads keep facing the viewer even while they are hidden.
    if (camera)
        mParts->translate.updateCameraFacing(*camera);
}

Wm4::Vector3<float> oxGizmoNode::getCenterReferences() const
{
    if (mReferenceObjects.empty())
        return mCenterOffset;
    Wm4::Vector3<float> sum(0.0f, 0.0f, 0.0f);
    for (const oxSpatial* object : mReferenceObjects) {
        if (!object)
            continue;
        const oxBoundingVolume& bound = object->getWorldBound();
        // With two entries, one null and one centred at (4, 0, 0), the sum is divided by 2 and the
        // result is (2, 0, 0) plus the offset.
        sum += bound.getRadius() > 0.0f ? bound.getCenter() : object->getWorldTransform().GetTranslate();
    }
    return sum / float(mReferenceObjects.size()) + mCenterOffset;
}

void oxGizmoNode::storeOriginalTransform()
{
    // Both vectors are refilled with default transformations to keep their indices in step with
    // the object list. Null entries and objects without a parent keep these defaults, which must
    // be the identity for the local result to equal the world one.
    mStartWorld.assign(mReferenceObjects.size(), oxGenericTransformation<float>());
    mInverseParentWorld.assign(mReferenceObjects.size(), oxGenericTransformation<float>());
    for (std::size_t i = 0; i < mReferenceObjects.size(); ++i) {
        const oxSpatial* object = mReferenceObjects[i];
        if (!object)
            continue;
        mStartWorld[i] = object->getWorldTransform();
        if (const oxSpatial* parent = object->getParent())
            parent->getWorldTransform().Inverse(mInverseParentWorld[i]);
    }
}

void oxGizmoNode::applyWorldTransformForReferencedObjects(const oxGenericTransformation<float>& transformation)
{
    // The stored vectors follow the list as it was at the last
    // storeOriginalTransform; entries beyond them have no start state.
    const std::size_t count = std::min(mReferenceObjects.size(), mStartWorld.size());
    for (std::size_t i = 0; i < count; ++i) {
        oxSpatial* object = mReferenceObjects[i];
        // A null entry is allowed in the list (it counts in the centre), so it is skipped here too.
        if (!object || object->isIgnored())
            continue;
        oxGenericTransformation<float> world;
        // Each step starts from the stored state, not from the last result, so steps replace one
        // another: moves of 3 and then 5 leave the object at start plus 5, and rounding does not
        // build up.
        world.Product(transformation, mStartWorld[i]);
        object->editWorldTransform(false) = world;
        object->editLocalTransform(false).Product(mInverseParentWorld[i], world);
        object->setDirty(SF_WORLD_DATA, true, false);
        // Recomputed while ignored, so that the update stops at the object.
        object->forceIgnore(true, false, false);
        object->UpdateGS_Flags();
        object->forceIgnore(false, false, false);
    }
}

void oxGizmoNode::applyWorldTransformation(const oxGenericTransformation<float>& frame)
{
    oxGenericTransformation<float> local = frame;
    // The parent's world transformation is undone first: under a parent shifted by 10 along X, a
    // frame at X = 13 becomes a local X of 3.
    if (const oxSpatial* parent = getParent()) {
        oxGenericTransformation<float> inverse;
        parent->getWorldTransform().Inverse(inverse);
        local.Product(inverse, frame);
    }
    if (local != getLocalTransform())
        editLocalTransform(true) = local;
}

void oxGizmoNode::calculateFrameFromObjectWorldTranform(const oxGenericTransformation<float>& frame,
                                                        const oxCamera* camera, float pixels, int viewportHeight)
{
    if (!frame.IsRSMatrix()) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "The gizmo must have an RS matrix (xGizmoNode::calculateFrameFromObjectWorldTranform)";
        return;
    }
    // Needs a camera and a positive viewport height, which ComputeGizmoScale asserts.
    const float scale = ComputeGizmoScale(camera, frame.GetTranslate(), pixels, viewportHeight);
    oxGenericTransformation<float> placed;
    if (!frame.IsIdentity()) {
        if (frame.GetTranslate() != Wm4::Vector3<float>::ZERO)
            placed.SetTranslate(frame.GetTranslate());
        placed.SetRotate(frame.GetRotate());
    }
    if (scale != 1.0f)
        placed.SetUniformScale(scale);
    applyWorldTransformation(placed);
}

uint32_t oxGizmoNode::setDirtyDown(bool all)
{
    // Whatever the base class returns, the node reports at least SF_WORLD_DATA, plus SF_ALL when
    // all is set, and stores the same flags on itself.
    const uint32_t flags = oxNode::setDirtyDown(all) | SF_WORLD_DATA | (all ? uint32_t(SF_ALL) : 0u);
    orFlags(flags);
    return flags;
}

void oxGizmoNode::UpdateWorldData()
{
    oxNode::UpdateWorldData();
}

void oxGizmoNode::UpdateWorldData_Flags()
{
    oxNode::UpdateWorldData_Flags();
}

} // namespace ox
