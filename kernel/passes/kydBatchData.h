#pragma once

#include "rendering/batching/oxBatchData.h"

namespace ox {
class oxMaterialState;
} // namespace ox

// What the G-buffer fill hands to the per-item callback of a batch: the
// material that stands in for a selected item's own.
class kydBatchData : public ox::oxBatchData {
public:
    explicit kydBatchData(const ox::oxMaterialState* highlight) : oxBatchData(BT_LIGHT), mHighlight(highlight) {}

    // Not owned; may be null (the item then keeps its own material).
    const ox::oxMaterialState* getHighlightMaterial() const { return mHighlight; }

private:
    const ox::oxMaterialState* mHighlight;
};
