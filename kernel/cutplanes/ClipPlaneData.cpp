#include "kernel/cutplanes/ClipPlaneData.h"

#include "kernel/cutplanes/CutPlaneManager.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"

#include "platform/wm4/Wm4Vector4.h"

#include <algorithm>
#include <vector>

namespace kyd {

namespace {

// One cut-plane object of the set: the number of planes its first group
// holds (all its planes when grouped, else 1) and the object.
struct Entry {
    uint32_t firstGroupSize;
    const CutPlaneObject* object;
};

uint32_t countUsedPlanes(const CutPlaneObject& object)
{
    uint32_t used = 0;
    for (const auto& plane : object.getCutPlanes())
        if (plane && !plane->isIgnored())
            ++used;
    return used;
}

} // namespace

ClipPlaneData* MakeClipPlaneData(const CutPlaneManager* manager, unsigned int count, const Wm4::Vector4<float>* planes)
{
    if (!planes)
        count = 0;
    std::vector<Entry> entries;
    uint32_t planeCount = count;
    uint32_t groupCount = count;
    const auto* objects = manager ? manager->getCutPlaneObjects() : nullptr;
    if (objects) {
        for (const auto& object : *objects) {
            if (!object || !object->isActive() || object->getCutPlanes().empty())
                continue;
            const uint32_t used = countUsedPlanes(*object);
            if (used == 0)
                continue;
            entries.push_back(Entry{object->isGrouped() ? used : 1u, object.get()});
            planeCount += used;
            groupCount += object->isGrouped() ? 1u : used;
        }
    }

    clip::EditableClipDataPtr built(clip::MakeClipData(planeCount, groupCount));
    auto bits = std::make_unique<uint32_t[]>(groupCount);
    uint32_t plane = 0;
    uint32_t group = 0;
    for (; group < count; ++group) {
        built->planes[plane++] = planes[group];
        built->groupSizes[group] = 1;
        bits[group] = 0;
    }
    // Planes cut one by one come before groups, and smaller groups before
    // larger ones; the list order is kept among equals, so a set is always
    // built the same way.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.firstGroupSize < b.firstGroupSize; });
    for (const Entry& entry : entries) {
        const bool grouped = entry.object->isGrouped();
        if (grouped) {
            built->groupSizes[group] = 0;
            bits[group] = 0;
        }
        for (const auto& cutPlane : entry.object->getCutPlanes()) {
            if (!cutPlane || cutPlane->isIgnored())
                continue;
            // The renderer removes the side a cut plane's normal points to;
            // a clip plane keeps its positive side.
            built->planes[plane++] = -cutPlane->getPlaneEquation();
            if (grouped) {
                ++built->groupSizes[group];
                bits[group] |= cutPlane->getCutPlaneId();
            } else {
                built->groupSizes[group] = 1;
                bits[group++] = cutPlane->getCutPlaneId();
            }
        }
        if (grouped)
            ++group;
    }

    auto* data = new ClipPlaneData;
    data->allPlanes.reset(clip::CloneClipData(built.get()));
    data->restrictedPlanes.reset(clip::MakeClipData(planeCount, groupCount));
    data->scratchPlanes.reset(clip::MakeClipData(planeCount, groupCount));
    data->polygonBuffer.reset(clip::MakePolygonBuffer(*data->allPlanes));
    data->groupCutBits = std::move(bits);
    return data;
}

void UpdateRestrictedClipPlaneData(ClipPlaneData* data, const ox::oxGeometry* geometry)
{
    if (!data || !geometry)
        return;
    const uint32_t excluded = geometry->getExcludedCutPlaneFlags();
    const clip::PEqCNF& all = *data->allPlanes;
    clip::EditablePEqCNF& restricted = *data->restrictedPlanes;
    uint32_t plane = 0;
    uint32_t keptPlanes = 0;
    uint32_t keptGroups = 0;
    for (uint32_t group = 0; group < all.groupCount; ++group) {
        const uint32_t size = all.groupSizes[group];
        // A plane that must not cut the geometry takes its whole group with
        // it: the group's other planes alone would cut more than the group.
        if ((data->groupCutBits[group] & excluded & 0xFFFFu) == 0) {
            restricted.groupSizes[keptGroups++] = size;
            std::copy_n(all.planes + plane, size, restricted.planes + keptPlanes);
            keptPlanes += size;
        }
        plane += size;
    }
    restricted.planeCount = keptPlanes;
    restricted.groupCount = keptGroups;
}

void DeleteClipPlaneData(ClipPlaneData* data)
{
    delete data;
}

} // namespace kyd
