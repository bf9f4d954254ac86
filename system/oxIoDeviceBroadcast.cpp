/*
 * Fans writes and write seeks out to a list of devices and presents them as one output. Errors
 * come from two places: the flag latched here and the targets' own state, which hasError asks
 * afresh on each call. The reading half of the interface is refused with a critical log record.
 */
#include "system/oxIoDeviceBroadcast.h"

#include "system/detail/oxIoDeviceLog.h"

namespace ox {

oxIoDeviceBroadcast::oxIoDeviceBroadcast(const std::vector<oxIoDevice*>& targets) : mTargets(targets)
{}

uint64_t oxIoDeviceBroadcast::writeBytes(const char* src, uint64_t count)
{
    for (oxIoDevice* target : mTargets) {
        // Targets before the failing one already hold the bytes and those after it get none, so
        // the outputs may differ from here on.
        if (target->writeBytes(src, count) != count || target->hasError()) {
            mError = true;
            return 0;
        }
    }
    return hasError() ? 0 : count;
}

bool oxIoDeviceBroadcast::hasError() const
{
    for (const oxIoDevice* target : mTargets) {
        if (target->hasError())
            return true;
    }
    return mError;
}

bool oxIoDeviceBroadcast::seekp(int64_t offset, SeekStart origin)
{
    // Unlike a write, a seek still goes on to the remaining targets after one has refused.
    for (oxIoDevice* target : mTargets) {
        if (!target->seekp(offset, origin))
            mError = true;
    }
    return !mError;
}

uint64_t oxIoDeviceBroadcast::tellp()
{
    if (mTargets.empty())
        return 0;
    // The first target's position is the reference: positions 10, 10 and 12 latch the error and
    // give 0.
    const uint64_t position = mTargets.front()->tellp();
    for (size_t i = 1; i < mTargets.size(); ++i) {
        if (mTargets[i]->tellp() != position) {
            mError = true;
            return 0;
        }
    }
    return position;
}

uint64_t oxIoDeviceBroadcast::readBytes(char*, uint64_t)
{
    impl::logIoDeviceCritical("oxIoDeviceBroadcast readBytes is not supported");
    mError = true;
    return 0;
}

bool oxIoDeviceBroadcast::seekg(int64_t, SeekStart)
{
    impl::logIoDeviceCritical("oxIoDeviceBroadcast seekg is not supported");
    mError = true;
    return false;
}

uint64_t oxIoDeviceBroadcast::tellg()
{
    impl::logIoDeviceCritical("oxIoDeviceBroadcast tellg is not supported");
    mError = true;
    return 0;
}

bool oxIoDeviceBroadcast::atEnd() const
{
    // Being const, this only logs; the other refused calls latch the error too.
    impl::logIoDeviceCritical("oxIoDeviceBroadcast atEnd is not supported");
    return false;
}

} // namespace ox
