/*
 * Culls bounds, points and polygons against the camera's frustum planes and gathers the visible
 * renderables of a scene. SetCamera derives the planes, and ComputeVisibleSet then fills the
 * visible set either by a node walk or by replaying a record of a scene that has stopped changing.
 * Inside means Normal.Dot(x) - Constant >= 0 for every plane. The hierarchical tests switch off
 * bits in the plane state as they go, so their results depend on earlier calls until the state is
 * restored.
 */
#include "scenegraph/bounds/oxCuller.h"

#include "scenegraph/bounds/detail/oxCullingRecord.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <cmath>
#include <typeinfo>

namespace ox {

using Wm4::Plane3;
using Wm4::Vector3;

oxCuller::oxCuller() = default;

oxCuller::~oxCuller() = default;

void oxCuller::SetCamera(const oxCamera* camera)
{
    mCamera = camera;
    if (!camera)
        return;
    // The frustum is ordered dMin, dMax, uMin, uMax, rMin, rMax.
    for (int i = 0; i < 6; ++i)
        mFrustum[i] = camera->GetFrustum()[i];
    const float dMin = mFrustum[0], dMax = mFrustum[1];
    const float uMin = mFrustum[2], uMax = mFrustum[3];
    const float rMin = mFrustum[4], rMax = mFrustum[5];
    const Vector3<float>& e = camera->GetLocation();
    const Vector3<float>& d = camera->GetDVector();
    const Vector3<float>& u = camera->GetUVector();
    const Vector3<float>& r = camera->GetRVector();
    const float dE = d.Dot(e);

    // With the eye at the origin, dMin = 1 and dMax = 100, the constants are 1 and -100; a point
    // at depth 50 lies 49 inside the near plane and 50 inside the far one.
    mPlanes[PLANE_NEAR] = Plane3<float>(d, dE + dMin);
    mPlanes[PLANE_FAR] = Plane3<float>(-d, -(dE + dMax));
    if (camera->isPerspective()) {
        // The side planes pass through the eye, so their constant is just normal.Dot(e). The
        // factors bring the normals to unit length for orthonormal camera axes. With dMin = 1 and
        // uMin = -1 the bottom normal is (u + d) / sqrt(2), and a point 10 ahead and 10 down lies
        // exactly on the plane.
        const float b = 1.0f / std::sqrt(dMin * dMin + uMin * uMin);
        const float t = 1.0f / std::sqrt(dMin * dMin + uMax * uMax);
        const float l = 1.0f / std::sqrt(dMin * dMin + rMin * rMin);
        const float rr = 1.0f / std::sqrt(dMin * dMin + rMax * rMax);
        const Vector3<float> bottom = u * (dMin * b) - d * (uMin * b);
        const Vector3<float> top = d * (uMax * t) - u * (dMin * t);
        const Vector3<float> left = r * (dMin * l) - d * (rMin * l);
        const Vector3<float> right = d * (rMax * rr) - r * (dMin * rr);
        mPlanes[PLANE_BOTTOM] = Plane3<float>(bottom, bottom.Dot(e));
        mPlanes[PLANE_TOP] = Plane3<float>(top, top.Dot(e));
        mPlanes[PLANE_LEFT] = Plane3<float>(left, left.Dot(e));
        mPlanes[PLANE_RIGHT] = Plane3<float>(right, right.Dot(e));
    } else {
        mPlanes[PLANE_BOTTOM] = Plane3<float>(u, u.Dot(e) + uMin);
        mPlanes[PLANE_TOP] = Plane3<float>(-u, -(u.Dot(e) + uMax));
        mPlanes[PLANE_LEFT] = Plane3<float>(r, r.Dot(e) + rMin);
        mPlanes[PLANE_RIGHT] = Plane3<float>(-r, -(r.Dot(e) + rMax));
    }
    // Bits cleared against the old planes say nothing about the new ones.
    mPlaneState = 0xFFFFFFFFu;
}

void oxCuller::PushPlane(const Plane3<float>& plane)
{
    // A plane beyond the limit is dropped silently.
    if (mPlaneQuantity < kMaxPlanes)
        mPlanes[mPlaneQuantity++] = plane;
}

void oxCuller::PopPlane()
{
    // The six frustum planes can never be popped.
    if (mPlaneQuantity > FRUSTUM_PLANES)
        --mPlaneQuantity;
}

void oxCuller::ComputeVisibleSet(oxSpatial* root, oxLODPolicy* policy, bool flag)
{
    mPolicy = policy;
    mUsedRecord = false;
    // Without a camera or a root the previous visible set is kept, not emptied.
    if (mCamera && root) {
        mVisible.clear();
        mPlaneState = 0xFFFFFFFFu;
        if (!replayRecordedWalk(root, flag))
            root->OnGetVisibleSet(*this, false, flag);
    }
    // The policy is available to the nodes only while the walk runs.
    mPolicy = nullptr;
}

bool oxCuller::replayRecordedWalk(oxSpatial* root, bool flag)
{
    // A derived culler may collect through its own Insert: it walks the nodes.
    if (typeid(*this) != typeid(oxCuller))
        return false;
    const uint64_t revision = oxSpatial::getCullingRevision();
    if (!mRecord)
        mRecord = std::make_unique<detail::oxCullingRecord>();
    // The first call with a new root or revision sets the count to 0 and the next seven raise it
    // to 7, all walking the nodes; the ninth reaches 8, builds the record and replays it.
    if (!mRecord->matches(root, revision)) {
        // Recording costs several node walks: a scene that changes every
        // frame, or every few frames, would pay it again and again. Record
        // only one that has stood still for a few frames.
        if (mLastRoot == root && mLastRevision == revision) {
            ++mStillFrames;
        } else {
            mLastRoot = root;
            mLastRevision = revision;
            mStillFrames = 0;
            mRecord->clear();
        }
        if (mStillFrames < kStillFramesBeforeRecording)
            return false;
        mRecord->build(root, revision);
    }
    mRecord->replay(*this, flag);
    mUsedRecord = true;
    return true;
}

void oxCuller::Insert(oxRenderableSpatial* renderable)
{
    mVisible.push_back(renderable);
}

bool oxCuller::IsVisible(const oxBoundingVolume& bound)
{
    // Deep inside the frustum every plane is off already: nothing to read.
    const uint32_t used = mPlaneQuantity >= 32 ? 0xFFFFFFFFu : (1u << mPlaneQuantity) - 1u;
    if ((mPlaneState & used) == 0)
        return true;
    // Runs from the highest index down, so pushed planes are tried before the frustum's own.
    for (int i = mPlaneQuantity - 1; i >= 0; --i) {
        const uint32_t bit = 1u << i;
        if (!(mPlaneState & bit))
            continue;
        const int side = bound.whichBoxSide(mPlanes[i]);
        // Bits cleared for earlier planes stay cleared on this return, so the caller has to
        // restore the state even after a rejection.
        if (side < 0)
            return false;
        // Whatever lies within this bound is on the inner side too, so descendants can skip the
        // plane; a straddling bound leaves the bit on.
        if (side > 0)
            mPlaneState &= ~bit;
    }
    return true;
}

bool oxCuller::isVisibleNoHierachy(const oxBoundingVolume& bound) const
{
    // Ignores the plane state and leaves it alone, so it suits bounds that are not nested in the
    // one tested before.
    for (int i = 0; i < mPlaneQuantity; ++i)
        if (bound.whichBoxSide(mPlanes[i]) < 0)
            return false;
    return true;
}

bool oxCuller::IsVisible(const Vector3<float>& point)
{
    for (int i = mPlaneQuantity - 1; i >= 0; --i) {
        const uint32_t bit = 1u << i;
        if (!(mPlaneState & bit))
            continue;
        // A point exactly on a plane is visible but keeps that plane active.
        const float distance = mPlanes[i].Normal.Dot(point) - mPlanes[i].Constant;
        if (distance < 0.0f)
            return false;
        if (distance > 0.0f)
            mPlaneState &= ~bit;
    }
    return true;
}

bool oxCuller::IsVisible(int quantity, const Vector3<float>* vertices, bool ignoreNearPlane) const
{
    if (quantity <= 0 || !vertices)
        return false;
    for (int i = mPlaneQuantity - 1; i >= 0; --i) {
        if (i == PLANE_NEAR && ignoreNearPlane)
            continue;
        // Rejects only when all vertices lie behind one and the same plane. A polygon outside the
        // frustum but behind different planes with different vertices is still reported visible.
        bool kept = false;
        for (int v = 0; v < quantity && !kept; ++v)
            kept = mPlanes[i].Normal.Dot(vertices[v]) - mPlanes[i].Constant >= 0.0f;
        if (!kept)
            return false;
    }
    return true;
}

int oxCuller::WhichSide(const Plane3<float>& plane) const
{
    if (!mCamera)
        return 0;
    // Signed distance from the eye to the plane; each corner's distance is this plus its offsets
    // along the camera axes.
    const float s = plane.Normal.Dot(mCamera->GetLocation()) - plane.Constant;
    const float nd = plane.Normal.Dot(mCamera->GetDVector());
    const float nu = plane.Normal.Dot(mCamera->GetUVector());
    const float nr = plane.Normal.Dot(mCamera->GetRVector());
    const float dMin = mFrustum[0], dMax = mFrustum[1];
    // Far corners are the near ones scaled from the eye: with dMin = 1 and dMax = 100, a near
    // offset of 0.5 becomes 50. dMin must not be zero.
    const float ratio = dMax / dMin;
    const float us[2] = {mFrustum[2], mFrustum[3]};
    const float rs[2] = {mFrustum[4], mFrustum[5]};
    int positive = 0, negative = 0;
    for (float u : us) {
        for (float r : rs) {
            const float lateral = u * nu + r * nr;
            for (float distance : {s + dMin * nd + lateral, s + dMax * nd + ratio * lateral}) {
                if (distance > 0.0f)
                    ++positive;
                else if (distance < 0.0f)
                    ++negative;
            }
        }
    }
    // Corners on the plane count for neither side, so a frustum that only touches it still gets +1
    // or -1.
    if (positive == 0)
        return -1;
    return negative == 0 ? 1 : 0;
}

} // namespace ox
