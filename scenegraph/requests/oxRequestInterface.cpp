/*
 * Sets the predefined priorities and orders requests by level, then weight, then id, then address.
 */
#include "scenegraph/requests/oxRequestInterface.h"

#include <cfloat>
#include <climits>
#include <functional>

namespace ox {

void oxRequestInterface::RequestPriority::clearPriority(PredefinedPriorities predefined)
{
    switch (predefined) {
    case PP_LOWEST:
        weight = -FLT_MAX;
        level = INT_MIN;
        break;
    case PP_HIGHEST:
        weight = FLT_MAX;
        level = INT_MAX;
        break;
    default:
        weight = 0.0f;
        level = 0;
        break;
    }
}

bool oxRequestInterface::RequestPriority::isPriority(PredefinedPriorities predefined) const
{
    return *this == RequestPriority(predefined);
}

bool oxRequestInterface::isHigherPriorityThan(const oxRequestInterface& other) const
{
    // A request of level 3 and weight 0.5 goes before one of level 2 and weight 100.
    if (mPriority.level != other.mPriority.level)
        return mPriority.level > other.mPriority.level;
    if (!(mPriority.weight == other.mPriority.weight))
        return mPriority.weight > other.mPriority.weight;
    // kNoResourceID is the largest id, so at equal priority a request without an id sorts behind
    // those that have one.
    if (mID != other.mID)
        return mID < other.mID;
    return std::greater<const oxRequestInterface*>()(this, &other);
}

} // namespace ox
