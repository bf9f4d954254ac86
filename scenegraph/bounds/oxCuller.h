#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Plane3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
namespace detail {
class oxCullingRecord;
}

class oxBoundingVolume;
class oxCamera;
class oxLODPolicy;
class oxRenderableSpatial;
class oxSpatial;

// View-frustum culler: turns a camera into world-space planes whose normals
// point into the frustum, tests bounds against them and collects the visible
// set of a walk. The plane state (bit i = plane i active) lets a subtree skip
// the planes that already contain its ancestor's bound; callers save and
// restore it around independent objects. One thread at a time.
class OX_SCENEGRAPH_API oxCuller {
public:
    static constexpr int kMaxPlanes = 32;
    // Frames a scene must stand still before its tree is recorded.
    static constexpr int kStillFramesBeforeRecording = 8;
    enum { PLANE_NEAR = 0, PLANE_FAR, PLANE_BOTTOM, PLANE_TOP, PLANE_LEFT, PLANE_RIGHT, FRUSTUM_PLANES };

    oxCuller();
    virtual ~oxCuller();
    oxCuller(const oxCuller&) = delete;
    oxCuller& operator=(const oxCuller&) = delete;

    // Copies the frustum and recomputes planes 0 to 5; a null camera only
    // clears the pointer. Call again whenever the camera changes.
    void SetCamera(const oxCamera* camera);
    const oxCamera* GetCamera() const { return mCamera; }

    const Wm4::Plane3<float>* GetPlanes() const { return mPlanes; }
    int GetPlaneQuantity() const { return mPlaneQuantity; }
    void SetPlaneState(uint32_t state) { mPlaneState = state; }
    uint32_t GetPlaneState() const { return mPlaneState; }

    // Walks the subtree from root into the visible set (nothing without a
    // camera or a root). A scene that has stood still for a few frames is
    // walked from a flat record of its tree, dropped whenever the spatials'
    // culling revision moves; the result is the same as the node walk's.
    void ComputeVisibleSet(oxSpatial* root, oxLODPolicy* policy, bool flag);
    // Whether the last ComputeVisibleSet replayed a recorded walk.
    bool usedRecordedWalk() const { return mUsedRecord; }
    void GetVisibleSet(std::vector<oxRenderableSpatial*>& out) const { out = mVisible; }
    const std::vector<oxRenderableSpatial*>& GetVisibleSet() const { return mVisible; }
    std::vector<oxRenderableSpatial*>& GetVisibleSet() { return mVisible; }
    std::vector<oxRenderableSpatial*>* GetVisibleSetPtr() { return &mVisible; }
    oxLODPolicy* getLODPolicy() const { return mPolicy; }

    virtual void Insert(oxRenderableSpatial* renderable);

    // Hierarchical: planes that wholly contain the bound are switched off.
    bool IsVisible(const oxBoundingVolume& bound);
    bool isVisibleNoHierachy(const oxBoundingVolume& bound) const;
    bool IsVisible(const Wm4::Vector3<float>& point);
    bool IsVisible(int quantity, const Wm4::Vector3<float>* vertices, bool ignoreNearPlane) const;
    // +1, -1 or 0 for the whole (perspective-shaped) frustum against a plane.
    int WhichSide(const Wm4::Plane3<float>& plane) const;

protected:
    void PushPlane(const Wm4::Plane3<float>& plane);
    void PopPlane();

private:
    bool replayRecordedWalk(oxSpatial* root, bool flag);

    const oxCamera* mCamera = nullptr;
    float mFrustum[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int mPlaneQuantity = FRUSTUM_PLANES;
    std::vector<oxRenderableSpatial*> mVisible;
    Wm4::Plane3<float> mPlanes[kMaxPlanes];
    uint32_t mPlaneState = 0xFFFFFFFFu;
    oxLODPolicy* mPolicy = nullptr;
    std::unique_ptr<detail::oxCullingRecord> mRecord;
    const oxSpatial* mLastRoot = nullptr;
    uint64_t mLastRevision = 0;
    int mStillFrames = 0;
    bool mUsedRecord = false;
};

} // namespace ox
