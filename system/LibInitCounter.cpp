#include "system/LibInitCounter.h"

namespace ox {

LibInitCounter::LibInitCounter(const char* name) : mName(name ? name : "n/a")
{}

bool LibInitCounter::incrementInitCounter()
{
    mStartedOnce = true;
    return ++mCount == 1;
}

bool LibInitCounter::decrementInitCounter()
{
    if (mCount <= 0)
        return false;
    return --mCount == 0;
}

} // namespace ox
