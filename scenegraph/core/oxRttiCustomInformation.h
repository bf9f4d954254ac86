#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

// Record a class attaches to an object for the duration of one save or load;
// the stream owns and deletes it.
struct OX_SCENEGRAPH_API oxRttiCustomInformation {
    virtual ~oxRttiCustomInformation() = default;
};

} // namespace ox
