#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox {

// One triangle hit by a pick: the geometry (referenced), the line parameter,
// the triangle index and the barycentric weights of V0, V1, V2. Records
// compare by t alone.
class OX_SCENEGRAPH_API oxPickRecord {
public:
    oxPointer<oxSpatial> Intersected;
    float T = 0.0f;
    int Triangle = 0;
    float Bary0 = 0.0f;
    float Bary1 = 0.0f;
    float Bary2 = 0.0f;

    bool operator==(const oxPickRecord& other) const { return T == other.T; }
    bool operator!=(const oxPickRecord& other) const { return !(T == other.T); }
    bool operator<(const oxPickRecord& other) const { return T < other.T; }
    bool operator<=(const oxPickRecord& other) const { return T <= other.T; }
    bool operator>(const oxPickRecord& other) const { return T > other.T; }
    bool operator>=(const oxPickRecord& other) const { return T >= other.T; }
};

} // namespace ox
