#include "scenegraph/engine/oxVisibleSetProducer.h"

namespace ox {

// The shared base level-of-detail policy belongs to the LOD node, which this
// tree does not have yet: producers start without a policy until it does.
oxVisibleSetProducer::oxVisibleSetProducer() : mLODPolicy(nullptr) {}

void oxVisibleSetProducer::copyVisibleSet(std::vector<oxRenderableSpatial*>& out, bool append) const
{
    const std::vector<oxRenderableSpatial*>& set = getVisibleSet();
    if (append)
        out.insert(out.end(), set.begin(), set.end());
    else
        out = set;
}

bool oxVisibleSetProducer::removeVisibleItem(oxRenderableSpatial* item)
{
    bool removed = false;
    for (oxRenderableSpatial*& entry : editVisibleSet()) {
        if (entry == item) {
            entry = nullptr;
            removed = true;
        }
    }
    return removed;
}

} // namespace ox
