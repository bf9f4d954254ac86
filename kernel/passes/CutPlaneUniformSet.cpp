#include "kernel/passes/CutPlaneUniformSet.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/shading/oxShader.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/nodes/oxCutPlane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kyd {

namespace {

constexpr char kEqsPrefix[] = "CutPlaneEqs[";
constexpr char kGroupPrefix[] = "CutPlaneGroupId[";
constexpr char kIdPrefix[] = "CutPlaneId[";

// Writes "n]" behind the prefix, in place.
template <std::size_t N>
const char* indexName(std::array<char, N>& buffer, std::size_t prefixLength, int32_t index)
{
    std::snprintf(buffer.data() + prefixLength, N - prefixLength, "%d]", int(index));
    return buffer.data();
}

// The shaders cut the groups 1 to 8 only where every plane of the group cuts;
// any other group id cuts on its own.
bool inCutGroup(uint32_t group)
{
    return group >= 1 && group <= 8;
}

// Whether the whole box lies on the positive (cut) side of the plane, with a
// margin well above the float rounding of the shaders' test, so that a box
// touching the plane is kept.
bool boxOnCutSide(const Wm4::Vector4<float>& plane, const Wm4::Vector3<float>& centre,
                  const Wm4::Vector3<float>& extent)
{
    const double atCentre =
        double(plane[0]) * centre[0] + double(plane[1]) * centre[1] + double(plane[2]) * centre[2] + plane[3];
    const double reach = std::fabs(double(plane[0])) * extent[0] + std::fabs(double(plane[1])) * extent[1] +
                         std::fabs(double(plane[2])) * extent[2];
    const double scale = std::fabs(double(plane[0]) * centre[0]) + std::fabs(double(plane[1]) * centre[1]) +
                         std::fabs(double(plane[2]) * centre[2]) + std::fabs(double(plane[3])) + reach;
    return atCentre - reach > 1e-4 * scale + 1e-30;
}

// The same on the negative (kept) side.
bool boxOnKeptSide(const Wm4::Vector4<float>& plane, const Wm4::Vector3<float>& centre,
                   const Wm4::Vector3<float>& extent)
{
    const Wm4::Vector4<float> flipped(-plane[0], -plane[1], -plane[2], -plane[3]);
    return boxOnCutSide(flipped, centre, extent);
}

} // namespace

CutPlaneUniformSet::CutPlaneUniformSet()
{
    static_assert(sizeof(kEqsPrefix) - 1 + 4 <= 18 && sizeof(kGroupPrefix) - 1 + 4 <= 22 &&
                      sizeof(kIdPrefix) - 1 + 4 <= 17,
                  "every buffer holds its prefix, two digits, the bracket and the terminator");
    std::memcpy(mEqsName.data(), kEqsPrefix, sizeof(kEqsPrefix));
    std::memcpy(mGroupName.data(), kGroupPrefix, sizeof(kGroupPrefix));
    std::memcpy(mIdName.data(), kIdPrefix, sizeof(kIdPrefix));
}

int32_t CutPlaneUniformSet::BitNumber(uint32_t id)
{
    return 8 * int32_t((id & 0xFF00u) != 0) + 4 * int32_t((id & 0xF0F0u) != 0) + 2 * int32_t((id & 0xCCCCu) != 0) +
           int32_t((id & 0xAAAAu) != 0);
}

void CutPlaneUniformSet::collect(const std::vector<ox::oxCutPlane*>& planes)
{
    mValidMask = 0;
    mCount = 0;
    mGrouped = false;
    mPlanes.clear();
    for (const ox::oxCutPlane* plane : planes) {
        if (!plane || !plane->isCutPlaneEnabled())
            continue;
        const uint32_t id = plane->getCutPlaneId();
        // A plane the manager has not numbered yet (no id, or not one bit)
        // has no slot of its own: it would overwrite another plane's.
        if (id == 0 || (id & (id - 1)) != 0 || id > 0xFFFFu)
            continue;
        const int32_t bit = BitNumber(id);
        mPlanes.push_back({bit, plane->getPlaneEquation(), plane->getCutPlaneGroupId(), id});
        if (plane->getCutPlaneGroupId() != 0)
            mGrouped = true;
        mCount = std::max(mCount, bit + 1);
        mValidMask |= 1u << uint32_t(bit);
    }
}

bool CutPlaneUniformSet::cutsAway(const ox::oxBoundingVolume& bound, uint32_t excludedIds) const
{
    if (mPlanes.empty() || !bound.isValid() || bound.getRadius() < 0.0f)
        return false;
    const Wm4::Vector3<float> centre = bound.getCenter();
    const Wm4::Vector3<float> extent = bound.getExtent();
    // Per group 1 to 8: bit g set when a plane of the group cuts the whole
    // box, and when one does not.
    uint32_t cutGroups = 0;
    uint32_t keptGroups = 0;
    for (const Plane& plane : mPlanes) {
        if ((excludedIds & plane.id) != 0)
            continue;
        const bool cuts = boxOnCutSide(plane.equation, centre, extent);
        if (!mGrouped || !inCutGroup(plane.groupId)) {
            if (cuts)
                return true;
            continue;
        }
        (cuts ? cutGroups : keptGroups) |= 1u << plane.groupId;
    }
    return (cutGroups & ~keptGroups) != 0;
}

bool CutPlaneUniformSet::cutsNothing(const ox::oxBoundingVolume& bound, uint32_t excludedIds) const
{
    if (mPlanes.empty())
        return true;
    if (!bound.isValid() || bound.getRadius() < 0.0f)
        return false;
    const Wm4::Vector3<float> centre = bound.getCenter();
    const Wm4::Vector3<float> extent = bound.getExtent();
    // Per group 1 to 8: bit g set when the group has a plane, and when one
    // of its planes keeps the whole box.
    uint32_t groups = 0;
    uint32_t keptGroups = 0;
    for (const Plane& plane : mPlanes) {
        if ((excludedIds & plane.id) != 0)
            continue;
        const bool keeps = boxOnKeptSide(plane.equation, centre, extent);
        if (!mGrouped || !inCutGroup(plane.groupId)) {
            if (!keeps)
                return false;
            continue;
        }
        groups |= 1u << plane.groupId;
        if (keeps)
            keptGroups |= 1u << plane.groupId;
    }
    return (groups & ~keptGroups) == 0;
}

void CutPlaneUniformSet::send(const ox::oxShader& shader)
{
    ox::oxGLRenderer::SetValidCutPlanesMask(mValidMask);
    for (const Plane& plane : mPlanes) {
        shader.setUniformNameVec4f(indexName(mEqsName, sizeof(kEqsPrefix) - 1, plane.bit),
                                   static_cast<const float*>(plane.equation), 1);
        const int32_t id = int32_t(plane.id);
        shader.setUniformNameScalari(indexName(mIdName, sizeof(kIdPrefix) - 1, plane.bit), &id, 1);
        if (mGrouped) {
            const int32_t group = int32_t(plane.groupId);
            shader.setUniformNameScalari(indexName(mGroupName, sizeof(kGroupPrefix) - 1, plane.bit), &group, 1);
        }
    }
    shader.setUniformNameScalari("CutPlaneQty", &mCount, 1);
}

} // namespace kyd
