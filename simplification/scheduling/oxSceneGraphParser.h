#pragma once

#include "system/oxThread.h"

#include <cstdint>

namespace ox {

class oxJobScheduler;
class oxSpatial;

// Cuts the subtree's meshes into jobs under the scheduler's limits and hands
// them to the loader: flat (every mesh, by bytes) without mesh files, by the
// root's children (one output group each) with them.
class oxSceneGraphParser : public oxThread {
public:
    oxSceneGraphParser(oxSpatial* root, oxJobScheduler* scheduler, uint32_t flags)
        : mRoot(root), mScheduler(scheduler), mFlags(flags)
    {}
    ~oxSceneGraphParser() override { waitThread(); }

protected:
    void run() override;

private:
    void parseFlat();
    void parseGroups();

    oxSpatial* mRoot;
    oxJobScheduler* mScheduler;
    uint32_t mFlags;
};

} // namespace ox
