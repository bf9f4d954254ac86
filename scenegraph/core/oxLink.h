#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxRttiInterface;

// Per-object record of a load: the loaded object and the old link ids its Load
// read, handed back in the same order to its Link.
class OX_SCENEGRAPH_API oxLink {
public:
    explicit oxLink(oxRttiInterface* object) : mObject(object) {}
    oxLink(const oxLink&) = default;
    oxLink(oxLink&&) = default;
    oxLink& operator=(const oxLink&) = default;
    oxLink& operator=(oxLink&&) = default;

    oxRttiInterface* getObject() const { return mObject; }
    // The id at the cursor; the cursor moves on. Past the last id: 0 (null).
    oxRttiInterface* getLinkID()
    {
        if (mCursor < 0 || static_cast<size_t>(mCursor) >= mIds.size())
            return nullptr;
        return mIds[mCursor++];
    }
    // Appends an id without counting it in the stream's link map.
    void addInterface(oxRttiInterface* id) { mIds.push_back(id); }
    int getIdCount() const { return static_cast<int>(mIds.size()); }

private:
    oxRttiInterface* mObject;
    int32_t mCursor = 0;
    std::vector<oxRttiInterface*> mIds;
};

} // namespace ox
