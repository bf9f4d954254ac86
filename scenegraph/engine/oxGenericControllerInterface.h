#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <string>
#include <vector>

namespace ox {

class oxGenericRenderingContext;
class oxVisibleSetProducer;

// Base of everything an engine advances once per frame. The engine never
// owns its controllers.
class OX_SCENEGRAPH_API oxGenericControllerInterface {
public:
    oxGenericControllerInterface() = default;
    oxGenericControllerInterface(const oxGenericControllerInterface&) = default;
    oxGenericControllerInterface& operator=(const oxGenericControllerInterface&) = default;
    virtual ~oxGenericControllerInterface() = default;

    virtual void updateController(oxGenericRenderingContext* context) = 0;
    virtual void beforeDraw(oxGenericRenderingContext*) {}
    virtual void clearController() = 0;
    virtual void newPipeline() {}
    virtual void setVisibleProducter(std::vector<oxVisibleSetProducer*>&) {}
    virtual void setControllerEnabled(bool enabled) { mEnabled = enabled; }

    bool isControllerEnabled() const { return mEnabled; }
    int getPriority() const { return mPriority; }
    void setPriority(int priority) { mPriority = priority; }
    const std::string& getStats() const { return mStats; }

    // Lower priorities run first.
    bool operator<(const oxGenericControllerInterface* other) const { return mPriority < other->mPriority; }

protected:
    std::string mStats;
    int mPriority = 0;
    bool mEnabled = true;
};

} // namespace ox
