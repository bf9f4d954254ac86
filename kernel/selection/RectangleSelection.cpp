#include "kernel/selection/RectangleSelection.h"

#include "kernel/clip/clipData.h"
#include "kernel/clip/clipGeometry.h"
#include "kernel/clip/oxSyncFetch.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kyd {

namespace {

// The rectangle's frustum and the active cut planes as one clip set: a
// group per frustum plane, which no geometry escapes, then the cut-plane
// groups, each with the cut-plane bits that let a geometry escape it.
struct SelectionPlanes {
    clip::EditableClipDataPtr all;
    std::vector<uint32_t> groupBits;
    clip::EditableClipDataPtr restricted;
    clip::EditableClipDataPtr scratch;
    clip::PolygonBufferPtr buffer;
};

struct CutPlaneEntry {
    uint32_t planeCount;
    bool grouped;
    std::vector<const ox::oxCutPlane*> planes;
};

std::vector<CutPlaneEntry> activeCutPlanes(const CutPlaneManager* manager)
{
    std::vector<CutPlaneEntry> entries;
    const auto* objects = manager ? manager->getCutPlaneObjects() : nullptr;
    if (!objects)
        return entries;
    for (const ox::oxPointer<CutPlaneObject>& object : *objects) {
        if (!object || !object->isActive())
            continue;
        CutPlaneEntry entry{0, object->isGrouped(), {}};
        for (const ox::oxPointer<ox::oxCutPlane>& plane : object->getCutPlanes())
            if (plane && !plane->isIgnored())
                entry.planes.push_back(plane.get());
        if (entry.planes.empty())
            continue;
        entry.planeCount = entry.grouped ? uint32_t(entry.planes.size()) : 1u;
        entries.push_back(std::move(entry));
    }
    // Planes that cut alone first, then groups by size: the result of a
    // clip does not depend on the order, the layout does.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CutPlaneEntry& a, const CutPlaneEntry& b) { return a.planeCount < b.planeCount; });
    return entries;
}

SelectionPlanes makeSelectionPlanes(const std::array<clip::Plane, 6>& frustum, const CutPlaneManager* manager)
{
    const std::vector<CutPlaneEntry> entries = activeCutPlanes(manager);
    uint32_t planeCount = uint32_t(frustum.size());
    uint32_t groupCount = uint32_t(frustum.size());
    for (const CutPlaneEntry& entry : entries) {
        planeCount += uint32_t(entry.planes.size());
        groupCount += entry.grouped ? 1u : uint32_t(entry.planes.size());
    }
    SelectionPlanes set;
    set.all.reset(clip::MakeClipData(planeCount, groupCount));
    set.groupBits.assign(groupCount, 0u);
    uint32_t plane = 0;
    uint32_t group = 0;
    for (const clip::Plane& equation : frustum) {
        set.all->planes[plane++] = equation;
        set.all->groupSizes[group++] = 1;
    }
    for (const CutPlaneEntry& entry : entries) {
        for (std::size_t i = 0; i < entry.planes.size(); ++i) {
            // A cut plane removes the side its normal points to; the clip
            // set keeps the positive side.
            set.all->planes[plane++] = -entry.planes[i]->getPlaneEquation();
            const uint32_t bits = entry.planes[i]->getCutPlaneId();
            if (!entry.grouped || i == 0) {
                set.all->groupSizes[group] = 1;
                set.groupBits[group] = bits;
                ++group;
            } else {
                ++set.all->groupSizes[group - 1];
                set.groupBits[group - 1] |= bits;
            }
        }
    }
    set.restricted.reset(clip::MakeClipData(planeCount, groupCount));
    set.scratch.reset(clip::MakeClipData(planeCount, groupCount));
    set.buffer.reset(clip::MakePolygonBuffer(*set.all));
    return set;
}

// Only the groups that can cut the geometry: a cut plane it is excluded from
// drops its whole group.
void restrictTo(SelectionPlanes& set, const ox::oxGeometry& geometry)
{
    const uint32_t excluded = geometry.getExcludedCutPlaneFlags();
    uint32_t source = 0;
    uint32_t planes = 0;
    uint32_t groups = 0;
    for (uint32_t g = 0; g < set.all->groupCount; ++g) {
        const uint32_t size = set.all->groupSizes[g];
        if ((set.groupBits[g] & excluded & 0xFFFFu) == 0) {
            std::copy_n(set.all->planes + source, size, set.restricted->planes + planes);
            set.restricted->groupSizes[groups++] = size;
            planes += size;
        }
        source += size;
    }
    set.restricted->planeCount = planes;
    set.restricted->groupCount = groups;
}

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
    const float xs[4] = {low.X(), high.X(), high.X(), low.X()};
    const float ys[4] = {low.Y(), low.Y(), high.Y(), high.Y()};
    Wm4::Vector3<float> nearPoints[4];
    Wm4::Vector3<float> farPoints[4];
    Wm4::Vector3<float> inside = Wm4::Vector3<float>::ZERO;
    for (int i = 0; i < 4; ++i) {
        nearPoints[i] = unproject(inverse, xs[i], ys[i], -1.0f);
        farPoints[i] = unproject(inverse, xs[i], ys[i], 1.0f);
        inside += (nearPoints[i] + farPoints[i]) * 0.125f;
    }
    auto plane = [&inside](const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, const Wm4::Vector3<float>& on,
                           clip::Plane& out) {
        Wm4::Vector3<float> normal = a.Cross(b);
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
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4;
        if (!plane(nearPoints[next] - nearPoints[i], farPoints[i] - nearPoints[i], nearPoints[i], planes[i]))
            return false;
    }
    if (!plane(nearPoints[3] - nearPoints[0], nearPoints[1] - nearPoints[0], nearPoints[0], planes[4]))
        return false;
    planes[5] = clip::Plane(-planes[4].X(), -planes[4].Y(), -planes[4].Z(),
                            Wm4::Vector3<float>(planes[4].X(), planes[4].Y(), planes[4].Z()).Dot(farPoints[0]));
    return true;
}

bool trianglesReachInside(const ox::oxGeometry& geometry, SelectionPlanes& set)
{
    ox::oxSyncFetch::ResourceData data;
    ox::oxSyncFetch::CheckAndLoadGeometry(&geometry, data);
    // A geometry whose data could not be read is left out: the fetch has
    // said why, and guessing from its bound would select what is cut away.
    const bool reaches =
        data.readable() && clip::CheckTriangles(&geometry, *set.restricted, set.scratch.get(), set.buffer.get());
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
    const Wm4::Vector2<float> low(std::min(cornerA.X(), cornerB.X()), std::min(cornerA.Y(), cornerB.Y()));
    const Wm4::Vector2<float> high(std::max(cornerA.X(), cornerB.X()), std::max(cornerA.Y(), cornerB.Y()));
    std::array<clip::Plane, 6> frustum;
    if (!frustumPlanes(*camera, low, high, frustum))
        return;
    SelectionPlanes set = makeSelectionPlanes(frustum, manager);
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
        restrictTo(set, *geometry);
        const int side = clip::CheckSpatial(geometry, *set.restricted);
        if (side == 1 || (side == 0 && trianglesReachInside(*geometry, set)))
            out.push_back(geometry);
    }
}

} // namespace kyd
