/*
 * Measures the time between controller updates.
 */
#include "scenegraph/engine/oxGenericRenderingContext.h"

#include "system/oxSystemUtils.h"

namespace ox {

void oxGenericRenderingContext::beforeControllerUpdate()
{
    const int64_t now = oxSystemUtils::GetTimeBaseMs();
    // With mLastTime initially 0, the first call yields the whole time base.
    mElapsedTime = now - mLastTime;
    mLastTime = now;
}

} // namespace ox
