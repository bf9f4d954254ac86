#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxBindable;

// Keeps the process-wide number of bound GPU resources.
class OX_SCENEGRAPH_API oxLightRenderer {
public:
    oxLightRenderer() = default;
    oxLightRenderer(const oxLightRenderer&) = default;
    oxLightRenderer& operator=(const oxLightRenderer&) = default;
    virtual ~oxLightRenderer() = default;

    static int GetNbBonds() { return sNbBonds; }

private:
    friend class oxBindable;
    static void AddBond() { ++sNbBonds; }
    static void RemoveBond() { --sNbBonds; }

    // A plain counter: binding happens on the rendering thread only.
    static int sNbBonds;
};

} // namespace ox
