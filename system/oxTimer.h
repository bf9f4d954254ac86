#pragma once

#include "system/oxSystemApi.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace ox {

// Millisecond stopwatch over the monotonic tick count.
class OX_SYSTEM_API oxTimer {
public:
    static constexpr std::int64_t kNotSnapped = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int64_t kNeverElapsed = std::numeric_limits<std::int64_t>::max();

    explicit oxTimer(bool snap = true);
    ~oxTimer() = default;

    void snapTime();
    void clearTime() { mSnapTime = kNotSnapped; }
    bool isTimeSnapped() const { return mSnapTime != kNotSnapped; }

    // Milliseconds since the snap; kNeverElapsed (the largest value) when not
    // snapped.
    std::int64_t getElapsedMs() const;
    // As above, then snaps again when resnap is true.
    std::int64_t getElapsedMs(bool resnap);
    // Strictly more than ms (or seconds) passed; always true when not snapped.
    bool isElapsedMs(std::int64_t ms) const;
    bool isElapsedSec(std::int64_t seconds) const;

    // Milliseconds of the monotonic clock (never wraps).
    static std::int64_t TickCount();

private:
    std::int64_t elapsedAt(std::int64_t now) const;

    std::int64_t mSnapTime;
};

// Ordering stamp: a more recent event has a greater stamp; 0 is invalid.
class OX_SYSTEM_API Stamp {
public:
    static const Stamp Invalid;

    Stamp(const Stamp&) = default;
    Stamp& operator=(const Stamp&) = default;

    bool isValid() const { return mValue != 0; }
    bool isMoreRecentThan(const Stamp& other) const { return mValue > other.mValue; }
    bool operator>(const Stamp& other) const { return mValue > other.mValue; }
    bool operator<(const Stamp& other) const { return mValue < other.mValue; }
    bool operator==(const Stamp& other) const { return mValue == other.mValue; }
    std::uint64_t getValue() const { return mValue; }

private:
    friend class StampGenerator;
    explicit Stamp(std::uint64_t value) : mValue(value) {}

    std::uint64_t mValue;
};

// Hands out unique, increasing stamps from 1; safe from several threads.
class OX_SYSTEM_API StampGenerator {
public:
    StampGenerator();
    virtual ~StampGenerator();

    StampGenerator(const StampGenerator&) = delete;
    StampGenerator& operator=(const StampGenerator&) = delete;

    Stamp generateStamp();

private:
    std::unique_ptr<std::atomic<std::uint64_t>> mCounter;
};

} // namespace ox

// Stopwatch over the high-resolution counter, for measurements.
class OX_SYSTEM_API oxHighResTimer {
public:
    oxHighResTimer();
    ~oxHighResTimer();

    oxHighResTimer(const oxHighResTimer&) = delete;
    oxHighResTimer& operator=(const oxHighResTimer&) = delete;

    void start();
    // Keeps the first stop of a run.
    void stop();
    bool isRunning() const;
    void clearTimer();

    // A running timer reports the time up to now.
    double getElapsedTimeInMicroSec();
    double getElapsedTimeInMilliSec();
    double getElapsedTimeInSec();

private:
    struct Data;
    std::unique_ptr<Data> mData;
};
