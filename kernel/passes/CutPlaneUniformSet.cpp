#include "kernel/passes/CutPlaneUniformSet.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/shading/oxShader.h"
#include "scenegraph/nodes/oxCutPlane.h"

#include <algorithm>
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
