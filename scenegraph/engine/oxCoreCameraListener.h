#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

// Told by camera updaters after every camera change.
class OX_SCENEGRAPH_API oxCoreCameraListener {
public:
    virtual ~oxCoreCameraListener() = default;
    virtual void cameraChanged() {}

protected:
    oxCoreCameraListener() = default;
};

} // namespace ox
