/*
 * Frees a builder's batch objects through one static helper, at destruction or on request.
 */
#include "rendering/batching/oxRenderingSetBuilderInterface.h"

#include "rendering/batching/oxBatchRenderContext.h"

namespace ox {

oxRenderingSetBuilderInterface::~oxRenderingSetBuilderInterface()
{
    cleanBatch(mBatches);
}

void oxRenderingSetBuilderInterface::cleanBatch(oxBatchContexts& batches)
{
    for (oxBatchRenderContext* batch : batches.mBatches)
        delete batch;
    // Drops the now dangling pointers, so a second clean deletes nothing twice.
    batches.mBatches.clear();
    batches.mUsed = 0;
}

} // namespace ox
