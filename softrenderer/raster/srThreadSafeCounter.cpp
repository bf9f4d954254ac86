/*
 * Both reads copy the value while holding the mutex, so no two callers claim the same number.
 */
#include "softrenderer/raster/srThreadSafeCounter.h"

namespace sr {

srThreadSafeCounter::~srThreadSafeCounter() = default;

void srThreadSafeCounter::getValue(unsigned& out)
{
    ox::oxMutexLocker lock(mMutex);
    out = mValue;
}

void srThreadSafeCounter::getAndIncrementValue(unsigned& out)
{
    ox::oxMutexLocker lock(mMutex);
    out = mValue++;
}

} // namespace sr
