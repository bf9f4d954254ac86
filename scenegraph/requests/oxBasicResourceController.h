#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <vector>

namespace ox {

class oxEngineInterface;
class oxVisibleSetProducer;

// The engine controller without threads: every frame it loads, on the main
// thread, whatever the visible geometries lack.
class OX_SCENEGRAPH_API oxBasicResourceController : public oxGenericControllerInterface {
public:
    explicit oxBasicResourceController(oxEngineInterface* engine) : mEngine(engine) {}

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override {}
    void newPipeline() override {}

private:
    oxEngineInterface* mEngine;
    std::vector<oxVisibleSetProducer*> mProducers; // reused every frame
};

} // namespace ox
