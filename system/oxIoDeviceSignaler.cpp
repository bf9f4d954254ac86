/*
 * Passes reads and writes on to an optional delegate and calls a callback once enough bytes have
 * been written. Requested sizes are counted, with or without a delegate. Both kinds of seek are
 * refused and latch the error, which beginDelegation clears.
 */
#include "system/oxIoDeviceSignaler.h"

#include "system/detail/oxIoDeviceLog.h"

namespace ox {

oxIoDeviceSignaler::oxIoDeviceSignaler(Signal* signal, uint64_t threshold) : mSignal(signal), mThreshold(threshold)
{}

uint64_t oxIoDeviceSignaler::writeBytes(const char* src, uint64_t count)
{
    // Counted before anything is passed on: with threshold 100, writes of 60 and 50 signal during
    // the second, when only the first 60 bytes have gone to the delegate.
    mCounter += count;
    if (mCounter >= mThreshold && mSignal) {
        // Cleared while the callback runs, so its own writes do not signal again.
        Signal* signal = mSignal;
        mSignal = nullptr;
        (*signal)(mDelegate);
        mSignal = signal;
        // Starts again from zero, so the overshoot and any bytes the callback wrote through this
        // device are dropped: after 110 counted bytes the next signal still needs 100 more.
        mCounter = 0;
    }
    return mDelegate ? mDelegate->writeBytes(src, count) : count;
}

uint64_t oxIoDeviceSignaler::readBytes(char* dst, uint64_t count)
{
    if (mDelegate)
        return mDelegate->readBytes(dst, count);
    // A read without a delegate is an error, while a write without one succeeds.
    mError = true;
    return 0;
}

bool oxIoDeviceSignaler::hasError() const
{
    return mError || (mDelegate && mDelegate->hasError());
}

bool oxIoDeviceSignaler::atEnd() const
{
    return mDelegate ? mDelegate->atEnd() : true;
}

uint64_t oxIoDeviceSignaler::tellg()
{
    return mDelegate ? mDelegate->tellg() : 0;
}

uint64_t oxIoDeviceSignaler::tellp()
{
    return mDelegate ? mDelegate->tellp() : 0;
}

bool oxIoDeviceSignaler::seekg(int64_t, SeekStart)
{
    mError = true;
    impl::logIoDeviceCritical("oxIoDeviceSignaler seekg is not supported");
    return false;
}

bool oxIoDeviceSignaler::seekp(int64_t, SeekStart)
{
    mError = true;
    impl::logIoDeviceCritical("oxIoDeviceSignaler seekp is not supported");
    return false;
}

bool oxIoDeviceSignaler::beginDelegation(oxIoDevice* delegate)
{
    clearDelegation();
    mDelegate = delegate;
    mError = false;
    return true;
}

bool oxIoDeviceSignaler::endDelegation()
{
    mDelegate = nullptr;
    return !hasError();
}

void oxIoDeviceSignaler::clearDelegation()
{
    mDelegate = nullptr;
}

} // namespace ox
