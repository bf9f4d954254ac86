#pragma once

namespace ox {

class oxEngineInterface;

// Hook a client gives to build its own pipeline into an engine.
class oxPipelineInstanciation {
public:
    virtual ~oxPipelineInstanciation() = default;
    virtual bool instanciateCustomPipeline(oxEngineInterface*) { return true; }
};

} // namespace ox
