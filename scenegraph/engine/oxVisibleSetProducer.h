#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxLODPolicy;
class oxRenderableSpatial;

// A pass or stage that produces a visible set other passes consume. Removed
// items are nulled, not erased, so that indices held by consumers stay valid;
// consumers skip null entries.
class OX_SCENEGRAPH_API oxVisibleSetProducer {
public:
    virtual ~oxVisibleSetProducer() = default;

    virtual const std::vector<oxRenderableSpatial*>& getVisibleSet() const = 0;
    virtual std::vector<oxRenderableSpatial*>& editVisibleSet() = 0;
    virtual uint32_t getResourceValidationMask() const = 0;

    void setLODPolicy(oxLODPolicy* policy) { mLODPolicy = policy; }
    oxLODPolicy* editLODPolicy() { return mLODPolicy; }

    void clear() { editVisibleSet().clear(); }
    void copyVisibleSet(std::vector<oxRenderableSpatial*>& out, bool append) const;
    bool removeVisibleItem(oxRenderableSpatial* item);

protected:
    oxVisibleSetProducer();

private:
    oxLODPolicy* mLODPolicy;
};

} // namespace ox
