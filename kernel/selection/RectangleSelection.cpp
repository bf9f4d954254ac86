/*
 * Selects geometries by treating the rectangle's view frustum as six more clip planes.
 * frustumPlanes builds them from the two corners, MakeClipPlaneData joins them with the cut
 * planes, and DoSelect tests each candidate from cheap to costly: metadata, then bound, then
 * triangles. One plane set serves the whole loop and is updated for each geometry, so candidates
 * are tested one at a time.
 */
#include "kernel/selection/RectangleSelection.h"

#include "kernel/clip/clipData.h"
#include "kernel/clip/clipGeometry.h"
#include "kernel/clip/oxSyncFetch.h"
#include "kernel/cutplanes/ClipPlaneData.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kyd {

namespace {

// Takes a point from normalised device coordinates back to world space. The vector is a row
// multiplied from the left, and dividing by W undoes the perspective.
Wm4::Vector3<float> unproject(const Wm4::Matrix4<float>& inverseViewProjection, float x, float y, float z)
{
    const Wm4::Vector4<float> p = Wm4::Vector4<float>(x, y, z, 1.0f) * inverseViewProjection;
    return Wm4::Vector3<float>(p.X() / p.W(), p.Y() / p.W(), p.Z() / p.W());
}

// False when the rectangle has no area: its side planes have no normal.
bool frustumPlanes(const ox::oxCamera& camera, const Wm4::Vector2<float>& low, const Wm4::Vector2<float>& high,
                   std::array<clip::Plane, 6>& planes)
{
    const Wm4::Matrix4<float> inverse = camera.getViewProjection().Inverse();
    // The corners go round the rectangle, so entries i and i + 1 share a side.
    const float xs[4] = {low.X(), high.X(), high.X(), low.X()};
    const float ys[4] = {low.Y(), low.Y(), high.Y(), high.Y()};
    Wm4::Vector3<float> nearPoints[4];
    Wm4::Vector3<float> farPoints[4];
    Wm4::Vector3<float> inside = Wm4::Vector3<float>::ZERO;
    for (int i = 0; i < 4; ++i) {
        nearPoints[i] = unproject(inverse, xs[i], ys[i], -1.0f);
        farPoints[i] = unproject(inverse, xs[i], ys[i], 1.0f);
        // The weight 0.125 is one eighth, so inside ends as the mean of the eight corners, a point
        // within the frustum that orients the planes.
        inside += (nearPoints[i] + farPoints[i]) * 0.125f;
    }
    // Builds the plane through on that is spanned by a and b, with its normal turned towards
    // inside. It needs inside to be complete, as it is captured by reference.
    auto plane = [&inside](const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, const Wm4::Vector3<float>& on,
                           clip::Plane& out) {
        Wm4::Vector3<float> normal = a.Cross(b);
        // Parallel or zero edges give a zero cross product, which cannot be normalised; the
        // negated test refuses NaN as well.
        if (!(normal.Length() > 0.0f))
            return false;
        normal.Normalize();
        float d = -normal.Dot(on);
        // Whatever the handedness of the camera, the frustum is the kept side.
        if (normal.Dot(inside) + d < 0.0f) {
            normal = -normal;
            d = -d;
        }
        out = clip::Plane(normal.X(), normal.Y(), normal.Z(), d);
        return true;
    };
    // Each side plane is spanned by one near edge and the edge running from near to far; next
    // wraps from 3 to 0 to close the loop.
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4;
        if (!plane(nearPoints[next] - nearPoints[i], farPoints[i] - nearPoints[i], nearPoints[i], planes[i]))
            return false;
    }
    if (!plane(nearPoints[3] - nearPoints[0], nearPoints[1] - nearPoints[0], nearPoints[0], planes[4]))
        return false;
    // The far plane is the near plane turned round and moved to a far corner. With a near normal
    // of (0, 0, 1) and a far corner at z = 10 it becomes (0, 0, -1, 10), which keeps z up to 10.
    planes[5] = clip::Plane(-planes[4].X(), -planes[4].Y(), -planes[4].Z(),
                            Wm4::Vector3<float>(planes[4].X(), planes[4].Y(), planes[4].Z()).Dot(farPoints[0]));
    return true;
}

// Settles a geometry whose bound the planes cut. It relies on restrictedPlanes having been updated
// for this same geometry.
bool trianglesReachInside(const ox::oxGeometry& geometry, ClipPlaneData& set)
{
    ox::oxSyncFetch::ResourceData data;
    ox::oxSyncFetch::CheckAndLoadGeometry(&geometry, data);
    // A geometry whose data could not be read is left out: the fetch has
    // said why, and guessing from its bound would select what is cut away.
    const bool reaches =
        data.readable() && clip::CheckTriangles(&geometry, *set.restrictedPlanes, set.scratchPlanes.get(), set.polygonBuffer.get());
    // Runs after the triangles have been tested, and also when the data was not readable, so each
    // load call has its matching unload call.
    ox::oxSyncFetch::CheckAndUnloadGeometry(&geometry, data);
    return reaches;
}

} // namespace

void RectangleSelection::DoSelect(const ox::oxCamera* camera, const std::vector<ox::oxRenderableSpatial*>& renderables,
                                  const Wm4::Vector2<float>& cornerA, const Wm4::Vector2<float>& cornerB,
                                  std::vector<ox::oxGeometry*>& out, const oxDMRenderer* renderer,
                                  CutPlaneManager* manager)
{
    out.clear();
    if (!camera || renderables.empty())
        return;
    // Sorting each axis accepts any pair of opposite corners: (0.5, -0.2) and (-0.1, 0.3) give low
    // (-0.1, -0.2) and high (0.5, 0.3).
    const Wm4::Vector2<float> low(std::min(cornerA.X(), cornerB.X()), std::min(cornerA.Y(), cornerB.Y()));
    const Wm4::Vector2<float> high(std::max(cornerA.X(), cornerB.X()), std::max(cornerA.Y(), cornerB.Y()));
    std::array<clip::Plane, 6> frustum;
    if (!frustumPlanes(*camera, low, high, frustum))
        return;
    // The frustum's planes come first, a group each, which no geometry
    // escapes; then the active cut planes as the renderer groups them.
    const ClipPlaneDataPtr set(MakeClipPlaneData(manager, unsigned(frustum.size()), frustum.data()));
    out.reserve(renderables.size());
    const oxDMRenderer::VisibleSpace space = renderer ? renderer->getVisibleSpace() : oxDMRenderer::NormalSpace;
    for (ox::oxRenderableSpatial* candidate : renderables) {
        auto* geometry = ox::oxStaticCast<ox::oxGeometry>(candidate);
        if (!geometry)
            continue;
        const auto* md =
            ox::oxStaticCast<const RendererMetaData>(geometry->findMetadata(RendererMetaData::MetadataTypeId));
        if (!md || oxDMRenderer::IsObjectGhosted(md, space, false))
            continue;
        // Must come before both tests below, which read the restricted planes; otherwise they
        // would still be those of the previous candidate.
        UpdateRestrictedClipPlaneData(set.get(), geometry);
        const int side = clip::CheckSpatial(geometry, *set->restrictedPlanes);
        // A side of 1 is accepted on the bound alone, 0 needs the triangles, and any other value
        // is rejected. The order of the conditions keeps geometry from being loaded without need.
        if (side == 1 || (side == 0 && trianglesReachInside(*geometry, *set)))
            out.push_back(geometry);
    }
}

} // namespace kyd
