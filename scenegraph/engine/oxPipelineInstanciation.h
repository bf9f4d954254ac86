#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxEngineInterface;

// Hook a client gives to build its own pipeline into an engine.
class OX_SCENEGRAPH_API oxPipelineInstanciation {
public:
    virtual ~oxPipelineInstanciation() = default;
    virtual bool instanciateCustomPipeline(oxEngineInterface*) { return true; }
};

} // namespace ox
