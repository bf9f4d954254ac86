#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <vector>

namespace ox {

class oxCollisionRecord;

// Owns collision records and intersects every pair of them.
class OX_SCENEGRAPH_API oxLegacyCollisionGroup {
public:
    oxLegacyCollisionGroup() = default;
    ~oxLegacyCollisionGroup();
    oxLegacyCollisionGroup(const oxLegacyCollisionGroup&) = delete;
    oxLegacyCollisionGroup& operator=(const oxLegacyCollisionGroup&) = delete;

    // Takes ownership; false when that record is already in the group.
    bool Add(oxCollisionRecord* record);
    // Deletes the record; false when it is not in the group.
    bool Remove(oxCollisionRecord* record);

    // Every pair i < j in list order.
    void TestIntersection();
    void FindIntersection();
    // Only the pairs in which at least one record has a velocity.
    void TestIntersection(float tMax);
    void FindIntersection(float tMax);

    const std::vector<oxCollisionRecord*>& GetRecords() const { return mRecords; }

protected:
    void clearRecords();

    std::vector<oxCollisionRecord*> mRecords;
};

} // namespace ox
