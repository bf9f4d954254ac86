#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>

namespace ox {

// Scene-stream version, major in the high 16 bits and minor in the low 16 bits,
// compared as one number (6.06 is 0x60006). 0 is invalid.
class OX_SCENEGRAPH_API oxStreamVersion {
public:
    // Header lengths, NUL included, that readers accept.
    static constexpr int LENGTH_V6 = 9;
    static constexpr int LENGTH_V4 = 28;

    constexpr oxStreamVersion() = default;
    constexpr oxStreamVersion(int major, int minor)
        : mValue((uint32_t(major) & 0xFFFFu) << 16 | (uint32_t(minor) & 0xFFFFu))
    {}
    // Parses "VEB 6.30" or "6.30"; a text that does not parse gives 0 and a
    // debug record on "oxstream".
    oxStreamVersion(const char* text, int length);

    static constexpr oxStreamVersion fromPacked(uint32_t value)
    {
        oxStreamVersion v;
        v.mValue = value;
        return v;
    }

    int GetMajor() const { return int(mValue >> 16); }
    int GetMinor() const { return int(mValue & 0xFFFFu); }
    void SetMajor(int major);
    void SetMinor(int minor);
    void SetVersion(int major, int minor);
    bool IsValid() const { return mValue != 0; }
    uint32_t GetPacked() const { return mValue; }

    friend constexpr bool operator==(oxStreamVersion a, oxStreamVersion b) { return a.mValue == b.mValue; }
    friend constexpr bool operator!=(oxStreamVersion a, oxStreamVersion b) { return a.mValue != b.mValue; }
    friend constexpr bool operator<(oxStreamVersion a, oxStreamVersion b) { return a.mValue < b.mValue; }
    friend constexpr bool operator<=(oxStreamVersion a, oxStreamVersion b) { return a.mValue <= b.mValue; }
    friend constexpr bool operator>(oxStreamVersion a, oxStreamVersion b) { return a.mValue > b.mValue; }
    friend constexpr bool operator>=(oxStreamVersion a, oxStreamVersion b) { return a.mValue >= b.mValue; }

private:
    uint32_t mValue = 0;
};

// Packed versions that gate fields.
inline constexpr uint32_t oxStreamVersion600 = 0x60000;
// The newest version this library reads and the one it writes by default.
inline constexpr uint32_t oxStreamVersionNewest = 0x6001E;

// Image version, compared as major * 100 + minor. Default: both halves all bits set.
class OX_SCENEGRAPH_API oxImageVersion {
public:
    oxImageVersion() = default;
    oxImageVersion(int major, int minor) : mMajor(major), mMinor(minor) {}
    oxImageVersion(const oxImageVersion&) = default;
    oxImageVersion(oxImageVersion&&) = default;
    oxImageVersion& operator=(const oxImageVersion&) = default;
    oxImageVersion& operator=(oxImageVersion&&) = default;

    int getMajor() const { return mMajor; }
    int getMinor() const { return mMinor; }
    bool isValid() const { return mMajor > 0 && mMinor >= 0 && mMinor <= 99; }

    friend bool operator==(const oxImageVersion& a, const oxImageVersion& b)
    {
        return a.getCombinedVersion() == b.getCombinedVersion();
    }
    friend bool operator!=(const oxImageVersion& a, const oxImageVersion& b)
    {
        return a.getCombinedVersion() != b.getCombinedVersion();
    }
    friend bool operator<(const oxImageVersion& a, const oxImageVersion& b)
    {
        return a.getCombinedVersion() < b.getCombinedVersion();
    }
    friend bool operator<=(const oxImageVersion& a, const oxImageVersion& b)
    {
        return a.getCombinedVersion() <= b.getCombinedVersion();
    }
    friend bool operator>(const oxImageVersion& a, const oxImageVersion& b)
    {
        return a.getCombinedVersion() > b.getCombinedVersion();
    }
    friend bool operator>=(const oxImageVersion& a, const oxImageVersion& b)
    {
        return a.getCombinedVersion() >= b.getCombinedVersion();
    }

protected:
    int64_t getCombinedVersion() const { return int64_t(mMajor) * 100 + mMinor; }

private:
    int32_t mMajor = -1;
    int32_t mMinor = -1;
};

} // namespace ox
