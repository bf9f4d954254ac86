/*
 * Caches the power status and asks its source again only when forced or when the refresh interval
 * has run out.
 */
#include "system/oxPowerStatusReader.h"

#include "system/linux/detail/oxPowerStatusLinux.h"
#include "system/oxTimer.h"

namespace ox {

oxPowerStatusReader::oxPowerStatusReader(int64_t refreshIntervalMs, Source source)
    : mRefreshIntervalMs(refreshIntervalMs), mSource(std::move(source))
{
    if (!mSource)
        mSource = [] { return impl::ReadPowerSupplies("/sys/class/power_supply"); };
    updatePowerStatusReader(true);
}

const oxPowerStatus& oxPowerStatusReader::getPowerStatus()
{
    updatePowerStatusReader(false);
    return mStatus;
}

bool oxPowerStatusReader::updatePowerStatusReader(bool force)
{
    const int64_t now = oxTimer::TickCount();
    // With an interval of 250, a call 250 ms after the last read still gets the stored status; one
    // at 251 ms reads again.
    if (!force && now - mLastRead <= mRefreshIntervalMs)
        return false;
    const oxPowerStatus status = mSource();
    const bool changed = status != mStatus;
    mStatus = status;
    mLastRead = now;
    return changed;
}

} // namespace ox
