/*
 * Keeps the model's axes in step: the object frame, computed from instances or taken from a box,
 * becomes the model reference frame while the calculated frame is in use, and fixed default axes
 * take its place otherwise. The current frame, which the rest of the manager reads, is then
 * snapped onto the model frame. The order matters, because the snap reads the model reference
 * frame and so has to come after any change to it.
 */
#include "kernel/model/oxDMManager.h"

#include "kernel/database/oxDMDatabase.h"

#include "scenegraph/animation/oxAutoRotationSystem.h"

#include <iostream>

namespace kyd {

namespace {

// Strictly above: a vector at exactly the threshold stays as it is.
constexpr float kSnapThreshold = 0.95f;

// Axis 1 is up, so Z is up here. The third axis is axis 0 cross axis 1, X x Z = -Y, the same rule
// calculateClosestFrame uses for its third axis.
const Wm4::Vector3<float> kDefaultFrame[3] = {Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Z,
                                              -Wm4::Vector3<float>::UNIT_Y};

// The candidate with the largest dot product with v; ties keep the earlier one.
const Wm4::Vector3<float>& closest(const Wm4::Vector3<float> (&candidates)[6], const Wm4::Vector3<float>& v)
{
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (candidates[i].Dot(v) > candidates[best].Dot(v))
            best = i;
    return candidates[best];
}

} // namespace

void oxDMManager::setDefaultFrame()
{
    for (int axis = 0; axis < 3; ++axis)
        mModelReferenceFrame[axis] = kDefaultFrame[axis];
}

void oxDMManager::setObjectFrame()
{
    for (int axis = 0; axis < 3; ++axis)
        mModelReferenceFrame[axis] = mObjectFrame[axis];
}

void oxDMManager::setUseCalculatedObjectFrame(bool use, const std::vector<oxDMInstanceId>* ids)
{
    // An unchanged flag returns at once, so passing other ids while the calculated frame is
    // already in use neither recomputes it nor emits a signal.
    if (use == mCalculatedObjectFrameUsed)
        return;
    mCalculatedObjectFrameUsed = use;
    if (use)
        computeAndSetObjectFrame(ids);
    else
        setDefaultFrame();
    calculateClosestFrame();
    emit objectSpace();
}

void oxDMManager::computeAndSetObjectFrame(const std::vector<oxDMInstanceId>* ids)
{
    std::vector<oxDMInstanceId> all;
    // Null and empty both mean every used instance of the database. The local list has to outlive
    // the loop below, since ids then points to it.
    if (!ids || ids->empty()) {
        const auto& table = mDatabase->getInstanceDataMap();
        for (uint64_t id = 0; id < table.size(); ++id)
            if (table[id].used)
                all.push_back(oxDMInstanceId(uint32_t(id)));
        ids = &all;
    }
    ox::oxAutoRotationSystem system;
    for (const oxDMInstanceId id : *ids) {
        if (id.id >= mInstanceSpatials.size()) {
            std::cout << "Could not find instance from id " << id.id << std::endl;
            continue;
        }
        if (ox::oxSpatial* spatial = mInstanceSpatials[id.id].spatial)
            ox::oxAutoRotationSystem::AddAutoRotationSystem(spatial, system);
    }
    system.computeBestFrame(mObjectFrame[0], mObjectFrame[1], mObjectFrame[2]);
    setObjectFrame();
}

void oxDMManager::calculateClosestFrame()
{
    const Wm4::Vector3<float> candidates[6] = {mModelReferenceFrame[0], -mModelReferenceFrame[0],
                                               mModelReferenceFrame[1], -mModelReferenceFrame[1],
                                               mModelReferenceFrame[2], -mModelReferenceFrame[2]};
    // With the default model frame, a current up of (0, 0.6, 0.8) scores 0.8 against Z and 0.6
    // against Y, so up becomes Z.
    Wm4::Vector3<float> up = closest(candidates, mCurrentFrame[1]);
    Wm4::Vector3<float> across = closest(candidates, mCurrentFrame[0]);
    Wm4::Vector3<float> third = across.Cross(up);
    // Both picks are model axes, so for square unit axes the cross product has length 1, or 0 when
    // they fell on the same or opposite axes. A current frame still at zero ends here too: every
    // dot product is 0 and both picks are the first candidate. The model frame is then taken
    // whole.
    if (third.Length() < kSnapThreshold) {
        across = mModelReferenceFrame[0];
        up = mModelReferenceFrame[1];
        third = mModelReferenceFrame[2];
    }
    const Wm4::Vector3<float> frame[3] = {across, up, third};
    for (int axis = 0; axis < 3; ++axis) {
        mCurrentFrame[axis] = frame[axis];
        // The target moves with the current frame, so that it does not keep an orientation from
        // before the snap.
        mCurrentTargetFrame[axis] = frame[axis];
    }
    emit upAxeChanged();
}

Wm4::Vector3<float> oxDMManager::getNormalizedAxis(const Wm4::Vector3<float>& v, bool& snapped)
{
    const Wm4::Vector3<float> units[3] = {Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                                          Wm4::Vector3<float>::UNIT_Z};
    snapped = true;
    for (const Wm4::Vector3<float>& unit : units) {
        // Expects a unit vector: the dot product is then the cosine of the angle, and 0.95 allows
        // about 18 degrees. At most one component can pass, so the order of the tests does not
        // matter. (0.1, -0.99, 0) gives -Y.
        const float dot = v.Dot(unit);
        if (dot > kSnapThreshold)
            return unit;
        if (-dot > kSnapThreshold)
            return -unit;
    }
    snapped = false;
    return v;
}

void oxDMManager::setOBB(const Wm4::Box3<float>& box)
{
    bool s[3];
    Wm4::Vector3<float>* axes = mObjectFrame;
    for (int axis = 0; axis < 3; ++axis)
        axes[axis] = getNormalizedAxis(box.Axis[axis], s[axis]);
    // The first snapped axis wins; the others are made square to it.
    if (s[0] && !s[1]) {
        if (!s[2]) {
            // Removes the part along the fixed axis, then restores unit length. With axis 0
            // snapped to X, (0.28, 0.576, 0.768) becomes (0, 0.576, 0.768), then (0, 0.6, 0.8),
            // and the cross product below gives axis 1 as (0, 0.8, -0.6).
            axes[2] = axes[2] - axes[0] * axes[0].Dot(axes[2]);
            axes[2].Normalize();
        }
        axes[1] = axes[2].Cross(axes[0]);
    } else if (s[0] && s[1] && !s[2]) {
        axes[2] = axes[0].Cross(axes[1]);
    } else if (!s[0] && s[1]) {
        if (!s[2]) {
            axes[2] = axes[2] - axes[1] * axes[1].Dot(axes[2]);
            axes[2].Normalize();
        }
        axes[0] = axes[1].Cross(axes[2]);
    } else if (!s[0] && !s[1] && s[2]) {
        axes[1] = axes[1] - axes[2] * axes[2].Dot(axes[1]);
        axes[1].Normalize();
        axes[0] = axes[1].Cross(axes[2]);
    }
    if (mCalculatedObjectFrameUsed)
        setObjectFrame();
    calculateClosestFrame();
}

Wm4::Box3<float> oxDMManager::getCurrentOBB() const
{
    Wm4::Box3<float> box;
    box.Center = Wm4::Vector3<float>::ZERO;
    for (int axis = 0; axis < 3; ++axis) {
        box.Axis[axis] = mCurrentFrame[axis];
        box.Extent[axis] = 1.0f;
    }
    return box;
}

} // namespace kyd
