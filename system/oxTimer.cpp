/*
 * Supplies two stopwatches that read the monotonic clock, which setting the system time does not
 * move, and a generator of ordering stamps. oxTimer keeps one snapped reading in milliseconds and
 * compares it with a fresh one when asked. oxHighResTimer keeps a start and a stop reading in
 * nanoseconds and converts them to floating-point times on each query.
 */
#include "system/oxTimer.h"

#include <ctime>

namespace ox {

namespace {
std::int64_t nowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
} // namespace

std::int64_t oxTimer::TickCount()
{
    // The division drops the fraction: readings at 1.9 ms and 2.1 ms give 1 and 2, one tick apart
    // although 0.2 ms passed.
    return nowNanoseconds() / 1000000LL;
}

oxTimer::oxTimer(bool snap) : mSnapTime(snap ? TickCount() : kNotSnapped)
{}

void oxTimer::snapTime()
{
    mSnapTime = TickCount();
}

std::int64_t oxTimer::elapsedAt(std::int64_t now) const
{
    return isTimeSnapped() ? now - mSnapTime : kNeverElapsed;
}

std::int64_t oxTimer::getElapsedMs() const
{
    return elapsedAt(TickCount());
}

std::int64_t oxTimer::getElapsedMs(bool resnap)
{
    // Measured before snapTime overwrites the reading it depends on.
    const std::int64_t elapsed = elapsedAt(TickCount());
    if (resnap)
        snapTime();
    return elapsed;
}

bool oxTimer::isElapsedMs(std::int64_t ms) const
{
    // The unsnapped case needs its own test: kNeverElapsed > ms would be false for the largest ms.
    return !isTimeSnapped() || getElapsedMs() > ms;
}

bool oxTimer::isElapsedSec(std::int64_t seconds) const
{
    // Beyond the range of milliseconds the answer is known without multiplying.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (!isTimeSnapped() || seconds < -kLimit)
        return true;
    if (seconds > kLimit)
        return false;
    return getElapsedMs() > seconds * 1000;
}

const Stamp Stamp::Invalid(0);

// Counting starts at 1 because 0 is the value of Stamp::Invalid.
StampGenerator::StampGenerator() : mCounter(std::make_unique<std::atomic<std::uint64_t>>(1))
{}

StampGenerator::~StampGenerator() = default;

Stamp StampGenerator::generateStamp()
{
    return Stamp(mCounter->fetch_add(1));
}

} // namespace ox

struct oxHighResTimer::Data {
    std::int64_t frequency;
    std::int64_t startCount;
    std::int64_t stopCount;
    bool stopped;
};

namespace {
// The monotonic clock in nanoseconds stands in for the performance counter.
constexpr std::int64_t kCounterFrequency = 1000000000LL;
std::int64_t counterNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kCounterFrequency + now.tv_nsec;
}
} // namespace

oxHighResTimer::oxHighResTimer() : mData(std::make_unique<Data>(Data{kCounterFrequency, 0, 0, true}))
{}

oxHighResTimer::~oxHighResTimer() = default;

void oxHighResTimer::start()
{
    mData->stopped = false;
    mData->startCount = counterNow();
}

void oxHighResTimer::stop()
{
    // A second stop must not move stopCount, and a timer that was never started keeps reading 0.
    if (mData->stopped)
        return;
    mData->stopped = true;
    mData->stopCount = counterNow();
}

bool oxHighResTimer::isRunning() const
{
    return !mData->stopped;
}

void oxHighResTimer::clearTimer()
{
    mData->startCount = 0;
    mData->stopCount = 0;
    mData->stopped = true;
}

double oxHighResTimer::getElapsedTimeInMicroSec()
{
    if (!mData->stopped)
        mData->stopCount = counterNow();
    // The factor is 0.001 at this frequency: counts 2000000 and 5000000 give 5000 - 2000 = 3000
    // microseconds.
    const double factor = 1000000.0 / static_cast<double>(mData->frequency);
    return static_cast<double>(mData->stopCount) * factor - static_cast<double>(mData->startCount) * factor;
}

double oxHighResTimer::getElapsedTimeInMilliSec()
{
    return getElapsedTimeInMicroSec() * 0.001;
}

double oxHighResTimer::getElapsedTimeInSec()
{
    return getElapsedTimeInMicroSec() * 0.000001;
}
