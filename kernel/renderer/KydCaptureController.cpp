/*
 * Gathers the nodes, size, scene and camera of a capture, then turns them into a camera, a bound
 * and a visible set that can be drawn. The nodes have to be in the request before a box is fitted
 * or a camera framed, because both measure the nodes' world bounds. Framing works on a temporary
 * camera and leaves plain vectors and a frustum in the request. Once the controller is both active
 * and pending, the next update copies these to its own camera node and collects the visible items,
 * one time per request. Clearing drops the request and the set together.
 */
#include "kernel/renderer/KydCaptureController.h"

#include "kernel/model/oxDMManager.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector4.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kyd {

// Defined here, where the scene, material and texture classes are complete; the header only
// forward-declares what the request's pointers hold.
KydCaptureController::Request::Request() = default;
KydCaptureController::Request::~Request() = default;

// Repeats the member initialisers of the header value for value, so a new field or a changed
// default must be entered in both places.
void KydCaptureController::Request::reset(bool releaseStorage)
{
    scene = nullptr;
    nodes.clear();
    // Clearing alone keeps the vector's capacity for the next request.
    if (releaseStorage)
        nodes.shrink_to_fit();
    id = 0;
    frustum = Wm4::Frustum3<float>();
    location = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    direction = Wm4::Vector3<float>(0.0f, 1.0f, 0.0f);
    up = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
    right = Wm4::Vector3<float>(1.0f, 0.0f, 0.0f);
    width = height = 0;
    background = Wm4::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    material = nullptr;
    texture = nullptr;
    picture = QImage();
    perspective = true;
    blankMaterial = true;
}

void KydCaptureController::Request::addInstances(const std::vector<oxDMInstanceId>& instances,
                                                 const oxDMManager& manager)
{
    for (const oxDMInstanceId id : instances)
        if (id.id != 0)
            if (ox::oxSpatial* spatial = manager.getInstanceSpatial(id))
                nodes.emplace_back(spatial);
}

void KydCaptureController::Request::addSpatials(const std::vector<ox::oxSpatial*>& spatials)
{
    for (ox::oxSpatial* spatial : spatials)
        if (spatial)
            nodes.emplace_back(spatial);
}

// Unlike the list versions this stores a null as well; the loops over the nodes skip it.
void KydCaptureController::Request::addSpatial(ox::oxSpatial* spatial)
{
    nodes.emplace_back(spatial);
}

void KydCaptureController::Request::setMaterial(ox::oxMaterialState* newMaterial, ox::oxTextureState* newTexture)
{
    material = newMaterial;
    texture = newTexture;
}

void KydCaptureController::Request::setSizeAndId(int newWidth, int newHeight, uint32_t newId)
{
    width = newWidth;
    height = newHeight;
    id = newId;
}

void KydCaptureController::Request::setScene(ox::oxScene* newScene, bool blank, const Wm4::ColorRGBA& colour)
{
    scene = newScene;
    blankMaterial = blank;
    background = colour;
}

// Projects the nodes' box corners on the axes of the given box and keeps the smallest and largest
// value per axis. The axes must be perpendicular and of unit length for the centre and extents to
// come out right.
void KydCaptureController::Request::fitBox(Wm4::Box3<float>& box) const
{
    float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    // The lowest float is the negated maximum; min() would be the smallest positive one and would
    // hide negative projections.
    float high[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::max()};
    bool any = false;
    for (const ox::oxPointer<ox::oxSpatial>& node : nodes) {
        if (!node || !node->getWorldBound().isValid())
            continue;
        Wm4::Box3<float> bound;
        (void)node->getWorldBound().getBBox(bound);
        // All eight corners are needed, since a node's box may be turned against the axes of the
        // target box.
        Wm4::Vector3<float> corners[8];
        bound.ComputeVertices(corners);
        for (const Wm4::Vector3<float>& corner : corners)
            for (int k = 0; k < 3; ++k) {
                const float d = corner.Dot(box.Axis[k]);
                low[k] = std::min(low[k], d);
                high[k] = std::max(high[k], d);
            }
        any = true;
    }
    if (!any)
        return;
    // The projections are measured from the world origin, not from the old centre, so the new
    // centre is built up from zero. Corners between 2 and 6 along an axis give an extent of 2 and
    // a centre component of 4.
    box.Center = Wm4::Vector3<float>::ZERO;
    for (int k = 0; k < 3; ++k) {
        box.Extent[k] = (high[k] - low[k]) * 0.5f;
        box.Center += box.Axis[k] * ((low[k] + high[k]) * 0.5f);
    }
}

namespace {

// The two points where lines from the eye touch the sphere's circle in the
// plane through the eye perpendicular to `normal`.
void tangentPoints(const Wm4::Vector3<float>& centre, float radius, const Wm4::Vector3<float>& eye,
                   const Wm4::Vector3<float>& normal, Wm4::Vector3<float> out[2])
{
    const Wm4::Vector3<float> v = centre - eye;
    const Wm4::Vector3<float> inPlane = v - normal * v.Dot(normal);
    const float length = inPlane.Length();
    // Also keeps a zero length out of the divisions below.
    if (length <= radius || length <= 0.0f) {
        // The eye inside the circle: its extreme points across the view.
        const Wm4::Vector3<float> across = normal.Cross(inPlane.Length() > 0.0f ? inPlane / length : normal);
        out[0] = centre + across * radius;
        out[1] = centre - across * radius;
        return;
    }
    const Wm4::Vector3<float> towardsEye = -inPlane / length;
    const Wm4::Vector3<float> across = normal.Cross(towardsEye);
    // Right triangle of eye, centre and touching point: for radius 3 and distance 5 the points lie
    // 9 / 5 = 1.8 from the centre towards the eye and 3 * 0.8 = 2.4 to either side.
    const float along = radius * radius / length;
    const float perpendicular = radius * std::sqrt(std::max(0.0f, 1.0f - radius * radius / (length * length)));
    // Starts from the sphere's centre, so the points keep its offset along the normal. That offset
    // does not alter the one screen coordinate the caller reads for this normal.
    const Wm4::Vector3<float> base = centre + towardsEye * along;
    out[0] = base + across * perpendicular;
    out[1] = base - across * perpendicular;
}

Wm4::Vector3<float> project(const Wm4::Matrix4<float>& viewProjection, const Wm4::Vector3<float>& p)
{
    const Wm4::Vector4<float> clip = Wm4::Vector4<float>(p.X(), p.Y(), p.Z(), 1.0f) * viewProjection;
    // A point in the eye's plane has w = 0; dividing by 1 instead keeps the result finite.
    const float w = clip.W() != 0.0f ? clip.W() : 1.0f;
    return Wm4::Vector3<float>(clip.X() / w, clip.Y() / w, clip.Z() / w);
}

} // namespace

void KydCaptureController::Request::frameCamera(const Wm4::Box3<float>& box, const Wm4::Vector3<float>& upVector)
{
    float d = Wm4::Vector3<float>(box.Extent[0], box.Extent[1], box.Extent[2]).Length();
    // Written as a negation so that a NaN extent is turned away too.
    if (!(d > 0.0f))
        return;
    d *= 1.1f;
    // The view runs against the sum of the axes, which puts the eye on their positive side.
    Wm4::Vector3<float> D = -(box.Axis[0] + box.Axis[1] + box.Axis[2]);
    D.Normalize();
    // The up vector must not be parallel to the view direction, or this product is zero. Looking
    // along (0, 1, 0) with up (0, 0, 1) gives right (1, 0, 0).
    Wm4::Vector3<float> R = D.Cross(upVector);
    R.Normalize();
    Wm4::Vector3<float> U = R.Cross(D);
    U.Normalize();
    const float root2 = std::sqrt(2.0f);
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    camera->setPerspective(true);
    const Wm4::Vector3<float> eye = box.Center - D * (root2 * d);
    camera->SetFrame(eye, D, U, R);
    // Near and far enclose a sphere of radius d around the box centre: for d = 1 they are about
    // 0.414 and 2.414.
    camera->SetFrustum(45.0f, 1.0f, root2 * d - d, root2 * d + d);
    // Has to precede the loop, which projects with this camera's matrices.
    camera->updateMatrices();

    float minX = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxY = maxX;
    for (const ox::oxPointer<ox::oxSpatial>& node : nodes) {
        if (!node || !node->getWorldBound().isValid())
            continue;
        const Wm4::Vector3<float> c = node->getWorldBound().getCenter();
        const float r = node->getWorldBound().getRadius();
        Wm4::Vector3<float> points[2];
        // The plane across U yields the left and right limits; the one across R, further down, the
        // lower and upper ones.
        tangentPoints(c, r, eye, U, points);
        for (const Wm4::Vector3<float>& p : points) {
            const float x = project(camera->getViewProjection(), p).X();
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        tangentPoints(c, r, eye, R, points);
        for (const Wm4::Vector3<float>& p : points) {
            const float y = project(camera->getViewProjection(), p).Y();
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // Without a usable node the limits are still infinite and reversed, and the first frustum
    // stays.
    if (minX <= maxX && minY <= maxY) {
        float l = 0, rr = 0, b = 0, t = 0, n = 0, f = 0;
        camera->GetFrustum(l, rr, b, t, n, f);
        const float halfW = (rr - l) * 0.5f;
        const float midW = (l + rr) * 0.5f;
        const float halfH = (t - b) * 0.5f;
        const float midH = (b + t) * 0.5f;
        // Maps normalised coordinates back to the near plane, -1 to the left bound and 1 to the
        // right. With bounds -2 and 2, limits of -0.5 and 0.25 become -1 and 0.5.
        camera->SetFrustum(halfW * minX + midW, halfW * maxX + midW, halfH * minY + midH, halfH * maxY + midH, n, f);
        camera->updateMatrices();
    }
    perspective = camera->isPerspective();
    frustum = camera->GetFrustumEx();
    location = camera->GetLocation();
    direction = camera->GetDVector();
    up = camera->GetUVector();
    right = camera->GetRVector();
}

// The visible set is declared before the functor in the header, so it is already constructed when
// handed over.
KydCaptureController::KydCaptureController(bool keepScene)
    : mCameraNode(new ox::oxCameraNode(new ox::oxCamera)), mFunctor(mVisibleSet), mKeepScene(keepScene)
{}

KydCaptureController::~KydCaptureController() = default;

ox::oxCamera* KydCaptureController::getCamera() const
{
    return mCameraNode ? mCameraNode->editCamera(false, false) : nullptr;
}

void KydCaptureController::updateController(ox::oxGenericRenderingContext* context)
{
    // Both flags come from the caller; the request must be filled in before pending is set, as it
    // is read only once.
    if (!mActive || !mPending)
        return;
    // The view may be still: without a change it draws no frame, and the
    // capture is drawn inside the view's frames.
    if (!mKeepScene && context && context->mEngine && context->mEngine->getScene())
        context->mEngine->getScene()->setDirty(8, false, false);

    ox::oxCamera* camera = getCamera();
    camera->setPerspective(true);
    camera->SetFrustum(-mRequest.frustum.RBound, mRequest.frustum.RBound, -mRequest.frustum.UBound,
                       mRequest.frustum.UBound, mRequest.frustum.DMin, mRequest.frustum.DMax);
    mCameraNode->setLocalTranslate(mRequest.location, false);
    mCameraNode->setLocalDVector(mRequest.direction, false);
    mCameraNode->setLocalRVector(mRequest.right, false);
    mCameraNode->setLocalUVector(mRequest.up, false);
    // The world data follows from the local vectors just set, and the camera's matrices come last.
    mCameraNode->UpdateWorldData();
    camera->updateMatrices();

    mBound = ox::oxBoundingVolume();
    mBound.setCenter(Wm4::Vector3<float>::ZERO);
    (void)mBound.setBoxExtent(Wm4::Vector3<float>::ZERO);
    mVisibleSet.clear();
    bool first = true;
    for (const ox::oxPointer<ox::oxSpatial>& node : mRequest.nodes) {
        if (!node)
            continue;
        // The first node replaces the empty bound instead of growing it, otherwise the world
        // origin would be included: a lone node far away would get a bound reaching back to it.
        if (first) {
            const float r = node->getWorldBound().getRadius();
            mBound.setCenter(node->getWorldBound().getCenter());
            (void)mBound.setBoxExtent(Wm4::Vector3<float>(r, r, r));
            first = false;
        } else {
            mBound.growToContain(node->getWorldBound());
        }
        mFunctor.visit(node.get());
    }
    // The active flag stays set, so the camera and the set remain in use without being rebuilt.
    mPending = false;
}

// The visible set holds plain pointers, so it is emptied along with the request's nodes.
void KydCaptureController::clearController()
{
    mRequest.reset(true);
    mVisibleSet.clear();
    mActive = false;
    mPending = false;
}

} // namespace kyd
