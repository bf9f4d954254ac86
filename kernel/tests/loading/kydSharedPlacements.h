#pragma once

// What the loader tests check after a load through the model manager: the
// geometries below the model root that share their buffers, and the
// instances that place them.

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"

#include <map>
#include <vector>

namespace kyd::test {

inline void collectGeometries(ox::oxSpatial* spatial, std::vector<ox::oxGeometry*>& out)
{
    if (!spatial)
        return;
    if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial))
        out.push_back(geometry);
    if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            collectGeometries(node->getChild(i), out);
}

// The nearest instance at or above spatial; 0 when none.
inline oxDMInstanceId nearestInstance(const ox::oxSpatial* spatial)
{
    for (; spatial; spatial = spatial->getParent())
        if (oxDMManager::getInstanceId(spatial) != oxDMInstanceId())
            return oxDMManager::getInstanceId(spatial);
    return oxDMInstanceId();
}

// One placement of a shared vertex buffer.
struct Placement {
    ox::oxGeometry* geometry;
    oxDMInstanceId instance;
    oxDMComponentId component;
};

// The placements of every vertex buffer that more than one geometry below
// root uses.
inline std::vector<std::vector<Placement>> sharedPlacements(ox::oxNode* root, const oxDMDatabase& database)
{
    std::vector<ox::oxGeometry*> geometries;
    collectGeometries(root, geometries);
    std::map<const void*, std::vector<Placement>> byBuffer;
    for (ox::oxGeometry* geometry : geometries) {
        const oxDMInstanceId instance = nearestInstance(geometry);
        byBuffer[geometry->getVertexBuffer()].push_back({geometry, instance, database.getComponentId(instance)});
    }
    std::vector<std::vector<Placement>> shared;
    for (auto& [buffer, placements] : byBuffer)
        if (buffer && placements.size() > 1)
            shared.push_back(placements);
    return shared;
}

} // namespace kyd::test
