/*
 * Combines the variables of two compile contexts.
 */
#include "scenegraph/engine/oxGenericPassPipelineCompileContext.h"

namespace ox {

void oxGenericPassPipelineCompileContext::merge(const oxGenericPassPipelineCompileContext* other)
{
    if (!other || other == this)
        return;
    // Inserting skips names already present, so existing entries win; the other's mLog and
    // mSuccess are not taken over.
    mGlobalVariables.insert(other->mGlobalVariables.begin(), other->mGlobalVariables.end());
    mOutputVariables.insert(other->mOutputVariables.begin(), other->mOutputVariables.end());
}

} // namespace ox
